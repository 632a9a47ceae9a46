#!/usr/bin/env python3
"""What Orca says about the Linux build: the steps of steps.py, carried out
with real keys in a desktop of their own, each compared with what Orca
sent to speech.

Usage: test_speech.py (--exe KOERPER | --site FOLDER [--engine chromium|firefox])
                      --artifacts DIR [--wanted] [--record]

With --site, the browser build's folder is served on 127.0.0.1 and shown
in a headed Chromium or Firefox that exposes its page to the accessibility
bus, and the page's steps are carried out.

A step whose keys Orca did not all see fails, whatever it heard: its input
never arrived.

Texts are compared after collapsing every run of white space into one
blank and trimming the ends, since Orca splits and pads its utterances
differently from one path to the next; nothing else is forgiven (case,
punctuation and every character of a number count).
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import time

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

from orca_session import SpeechSession, normalise  # noqa: E402
import harness  # noqa: E402  (tests/e2e, put on the path by orca_session)
import xinput  # noqa: E402
import steps as table  # noqa: E402

# Orca is done with a step once nothing more reaches its log for this long.
QUIET = 1.0
# The most a step may take, on a busy 2-core machine; a browser's start
# (Firefox compiling the module) may take longer.
DEADLINE = 30.0
START_DEADLINE = 90.0
# On a failure, from Orca's log: each event it took, what it said and why
# it left an event unspoken.
REASONS = ("OBJECT EVENT: ", "SPEECH OUTPUT", "not being presented", "Not speaking",
           "other than the locus")


class Keys(xinput.XInput):
    """Real keys on the session's X server, on its German layout."""

    def __init__(self, desktop):
        self.x = desktop


def presses(do):
    """How many keys a step presses, modifiers not counted: Orca has seen
    the step's input once it has logged that many presses (not releases: a
    key that opens a box on the desktop has its release go to the box's
    window, which Orca is not told of)."""
    if do[0] == "key":
        return len(do) - 1
    if do[0] == "type":
        return len(do[1])
    # A key that ends the program is not counted: Orca may never hear of it.
    return 0


def pressed(session, mark):
    return session.debug_since(mark[1]).count("type=ATSPI_KEY_PRESSED_EVENT")


class Page:
    """The site in a headed browser on the session's display; the serving
    is the browser tests' own."""

    def __init__(self, session, site, artifacts, engine):
        sys.path.insert(0, os.path.join(HERE, "..", "web"))
        import engines
        from engines.server import Server
        self.server = Server(site)
        url = self.server.start()
        language = engines.language_of("de_DE.UTF-8")
        profile = os.path.join(session.desktop.workdir, engine)
        self.log = open(os.path.join(artifacts, engine + ".log"), "wb")
        command, env = (self._chromium if engine == "chromium" else self._firefox)(
            session.env, language, profile, url)
        self.browser = harness.spawn(command, env=env, stdin=subprocess.DEVNULL,
                                     stdout=self.log, stderr=subprocess.STDOUT)

    @staticmethod
    def _chromium(env, language, profile, url):
        from engines.chromium import CHROMIUM, arguments_for
        return [CHROMIUM, "--force-renderer-accessibility", "--password-store=basic",
                "--window-position=0,0", "--window-size=1400,900",
                *arguments_for(language, profile), url], env

    @staticmethod
    def _firefox(env, language, profile, url):
        """A kiosk window of a fresh profile that speaks the page's language,
        with its accessibility on and nothing of its own to show or fetch."""
        from engines.firefox import FIREFOX
        os.makedirs(profile)
        prefs = {"intl.accept_languages": language, "intl.locale.requested": language,
                 "accessibility.force_disabled": 0,
                 "browser.shell.checkDefaultBrowser": False,
                 "browser.startup.homepage_override.mstone": "ignore",
                 "browser.aboutwelcome.enabled": False,
                 "datareporting.policy.dataSubmissionEnabled": False,
                 "toolkit.telemetry.reportingpolicy.firstRun": False,
                 "app.update.disabledForTesting": True,
                 "browser.safebrowsing.malware.enabled": False,
                 "browser.safebrowsing.phishing.enabled": False,
                 "network.captive-portal-service.enabled": False,
                 "network.connectivity-service.enabled": False,
                 "extensions.update.enabled": False,
                 "browser.sessionstore.resume_from_crash": False,
                 # No hidden new tab that Orca hears load beside the page.
                 "browser.newtab.preload": False,
                 "browser.newtabpage.enabled": False}
        with open(os.path.join(profile, "user.js"), "w") as f:
            for name, value in prefs.items():
                f.write("user_pref(%s, %s);\n" % (json.dumps(name), json.dumps(value)))
        env = dict(env, GNOME_ACCESSIBILITY="1", MOZ_CRASHREPORTER_DISABLE="1")
        return [FIREFOX, "--no-remote", "--profile", profile, "--kiosk", url], env

    def wait_exit(self, timeout):
        return None

    def stop(self):
        harness._stop_group(self.browser)
        self.server.stop()
        self.log.close()


def carry_out(session, keys, step, options, artifacts):
    kind = step.do[0]
    if kind == "start" and options.site:
        return Page(session, os.path.abspath(options.site), artifacts, options.engine)
    if kind == "start":
        app = harness.App(session.desktop, os.path.abspath(options.exe), "de_DE.UTF-8",
                          os.path.join(artifacts, "koerper.log"))
        app.wait_for_window()
        app.focus()
        return app
    if kind in ("key", "close"):
        keys.key(*step.do[1:])
    elif kind == "type":
        keys.type(step.do[1])
    else:
        raise ValueError("unknown step %r" % (step.do,))
    return None


# Orca's own mode on a page, said when it switches as the focus enters or
# leaves a field, at a moment that depends on how fast the page answers.
MODES = ("Fokus-Modus", "Stöbern-Modus")


def as_heard_on_page(utterances):
    """What the page's steps compare: without the mode words, and without
    a field's selection said just ahead of the field itself. Chromium may
    tell a field's selection before the focus that moves the reader there,
    and Orca then says the selection a second time with the field."""
    texts = [text for text in utterances if text not in MODES]
    for i in range(len(texts) - 2):
        if texts[i + 1] == "ausgewählt" and texts[i + 2].endswith(" %s ausgewählt." % texts[i]):
            return texts[:i] + texts[i + 2:]
    return texts


def verdict(step, heard, wanted_only):
    """(passed, note)"""
    if step.wanted is None:
        if step.until not in heard:
            return False, "%r not said" % step.until
        after = heard[heard.index(step.until) + len(step.until):]
        if step.then and step.then not in after:
            return False, "%r not said after %r" % (step.then, step.until)
        return True, ""
    wanted = normalise(step.wanted)
    if wanted_only or step.today is None:
        return heard == wanted, "as wanted" if heard == wanted else "not as wanted"
    today = normalise(step.today)
    if heard == today:
        return True, "known fault: heard as today, wanted %r" % wanted
    if heard == wanted:
        return False, "now heard as wanted: delete today's text from this step"
    return False, "neither as wanted nor as on main"


def main():
    parser = argparse.ArgumentParser()
    which = parser.add_mutually_exclusive_group(required=True)
    which.add_argument("--exe")
    which.add_argument("--site")
    parser.add_argument("--engine", choices=("chromium", "firefox"), default="chromium",
                        help="the browser that shows the page")
    parser.add_argument("--artifacts", required=True)
    parser.add_argument("--wanted", action="store_true",
                        help="compare with the wanted texts only")
    parser.add_argument("--record", action="store_true",
                        help="print what was heard per step, as table rows")
    options = parser.parse_args()
    steps = ([table.for_engine(step, options.engine) for step in table.PAGE_STEPS]
             if options.site else table.STEPS)
    artifacts = os.path.abspath(options.artifacts)
    os.makedirs(artifacts, exist_ok=True)

    session = SpeechSession()
    failures, known, app = 0, 0, None
    begun = time.monotonic()
    try:
        session.start()
        print("Orca ready after %.1f s" % (time.monotonic() - begun), flush=True)
        keys = Keys(session.desktop)
        for number, step in enumerate(steps, 1):
            mark = session.mark()
            started = time.monotonic()
            app = carry_out(session, keys, step, options, artifacts) or app
            if step.do[0] == "close" and app.wait_exit(DEADLINE) is None:
                print("step %d: the program still runs" % number)
            need = presses(step.do)
            if need and not harness.wait_until(lambda: pressed(session, mark) >= need,
                                               DEADLINE):
                # Whatever it heard then, the step did not happen.
                failures += 1
                print("FAIL %d %s: Orca saw %d of its %d keys" % (
                    number, step.name, pressed(session, mark), need), flush=True)
                continue
            limit = START_DEADLINE if step.do[0] == "start" else DEADLINE
            left = max(1.0, limit - (time.monotonic() - started))
            if step.until:
                harness.wait_until(lambda: step.until in session.speech_since(mark[0]), left)
                left = max(1.0, limit - (time.monotonic() - started))
            expected = step.wanted if options.wanted or step.today is None else step.today
            utterances = session.hear(mark, normalise(expected or ""), QUIET, left,
                                      as_heard_on_page if options.site else None)
            heard = normalise(" ".join(utterances))
            passed, note = verdict(step, heard, options.wanted)
            took = time.monotonic() - started
            if options.record:
                print("    %-50s %r" % (step.name, heard))
            if passed:
                known += note.startswith("known")
                print("ok %2d %s (%.1f s)%s" % (number, step.name, took,
                                               "; " + note if note.startswith("known") else ""))
                continue
            failures += 1
            print("FAIL %d %s (%.1f s): %s\n  do:     %r\n  wanted: %r\n  today:  %r\n"
                  "  heard:  %r\n  utterances: %r\n  Orca on it:\n    %s"
                  % (number, step.name, took, note, step.do, step.wanted, step.today, heard,
                     utterances,
                     "\n    ".join(line for line in session.debug_since(mark[1]).splitlines()
                                   if any(r in line for r in REASONS)) or "(nothing)"),
                  flush=True)
        # The program ends with its window (the page stays open).
        code = app.wait_exit(harness.TIMEOUT) if app is not None else None
        if code != 0 and not options.site:
            failures += 1
            print("FAIL the program %s after the last step:\n%s"
                  % ("still runs" if code is None else "ended with code %s" % code,
                     app.output() if app is not None else ""))
    finally:
        # What Orca did, and what reached the speech server, for a look after.
        for path, name in ((session.log_path, "orca-debug.log"),
                           (session.speech_path, "orca-speech.log"),
                           (getattr(session, "spoken_path", None), "spoken.txt")):
            if path and os.path.exists(path):
                shutil.copyfile(path, os.path.join(artifacts, name))
        if app is not None:
            app.stop()
        session.stop()
        harness.stop_all()
    print("%d steps, %d failed, %d known faults heard as today; %.1f s"
          % (len(steps), failures, known, time.monotonic() - begun))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
