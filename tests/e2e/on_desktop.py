"""Runs a command on a desktop of its own: an X server with a window manager
(which activates windows), a session bus and the accessibility bus, so that
the toolkit's accessibility bridge is on.
Fails when the accessibility bus cannot be started.

    on_desktop.py COMMAND [ARG...]
"""

import os
import subprocess
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import harness  # noqa: E402


def main(command):
    desktop = harness.Desktop(window_manager=True)
    try:
        desktop.start()
        if desktop.a11y is None:
            print("on_desktop.py: %s" % desktop.a11y_problem, file=sys.stderr)
            return 1
        env = dict(desktop.env, LANG="de_DE.UTF-8", LC_ALL="de_DE.UTF-8",
                   QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", KOERPER_ON_DESKTOP="1")
        return subprocess.run(command, env=env).returncode
    finally:
        desktop.stop()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
