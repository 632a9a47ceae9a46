"""Firefox's bridge (bridge.mjs, engines/firefox.py): a bridge that timed out
is not asked again and the engine replaces it; and an answer that comes
after its request timed out is never taken for a later request's.

    test_bridge.py --artifacts DIR
"""

import argparse
import os
import select
import sys
import unittest

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import engines  # noqa: E402
from engines.firefox import BridgeError  # noqa: E402

ARTIFACTS = None
# A script that answers after two seconds.
LATE = "return new Promise(function (done) { setTimeout(function () { done('late'); }, 2000); })"


class Bridge(unittest.TestCase):
    def test_a_bridge_that_timed_out_is_not_read_again_and_is_replaced(self):
        firefox = engines.create("firefox", ARTIFACTS)
        self.addCleanup(firefox.close)
        firefox.open()
        session = firefox.session("de_DE.UTF-8")
        first = session.bridge
        session.get("about:blank")
        with self.assertRaises(BridgeError):
            first.call("script", timeout=0.5, body=LATE, args=[])
        self.assertTrue(first.broken)
        # A bridge that timed out is not asked again.
        with self.assertRaises(BridgeError):
            session.script("return 'mine'")
        # Once the late answer is in the pipe, a later request still does
        # not get it: past the broken flag, the answer is dropped by its
        # request's number.
        self.assertTrue(select.select([first.process.stdout], [], [], 30)[0])
        first.broken = False
        self.assertEqual(session.script("return 'mine'"), "mine")
        first.broken = True
        session.quit()
        again = firefox.session("de_DE.UTF-8")
        self.assertIsNot(again.bridge, first)
        again.get("about:blank")
        self.assertEqual(again.script("return 'mine'"), "mine")
        again.quit()


def main():
    global ARTIFACTS
    parser = argparse.ArgumentParser()
    parser.add_argument("--artifacts", required=True)
    args, rest = parser.parse_known_args()
    ARTIFACTS = args.artifacts
    os.makedirs(ARTIFACTS, exist_ok=True)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
