"""The end-to-end case table on the browser build: the program in a browser
engine (Chromium, Firefox or WebKit) through the web driver.

    python3 tests/web/test_koerper.py --site build/web/site --artifacts DIR
            [--engine chromium|firefox|webkit] [GROUP...]
    python3 tests/web/test_koerper.py --engine ENGINE --groups-with-rows GROUP...
        prints those groups that have a row the engine runs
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
    parser.add_argument("--site")
    parser.add_argument("--artifacts")
    parser.add_argument("--engine", choices=ENGINES, default="chromium")
    parser.add_argument("--groups-with-rows", action="store_true")
    options, groups = parser.parse_known_args()
    if options.groups_with_rows:
        # Nothing is started: only what the engine cannot do is asked.
        web = WebDriver(os.curdir, os.curdir, options.engine)
        print(";".join(runner.groups_with_rows(web.build, web.cannot(), groups)))
        return
    if not options.site or not options.artifacts:
        parser.error("--site and --artifacts are needed to run")
    runner.main(WebDriver(options.site, options.artifacts, options.engine), groups)


if __name__ == "__main__":
    main()
