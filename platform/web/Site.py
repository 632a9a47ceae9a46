#!/usr/bin/env python3
"""The folder a web host serves, made from the build's files: every file but
the page and the service worker named by a digest of its content
(Koerper.<digest>.wasm), so any host or cache may keep it for good; the page
with its styles and script written in (Inline.py) and naming those files;
and the service worker, which knows each file's digest.

    Site.py FILES SITE SW_TEMPLATE

FILES holds the build's files under their plain names: the first look's
index.html, the styles and the page's script it inlines (*.css, page.js),
the manifest, and the rest (the program, the face, the pictures, the
icons). SITE is emptied and written anew.
"""

import hashlib
import os
import re
import shutil
import sys

import Inline

PAGE = "index.html"
INLINED = ("koerper.css", "Form1.css", "page.js")
# Files that name others: hashed once those names are in.
NAMING = ("koerper.webmanifest",)
DIGEST = 16
HASHED = re.compile(r"^(.+)\.[0-9a-f]{%d}(\.[^.]+)$" % DIGEST)


def plain_name(name):
    """The build's name of a site's file (Koerper.js for Koerper.<digest>.js)."""
    found = HASHED.match(name)
    return found.group(1) + found.group(2) if found else name


def sha256(data):
    return hashlib.sha256(data).hexdigest()


def hashed_name(name, data):
    stem, extension = os.path.splitext(name)
    return "%s.%s%s" % (stem, sha256(data)[:DIGEST], extension)


def renamed(text, names):
    """text with each plain name that stands as a name of its own (not part
    of a longer one) replaced by its hashed one."""
    for plain, hashed in names.items():
        text = re.sub(r"(?<![\w.-])%s(?![\w-])" % re.escape(plain), hashed, text)
    return text


def js_string(text):
    return "'%s'" % text


def make(files, site, template):
    def read(name):
        with open(os.path.join(files, name), "rb") as f:
            return f.read()

    own = set((PAGE,) + INLINED + NAMING)
    leaves = sorted(name for name in os.listdir(files) if name not in own)
    contents, names = {}, {}
    for name in leaves:
        data = read(name)
        names[name] = hashed_name(name, data)
        contents[names[name]] = data
    for name in NAMING:
        data = renamed(read(name).decode("utf-8"), names).encode("utf-8")
        names[name] = hashed_name(name, data)
        contents[names[name]] = data

    inlined = [(name, renamed(read(name).decode("utf-8"), names)) for name in INLINED]
    page = renamed(read(PAGE).decode("utf-8"), names)
    page = Inline.with_hashes(Inline.inlined_texts(page, inlined)).encode("utf-8")

    # The service worker's list: each address and the digest of what it must
    # hold; the page under both its names. Its version changes with any file.
    digests = [("./", sha256(page)), (PAGE, sha256(page))]
    digests += [(name, sha256(contents[name])) for name in sorted(contents)]
    version = sha256("".join(digest for _, digest in digests).encode())[:DIGEST]
    listed = ",\n".join("  %s: %s" % (js_string(name), js_string(digest))
                        for name, digest in digests)
    with open(template, encoding="utf-8") as f:
        worker = f.read()
    worker = worker.replace("@KOERPER_WEB_VERSION@", version)
    worker = worker.replace("@KOERPER_WEB_FILES@", "\n" + listed + "\n")
    contents[PAGE] = page
    contents["sw.js"] = worker.encode("utf-8")

    if os.path.isdir(site):
        shutil.rmtree(site)
    os.makedirs(site)
    for name, data in sorted(contents.items()):
        with open(os.path.join(site, name), "wb") as f:
            f.write(data)


def main():
    files, site, template = sys.argv[1:4]
    make(files, site, template)
    return 0


if __name__ == "__main__":
    sys.exit(main())
