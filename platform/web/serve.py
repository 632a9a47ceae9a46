#!/usr/bin/env python3
"""Serves Koerper's folder of static files on 127.0.0.1, as any static web
host would: the right media types (application/wasm above all), gzip where
the browser accepts it, revalidation, and a page's content security policy as
a header: the one its meta element sets (which static hosts that send none
rely on), with what only a header can say.

The caching headers are one of these profiles (--headers):
  hosting   as the README asks a host: the page and sw.js revalidated
            (no-cache), the files named by their digest kept a year
            (immutable); Last-Modified
  no-cache  every file revalidated; Last-Modified
  none      Last-Modified alone, as plain static servers send it (browsers
            then keep a file for a tenth of its age)
  year      one year of max-age on every file, the page too (a careless CDN)
  etag      an ETag alone
"""

import argparse
import email.utils
import gzip
import hashlib
import http.server
import os
import re
import sys
import urllib.parse

TYPES = {
    ".html": "text/html; charset=utf-8",
    ".css": "text/css; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".wasm": "application/wasm",
    ".woff2": "font/woff2",
    ".webmanifest": "application/manifest+json",
    ".png": "image/png",
}
COMPRESSED = {".html", ".css", ".js", ".wasm", ".webmanifest"}
POLICY_META = re.compile(rb'<meta http-equiv="Content-Security-Policy" content="([^"]*)">')
# No other site may show the page in a frame.
HEADER_ONLY = "frame-ancestors 'none'"
PROFILES = ("hosting", "no-cache", "none", "year", "etag")
YEAR = "max-age=31536000"
# A name with the digest of its content (Site.py).
HASHED = re.compile(r"\.[0-9a-f]{16}\.[^./]+$")


def policy_of(page):
    """The header for a page: its meta element's policy, or None."""
    found = POLICY_META.search(page)
    return found and found.group(1).decode() + "; " + HEADER_ONLY


# Each file's gzip form, made once per content, as a host that compresses
# ahead of time hands it out: not on every request, in the way of the others.
_compressed = {}


def compressed(file, data):
    key = (file, hash(data))
    if key not in _compressed:
        _compressed[key] = gzip.compress(data, 9, mtime=0)
    return _compressed[key]


def caching(profile, name):
    """(Cache-Control or None, Last-Modified sent, ETag sent) for a file."""
    if profile == "hosting":
        return ((YEAR + ", immutable") if HASHED.search(name) else "no-cache"), True, False
    return {"no-cache": ("no-cache", True, False), "none": (None, True, False),
            "year": (YEAR, True, False), "etag": (None, False, True)}[profile]


def handler_for(root, profile="no-cache"):
    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"
        # The body follows the headers at once, as a host's would: with
        # Nagle's algorithm it waits for the client's delayed ack (40 ms).
        disable_nagle_algorithm = True

        def log_message(self, *args):
            pass

        def do_HEAD(self):
            self.answer(body=False)

        def do_GET(self):
            self.answer(body=True)

        def answer(self, body):
            path = urllib.parse.unquote(urllib.parse.urlsplit(self.path).path)
            if path.endswith("/"):
                path += "index.html"
            file = os.path.realpath(os.path.join(root, path.lstrip("/")))
            extension = os.path.splitext(file)[1]
            if not file.startswith(root + os.sep) or not os.path.isfile(file) \
                    or extension not in TYPES:
                self.send_error(404)
                return
            control, dated, tagged = caching(profile, file)
            modified = int(os.path.getmtime(file))
            with open(file, "rb") as f:
                data = f.read()
            tag = '"%s"' % hashlib.sha256(data).hexdigest()[:32]
            if self.unchanged(modified if dated else None, tag if tagged else None):
                self.send_response(304)
                if control:
                    self.send_header("Cache-Control", control)
                if tagged:
                    self.send_header("ETag", tag)
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            policy = policy_of(data) if extension == ".html" else None
            self.send_response(200)
            self.send_header("Content-Type", TYPES[extension])
            if extension in COMPRESSED and "gzip" in self.headers.get("Accept-Encoding", ""):
                data = compressed(file, data)
                self.send_header("Content-Encoding", "gzip")
            self.send_header("Content-Length", str(len(data)))
            if dated:
                self.send_header("Last-Modified", email.utils.formatdate(modified, usegmt=True))
            if tagged:
                self.send_header("ETag", tag)
            if control:
                self.send_header("Cache-Control", control)
            if policy:
                self.send_header("Content-Security-Policy", policy)
            self.end_headers()
            if body:
                self.wfile.write(data)

        def unchanged(self, modified, tag):
            """Whether the browser's copy is this file (its request says which
            it holds, by the validator the profile sends)."""
            if tag is not None:
                return tag in [t.strip() for t in self.headers.get("If-None-Match", "").split(",")]
            since = self.headers.get("If-Modified-Since")
            if modified is None or not since:
                return False
            try:
                return email.utils.parsedate_to_datetime(since).timestamp() >= modified
            except (TypeError, ValueError):
                return False

    return Handler


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("folder")
    parser.add_argument("--port", type=int, default=8017)
    parser.add_argument("--headers", choices=PROFILES, default="hosting")
    args = parser.parse_args()
    root = os.path.realpath(args.folder)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", args.port),
                                             handler_for(root, args.headers))
    print(f"http://127.0.0.1:{server.server_address[1]}/", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
