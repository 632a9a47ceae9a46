"""What the site's files say, the same in every engine, so checked once:
the page lets the user zoom, its content security policy allows only its own
files, its inline scripts by their hashes and compiling its module, the
server's header says what the meta element says, no script of the site makes
code from text, the manifest gives a phone the icons it asks for, and every
file but the page and the service worker is named by its content, which the
service worker knows.

    test_site.py --site build/web/site
"""

import argparse
import base64
import hashlib
import json
import os
import re
import struct
import sys
import unittest
import urllib.request
import zlib

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "platform", "web"))

import serve  # noqa: E402
from engines.server import Server  # noqa: E402
from Site import plain_name  # noqa: E402

SITE = None
DYNAMIC_CODE = re.compile(r"\beval\s*\(|\bnew\s+Function\b|\bFunction\s*\(|setTimeout\s*\(\s*['\"]")
META = re.compile(r'<meta (?:name|http-equiv)="([^"]*)" content="([^"]*)">')
INLINE = re.compile(r"<(script|style)>(.*?)</\1>", re.S)


def png(path, pixels=True):
    """(width, height, rows of RGBA bytes) of a PNG; the rows of one as the
    build writes them: 8-bit RGBA, no interlace, each row unfiltered."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path
    at, idat = 8, b""
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            if not pixels:
                return width, height, None
            assert (depth, colour) == (8, 6), path
        elif kind == b"IDAT":
            idat += body
        at += 12 + length
    raw = zlib.decompress(idat)
    stride = 1 + 4 * width
    rows = [raw[y * stride:(y + 1) * stride] for y in range(height)]
    assert all(row[0] == 0 for row in rows), path
    return width, height, [row[1:] for row in rows]


def page():
    with open(os.path.join(SITE, "index.html"), encoding="utf-8") as f:
        return f.read()


def metas():
    return dict(META.findall(page()))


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
        # Besides its own files, only the page's inline scripts and styles as
        # they stand, each by its hash: one changed after the build no longer
        # runs, and nothing else inline does.
        inline = {"script": [], "style": []}
        for kind, text in INLINE.findall(page()):
            inline[kind].append("'sha256-%s'" % base64.b64encode(
                hashlib.sha256(text.encode()).digest()).decode())
        self.assertTrue(inline["script"])
        self.assertEqual(rules.get("script-src"),
                         " ".join(["'self'", "'wasm-unsafe-eval'"] + inline["script"]))
        self.assertEqual(rules.get("style-src", "'self'"),
                         " ".join(["'self'"] + inline["style"]))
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
        self.assertIn("Koerper.js", [plain_name(name) for name in scripts])
        dynamic = []
        for name in sorted(scripts):
            with open(os.path.join(SITE, name), encoding="utf-8") as f:
                if DYNAMIC_CODE.search(f.read()):
                    dynamic.append(name)
        for at, (kind, text) in enumerate(INLINE.findall(page())):
            if kind == "script" and DYNAMIC_CODE.search(text):
                dynamic.append("index.html's inline script %d" % (at + 1))
        self.assertEqual(dynamic, [])

    def test_the_manifest_gives_a_phone_its_icons(self):
        with open(Server(SITE).file("koerper.webmanifest"), encoding="utf-8") as f:
            icons = json.load(f)["icons"]
        sizes = set()
        maskable = []
        for icon in icons:
            width, height, _ = png(os.path.join(SITE, icon["src"]), pixels=False)
            self.assertEqual(icon["sizes"], "%dx%d" % (width, height), icon["src"])
            sizes.add(icon["sizes"])
            if "maskable" in icon.get("purpose", "").split():
                maskable.append(icon["src"])
        self.assertLessEqual({"192x192", "512x512"}, sizes)
        self.assertEqual(len(maskable), 1)
        # A mask keeps at least the centred circle of four fifths of the
        # width: the picture lies inside it, on an opaque background.
        size, _, rows = png(os.path.join(SITE, maskable[0]))
        background = rows[0][:4]
        self.assertEqual(background[3], 255)
        middle, radius = size / 2, 0.4 * size
        outside = [(x, y) for y in range(size) for x in range(size)
                   if rows[y][4 * x:4 * x + 4] != background
                   and (x + 0.5 - middle) ** 2 + (y + 0.5 - middle) ** 2 > radius ** 2]
        self.assertEqual(outside[:5], [])
        self.assertTrue(any(row != background * size for row in rows))

    def test_each_file_is_named_by_its_content_and_the_worker_knows_it(self):
        named = {}
        for name in sorted(os.listdir(SITE)):
            with open(os.path.join(SITE, name), "rb") as f:
                digest = hashlib.sha256(f.read()).hexdigest()
            if name not in ("index.html", "sw.js"):
                self.assertNotEqual(plain_name(name), name)
                self.assertIn("." + digest[:16] + ".", name)
            named[name] = digest
        with open(os.path.join(SITE, "sw.js"), encoding="utf-8") as f:
            worker = f.read()
        listed = dict(re.findall(r"^  '([^']+)': '([0-9a-f]{64})',?$", worker, re.M))
        del named["sw.js"]
        named["./"] = named["index.html"]
        self.assertEqual(listed, named)
        # The page names no file the site lacks, and none by its plain name.
        names = set(re.findall(r"""(?:href|src)="([^"]+)"|url\("([^"]+)"\)|'([\w.-]+\.wasm)'""",
                               page()))
        names = {n for group in names for n in group if n}
        self.assertIn("Koerper.js", {plain_name(n) for n in names})
        self.assertLessEqual(names, set(named) - {"./"})


def main():
    global SITE
    parser = argparse.ArgumentParser()
    parser.add_argument("--site", required=True)
    args, rest = parser.parse_known_args()
    SITE = os.path.realpath(args.site)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
