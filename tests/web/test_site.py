"""What the site's files say, the same in every engine, so checked once:
the page lets the user zoom, its content security policy allows only its own
files and compiling its module, the server's header says what the meta
element says, and no script of the site makes code from text.

    test_site.py --site build/web/site
"""

import argparse
import os
import re
import sys
import unittest
import urllib.request

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "platform", "web"))

import serve  # noqa: E402
from engines.server import Server  # noqa: E402

SITE = None
DYNAMIC_CODE = re.compile(r"\beval\s*\(|\bnew\s+Function\b|\bFunction\s*\(|setTimeout\s*\(\s*['\"]")
META = re.compile(r'<meta (?:name|http-equiv)="([^"]*)" content="([^"]*)">')


def metas():
    with open(os.path.join(SITE, "index.html"), encoding="utf-8") as f:
        return dict(META.findall(f.read()))


class Site(unittest.TestCase):
    def test_the_user_may_zoom(self):
        settings = dict(part.strip().partition("=")[::2]
                        for part in metas()["viewport"].split(",") if part.strip())
        self.assertNotIn(settings.get("user-scalable"), ("no", "0"))
        self.assertGreater(float(settings.get("maximum-scale", "10")), 1)

    def test_the_policy_allows_the_sites_own_files_and_compiling_its_module(self):
        rules = dict(rule.partition(" ")[::2]
                     for rule in metas()["Content-Security-Policy"].split("; ") if rule)
        self.assertEqual(rules.get("default-src"), "'self'")
        self.assertEqual(rules.get("script-src"), "'self' 'wasm-unsafe-eval'")
        self.assertEqual(rules.get("object-src"), "'none'")

    def test_the_header_says_what_the_meta_element_says(self):
        server = Server(SITE)
        try:
            with urllib.request.urlopen(server.start(), timeout=30):
                pass
        finally:
            server.stop()
        self.assertEqual(server.policy, "%s; %s" % (metas()["Content-Security-Policy"],
                                                    serve.HEADER_ONLY))

    def test_no_script_makes_code_from_text(self):
        scripts = [name for name in os.listdir(SITE) if name.endswith(".js")]
        self.assertIn("Koerper.js", scripts)
        dynamic = []
        for name in sorted(scripts):
            with open(os.path.join(SITE, name), encoding="utf-8") as f:
                if DYNAMIC_CODE.search(f.read()):
                    dynamic.append(name)
        self.assertEqual(dynamic, [])


def main():
    global SITE
    parser = argparse.ArgumentParser()
    parser.add_argument("--site", required=True)
    args, rest = parser.parse_known_args()
    SITE = os.path.realpath(args.site)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
