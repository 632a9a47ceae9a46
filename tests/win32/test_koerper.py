#!/usr/bin/env python3
"""End-to-end tests of the Windows program under Wine: the case table
(tests/cases) run through the Wine driver, Koerper.exe in an X server and a
Wine prefix of its own.

Usage: test_koerper.py --exe KOERPER.EXE --reader READER.EXE --sender SENDER.EXE
                       --startup-failure EXE [--prefix-template DIR]
                       [--artifacts DIR] [GROUP ...]
"""

import argparse
import os
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "cases"))

import runner  # noqa: E402
from wine_driver import WineDriver  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    for name in ("--exe", "--reader", "--sender", "--startup-failure"):
        parser.add_argument(name, required=True)
    parser.add_argument("--prefix-template")
    parser.add_argument("--artifacts")
    options, groups = parser.parse_known_args()
    paths = {key: os.path.abspath(value) if value else value
             for key, value in vars(options).items()}
    runner.main(WineDriver(paths["exe"], paths["reader"], paths["prefix_template"],
                           paths["sender"], paths["startup_failure"], paths["artifacts"]),
                groups)


if __name__ == "__main__":
    main()
