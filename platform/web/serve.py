#!/usr/bin/env python3
"""Serves Koerper's folder of static files on 127.0.0.1, as any static web
host would: the right media types (application/wasm above all), gzip where
the browser accepts it, revalidation by Last-Modified, and a page's content
security policy as a header: the one its meta element sets (which static hosts
that send none rely on), with what only a header can say."""

import argparse
import email.utils
import gzip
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


def handler_for(root):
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
            modified = int(os.path.getmtime(file))
            since = self.headers.get("If-Modified-Since")
            if since:
                try:
                    if email.utils.parsedate_to_datetime(since).timestamp() >= modified:
                        self.send_response(304)
                        self.send_header("Content-Length", "0")
                        self.end_headers()
                        return
                except (TypeError, ValueError):
                    pass
            with open(file, "rb") as f:
                data = f.read()
            policy = policy_of(data) if extension == ".html" else None
            self.send_response(200)
            self.send_header("Content-Type", TYPES[extension])
            if extension in COMPRESSED and "gzip" in self.headers.get("Accept-Encoding", ""):
                data = compressed(file, data)
                self.send_header("Content-Encoding", "gzip")
            self.send_header("Content-Length", str(len(data)))
            self.send_header("Last-Modified", email.utils.formatdate(modified, usegmt=True))
            self.send_header("Cache-Control", "no-cache")
            if policy:
                self.send_header("Content-Security-Policy", policy)
            self.end_headers()
            if body:
                self.wfile.write(data)

    return Handler


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("folder")
    parser.add_argument("--port", type=int, default=8017)
    args = parser.parse_args()
    root = os.path.realpath(args.folder)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", args.port), handler_for(root))
    print(f"http://127.0.0.1:{server.server_address[1]}/", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
