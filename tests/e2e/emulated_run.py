#!/usr/bin/env python3
"""One run of a Koerper built for another CPU, under qemu-user, in an X server
of its own: start, one command of each solid, Alt+S, exit code 0.

Usage: emulated_run.py --exe build/arm64/Koerper [--qemu qemu-aarch64] [--artifacts DIR]
"""

import argparse
import os
import shutil
import sys
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import harness  # noqa: E402
from harness import App, Desktop  # noqa: E402

GERMAN = "de_DE.UTF-8"

# Emulated, the program starts and answers several times slower than
# natively: give every wait of the harness the same extra room.
SLOWDOWN = 4
_native_wait_until = harness.wait_until


def _slow_wait_until(predicate, timeout=harness.TIMEOUT, interval=0.02):
    return _native_wait_until(predicate, timeout * SLOWDOWN, interval)


harness.wait_until = _slow_wait_until

# label, fields to type, button, expected fields afterwards
COMMANDS = [
    ("cylinder", {"Eingabe1": "10", "Eingabe3": "10"}, "Zylinder",
     {"AusgabeFlaeche": "471,2", "AusgabeVolumen": "785,4", "Eingabe2": "0", "Eingabe3": "10"}),
    ("cone", {"Eingabe1": "10", "Eingabe3": "20"}, "Kegel",
     {"AusgabeFlaeche": "402,4", "AusgabeVolumen": "523,6", "Eingabe2": "0", "Eingabe3": "20"}),
    ("cube", {"Eingabe1": "2200"}, "Wuerfel",
     {"AusgabeFlaeche": "29040000,0", "AusgabeVolumen": "1,0648E10", "Eingabe2": "0",
      "Eingabe3": "0"}),
]


def run(options):
    failures = []
    desktop = Desktop()
    desktop.start()
    app = None
    try:
        sysroot = options.sysroot
        log = os.path.join(desktop.workdir, "koerper.log")
        started = time.monotonic()
        app = App(desktop, options.qemu, GERMAN, log, ["-L", sysroot, options.exe])
        app.wait_for_window()
        app.focus()
        print("window shown after %.1f s" % (time.monotonic() - started))
        for label, texts, button, expected in COMMANDS:
            app.fill(**texts)
            app.click(button)
            if app.boxes():
                failures.append("%s: unexpected message box" % label)
                break
            shown = app.read_fields(*expected)
            status = "ok" if shown == expected else "FAILED"
            print("%s: %s %s" % (label, status, shown))
            if shown != expected:
                failures.append("%s: expected %s, shown %s" % (label, expected, shown))
        if options.artifacts:
            os.makedirs(options.artifacts, exist_ok=True)
            desktop.screenshot(os.path.join(options.artifacts, "koerper-emulated.png"), str(app.wid))
        app.key("alt+s")
        code = app.wait_exit(harness.TIMEOUT * SLOWDOWN)
        print("exit code %s" % code)
        if code != 0:
            failures.append("exit code %s, expected 0" % code)
    except harness.HarnessError as error:
        failures.append(str(error))
    finally:
        if failures and app is not None:
            print("--- program output:\n" + app.output(), file=sys.stderr)
        if app is not None:
            app.stop()
        desktop.stop()
        harness.stop_all()
    for failure in failures:
        print("FAILED: " + failure, file=sys.stderr)
    return 1 if failures else 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--qemu", default="qemu-aarch64")
    # Debian's multiarch puts the target's loader and libraries under /.
    parser.add_argument("--sysroot", default="/")
    parser.add_argument("--artifacts")
    options = parser.parse_args()
    options.exe = os.path.abspath(options.exe)
    if not shutil.which(options.qemu):
        print("missing tool: " + options.qemu, file=sys.stderr)
        return 1
    return run(options)


if __name__ == "__main__":
    sys.exit(main())
