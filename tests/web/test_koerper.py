"""The end-to-end case table on the browser build: the program in headless
Chromium through the web driver.

    python3 tests/web/test_koerper.py --site build/web/site --artifacts DIR [GROUP...]
"""

import argparse
import os
import sys

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "cases"))

import runner  # noqa: E402
from web_driver import WebDriver  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--site", required=True)
    parser.add_argument("--artifacts", required=True)
    options, groups = parser.parse_known_args()
    runner.main(WebDriver(options.site, options.artifacts), groups)


if __name__ == "__main__":
    main()
