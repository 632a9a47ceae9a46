#!/usr/bin/env python3
"""Starts Debian's Orca for one test session.

Usage: run_orca.py SPEECH_LOG DEBUG_LOG PREFS_DIR

Three things differ from a plain start, each for the test:
- every text Orca sends to speech goes, as its SPEECH OUTPUT line, into
  SPEECH_LOG at once (a line of its own, line breaks in the text made
  blanks); DEBUG_LOG, line-buffered too, has Orca's INFO level: those
  texts among what it did with each event and why it dropped one;
- the process keeps its own name and does not look for other Orcas of the
  user: those belong to other sessions on other buses, and Orca's check
  would refuse to start beside them (and a `--replace` would kill them);
- key echo, braille and sounds are off, so that only what the program
  exposes is spoken; on a page Orca's own letter and arrow keys are off.
"""

import importlib.machinery
import importlib.util
import logging
import shutil
import sys


class _OneLine(logging.FileHandler):
    def __init__(self, path):
        super().__init__(path, encoding="utf-8")
        self.setFormatter(logging.Formatter("%(message)s"))

    def format(self, record):
        return " ".join(super().format(record).splitlines())


def main():
    speech_path, log_path, prefs = sys.argv[1:4]
    loader = importlib.machinery.SourceFileLoader("orca_launcher", shutil.which("orca"))
    found = importlib.util.spec_from_loader("orca_launcher", loader)
    launcher = importlib.util.module_from_spec(found)
    loader.exec_module(launcher)

    from orca import debug, settings
    spoken = _OneLine(speech_path)
    logging.getLogger("speech").addHandler(spoken)
    debug.debugLevel = debug.LEVEL_INFO
    debug.eventDebugLevel = debug.LEVEL_OFF
    debug.debugFile = open(log_path, "w", buffering=1, encoding="utf-8")
    for name, value in {"enableKeyEcho": False, "enableBraille": False,
                        "enableBrailleMonitor": False, "enableSound": False,
                        "enableSpeech": True,
                        # On a page, keys reach the focused field whether or
                        # not Orca has switched to its focus mode yet.
                        "structuralNavigationEnabled": False,
                        "caretNavigationEnabled": False,
                        # A Say All of the page when it has loaded ends only
                        # with marks the test's speech module never gives;
                        # Orca would stay in it and leave out what it says
                        # around the focus.
                        "sayAllOnLoad": False}.items():
        setattr(settings, name, value)
    launcher.setProcessName = lambda name: False
    launcher.otherOrcas = lambda: []
    sys.argv = ["orca", "--user-prefs", prefs]
    return launcher.main()


if __name__ == "__main__":
    sys.exit(main())
