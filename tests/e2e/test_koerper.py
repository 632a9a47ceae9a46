#!/usr/bin/env python3
"""End-to-end tests of Koerper on Linux: the case table (tests/cases) run
through the Linux driver, the real program in a real X server.

Usage: test_koerper.py --exe KOERPER --artifacts DIR [--require-atspi] [GROUP ...]
"""

import argparse
import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "cases"))

import harness  # noqa: E402
import runner  # noqa: E402
from linux_driver import LinuxDriver  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--artifacts", required=True)
    parser.add_argument("--require-atspi", action="store_true")
    options, groups = parser.parse_known_args()
    driver = LinuxDriver(os.path.abspath(options.exe), os.path.abspath(options.artifacts),
                         options.require_atspi)
    try:
        runner.main(driver, groups)
    finally:
        harness.stop_all()


if __name__ == "__main__":
    main()
