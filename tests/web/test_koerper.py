"""The end-to-end case table on the browser build: the program in a browser
engine (Chromium, Firefox or WebKit) through the web driver.

    python3 tests/web/test_koerper.py --site build/web/site --artifacts DIR
            [--engine chromium|firefox|webkit] [GROUP...]
"""

import argparse
import os
import sys

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "cases"))

import runner  # noqa: E402
from web_driver import ENGINES, WebDriver  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--site", required=True)
    parser.add_argument("--artifacts", required=True)
    parser.add_argument("--engine", choices=ENGINES, default="chromium")
    options, groups = parser.parse_known_args()
    runner.main(WebDriver(options.site, options.artifacts, options.engine), groups)


if __name__ == "__main__":
    main()
