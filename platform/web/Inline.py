#!/usr/bin/env python3
"""The page as it is served: the styles and the page's script it names are
written into it, so the first look waits for no file but the face and the
pictures, and the content security policy names each inline script and
style by its hash (and nothing else inline runs).

    Inline.py PAGE OUTPUT FILE...

Each FILE replaces the page's <link rel="stylesheet" href="NAME"> or
<script src="NAME"></script> of its name; the page's own inline scripts
stay as they are.
"""

import base64
import hashlib
import os
import re
import sys

POLICY = re.compile(r'(<meta http-equiv="Content-Security-Policy" content=")([^"]*)(">)')
INLINE = re.compile(r"<(script|style)>(.*?)</\1>", re.S)


def digest(text):
    return "'sha256-%s'" % base64.b64encode(hashlib.sha256(text.encode()).digest()).decode()


def inlined(page, files):
    texts = []
    for file in files:
        with open(file, encoding="utf-8") as f:
            texts.append((os.path.basename(file), f.read()))
    return inlined_texts(page, texts)


def inlined_texts(page, texts):
    """The page with each (name, text) written in where it names the file."""
    for name, text in texts:
        kind = "style" if name.endswith(".css") else "script"
        # Text that would end the element early, or change how it is read.
        for bad in ("</" + kind, "<!--", "<script"):
            if bad in text.lower():
                raise SystemExit("%s: %r cannot stand inside a <%s>" % (name, bad, kind))
        tag = ('<link rel="stylesheet" href="%s">' % name if kind == "style"
               else '<script src="%s"></script>' % name)
        if page.count(tag) != 1:
            raise SystemExit("the page names %s %d times" % (name, page.count(tag)))
        page = page.replace(tag, "<%s>\n%s</%s>" % (kind, text, kind))
    return page


def with_hashes(page):
    """The policy's script-src and style-src with the hash of each inline
    script and style."""
    hashes = {"script": [], "style": []}
    for kind, text in INLINE.findall(page):
        hashes[kind].append(digest(text))
    found = POLICY.search(page)
    if not found:
        raise SystemExit("the page has no policy")
    rules = [rule for rule in found.group(2).split("; ") if rule]
    names = [rule.split(" ", 1)[0] for rule in rules]
    for kind, base in (("script", None), ("style", "'self'")):
        if not hashes[kind]:
            continue
        name = kind + "-src"
        if name in names:
            at = names.index(name)
            rules[at] += " " + " ".join(hashes[kind])
        else:
            rules.insert(names.index("default-src") + 1,
                         " ".join([name, base] + hashes[kind]))
            names = [rule.split(" ", 1)[0] for rule in rules]
    return page[:found.start(2)] + "; ".join(rules) + page[found.end(2):]


def main():
    page_file, output, files = sys.argv[1], sys.argv[2], sys.argv[3:]
    with open(page_file, encoding="utf-8") as f:
        page = f.read()
    page = with_hashes(inlined(page, files))
    with open(output, "w", encoding="utf-8", newline="\n") as f:
        f.write(page)
    return 0


if __name__ == "__main__":
    sys.exit(main())
