"""The three browser engines behind one interface, for the tests and the
bench alike.

An engine (``create(name, artifacts)``) stays up for a group of cases:
``open()``, ``session(locale)`` for a fresh page of that language, ``close()``
and ``cannot()``, ``{what: why}`` of what it cannot do or observe, which is
the only list of its abilities. A session is one page:

- ``get(url)``, ``refresh()``, ``script(body, *args)`` (a function body, as
  WebDriver's Execute Script takes it), ``viewport(width, height)``,
  ``screenshot(path, element_id=None)``, ``quit()``;
- ``perform(steps)``: real input, each step ``("down"|"up"|"press", key)``,
  ``("text", text)`` or ``("click", element_id, count)`` with the case
  table's key names;
- ``accessible_names()``: ``{role: [names]}`` of the accessibility tree;
- ``violations()``: the policy's violations the page saw from its start;
- ``copy(origin, keys)``, ``paste(origin, text)``, ``language(tag)``: the
  clipboard and the browser's language, unless ``cannot()`` names them;
- ``device(width, height, ratio)``, ``tap(element_id)``, ``keyboard_text(text)``,
  ``pinch(factor)``: a touch screen of that size in CSS pixels and pixel
  ratio, a finger's tap on an element's middle, text from an on-screen
  keyboard (a composition and its commit), two fingers spreading; unless
  ``cannot()`` names "device", "tap", "keyboard text" or "pinch";
  ``throttle(cpu, latency, download, upload)``: a slower CPU and network, for
  the bench's phone profile, unless ``cannot()`` names "throttle";
- ``cannot()`` names "undo key" where Ctrl+Z in a field does not undo.

Every quit has a time limit: a driver that does not answer is ended. Each
browser and driver runs in a process group of its own and is ended with it
(a browser's children may outlive it), and its temporary files (profiles)
are made inside the caller's artifacts folder (``scratch``), not in /tmp.
"""

import os
import signal
import threading
import time

ENGINES = ("chromium", "firefox", "webkit")
WIDTH, HEIGHT = 1600, 1000
# The roles a screen reader is given for the window and its box.
ROLES = ("textbox", "button", "dialog", "group", "main")
# How long a browser or its driver is given to end before it is killed.
QUIT_TIME = 20.0

# What a page listens to from its start, where the engine lets a script run
# before the page's own: the policy's violations.
WATCH = ("window.__koerperViolations = [];"
         " document.addEventListener('securitypolicyviolation', function (event) {"
         " window.__koerperViolations.push(event.effectiveDirective + ' ' + event.blockedURI);"
         " });")
VIOLATIONS = "return window.__koerperViolations || ['no listener']"

# The middle of an element in the viewport, where the user points.
MIDDLE = ("var r = document.getElementById(arguments[0]).getBoundingClientRect();"
          " return [Math.floor(r.left + r.width / 2), Math.floor(r.top + r.height / 2)]")


def language_of(locale):
    """A POSIX locale as the browser's language tag: de_DE.UTF-8 -> de-DE."""
    name = locale.split(".")[0]
    if name in ("C", "POSIX"):
        return None
    return name.replace("_", "-")


def environment_for(locale, base):
    """A process environment whose language is the locale's, as the Linux
    tests give the program: LANG and LC_ALL, and LANGUAGE, which GTK reads
    first."""
    env = {k: v for k, v in base.items() if not k.startswith(("LC_", "LANG"))}
    env.update(LANG=locale, LC_ALL=locale, LANGUAGE=locale.split(".")[0])
    return env


def scratch(artifacts):
    """The folder inside artifacts for a browser's temporary files (its
    TMPDIR, its profile), so that what a browser that ended badly leaves
    stays with the test's other files."""
    # Short: Chromium puts a Unix socket into it.
    folder = os.path.join(os.path.abspath(artifacts), "tmp")
    os.makedirs(folder, exist_ok=True)
    return folder


def _group_left(group):
    """Whether a process of the group still runs (not a zombie)."""
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except (OSError, IndexError):
            continue
        if int(fields[2]) == group and fields[0] != "Z":
            return True
    return False


def end_group(group, timeout=10.0, leader=None):
    """Ends every process of a process group: asked first, killed when they
    do not go. leader, the Popen that made the group, is reaped."""
    for sent in (signal.SIGTERM, signal.SIGKILL):
        try:
            os.killpg(group, sent)
        except ProcessLookupError:
            pass
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if leader is not None:
                leader.poll()
            if not _group_left(group):
                return
            time.sleep(0.05)
    if leader is not None:
        leader.wait()


def end_process(process, timeout=10.0):
    """Ends a helper process started in a session of its own
    (start_new_session=True), with every process of its group."""
    if process is not None:
        end_group(process.pid, timeout, process)


def limited(call, timeout=QUIT_TIME):
    """Runs call, waiting for it at most timeout seconds (a driver asked to
    end a session whose browser has gone may never answer); whether it
    ended in time. What it raises is dropped: the caller ends the
    processes anyway."""
    def run():
        try:
            call()
        except Exception:  # noqa: BLE001 - a failing quit still ends below
            pass
    worker = threading.Thread(target=run, daemon=True)
    worker.start()
    worker.join(timeout)
    return not worker.is_alive()


def create(name, artifacts, desktop=None):
    """The engine of that name, not yet open; WebKit's may share a desktop
    (an X server) of the caller's. Its temporary files go to artifacts."""
    if name == "chromium":
        from engines.chromium import Chromium
        return Chromium(artifacts)
    if name == "firefox":
        from engines.firefox import Firefox
        return Firefox(artifacts)
    if name == "webkit":
        from engines.webkit import WebKit
        return WebKit(artifacts, desktop)
    raise ValueError("no engine %r" % name)


class PerLanguage:
    """An engine that keeps one browser per language for its group: a
    browser that no longer answers is replaced. A subclass says how one is
    started (_start), whether it still answers (_answers), how it ends (_end)
    and what a session of it is (_session)."""

    def __init__(self, artifacts):
        self.artifacts = artifacts
        self.browsers = {}

    def open(self):
        pass

    def session(self, locale):
        language = language_of(locale)
        browser = self.browsers.get(language)
        if browser is not None and not self._answers(browser):
            self.drop(language)
            browser = None
        if browser is None:
            browser = self.browsers[language] = self._start(language)
        return self._session(browser, language)

    def drop(self, language):
        browser = self.browsers.pop(language, None)
        if browser is not None:
            self._end(browser)

    def close(self):
        for language in list(self.browsers):
            self.drop(language)
