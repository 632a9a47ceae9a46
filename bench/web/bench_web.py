#!/usr/bin/env python3
"""Figures of the browser build, printed, not asserted: bytes on the wire on
a first visit and on a reload, the time from navigation to Form1 ready to
type (cold loads in headless Chromium, in turns with a hand-written page of
the same twenty controls and no WebAssembly), and a click on "Zylinder" until
both results are set and the next frame has begun.

    bench_web.py --site build/web/site [--loads 11] [--clicks 100]
"""

import argparse
import os
import shutil
import statistics
import sys
import tempfile
import threading
import time
import http.server

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "web"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "platform", "web"))

import serve  # noqa: E402
from web_driver import chromium  # noqa: E402


class CountingServer:
    """A folder served as serve.py serves it, counting the bytes it sends
    (status line, headers and body) per file."""

    def __init__(self, root):
        base = serve.handler_for(os.path.realpath(root))
        counts = self.counts = {}

        class Counting(base):
            # Status line and headers go out through the same stream.
            def answer(self, body):
                before = self.wfile
                meter = Meter(before)
                self.wfile = meter
                try:
                    super().answer(body)
                finally:
                    self.wfile = before
                    path = self.path.split("?")[0]
                    counts[path] = counts.get(path, 0) + meter.sent

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Counting)
        self.httpd.daemon_threads = True
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()
        self.url = "http://127.0.0.1:%d/" % self.httpd.server_address[1]

    def take(self):
        taken = dict(self.counts)
        self.counts.clear()
        return taken

    def stop(self):
        self.httpd.shutdown()
        self.httpd.server_close()


class Meter:
    def __init__(self, stream):
        self.stream, self.sent = stream, 0

    def write(self, data):
        self.sent += len(data)
        return self.stream.write(data)

    def flush(self):
        return self.stream.flush()


def wait(browser, code, timeout=30):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = browser.execute_script(code)
        if value:
            return value
        time.sleep(0.02)
    raise RuntimeError("timed out: " + code)


def ready_time(url, language="de-DE"):
    """One cold load in a fresh browser: ms from navigation to the ready mark."""
    profile = tempfile.mkdtemp(prefix="koerper-bench-")
    browser = chromium(language, profile)
    try:
        browser.get(url)
        return wait(browser, "var m = performance.getEntriesByName('koerper-ready');"
                             " return m.length ? m[0].startTime : 0")
    finally:
        browser.quit()
        shutil.rmtree(profile, ignore_errors=True)


def kib(count):
    return "%.1f KB" % (count / 1000)


def transfers(server, site_url):
    """Bytes on a first visit (the page's files and what the service worker
    keeps) and on a reload under the service worker."""
    profile = tempfile.mkdtemp(prefix="koerper-bench-")
    browser = chromium("de-DE", profile)
    try:
        server.take()
        browser.get(site_url)
        wait(browser, "return document.documentElement.dataset.koerper === 'ready'")
        wait(browser, "return !!navigator.serviceWorker.controller")
        time.sleep(1)
        first = server.take()
        browser.refresh()
        wait(browser, "return document.documentElement.dataset.koerper === 'ready'")
        time.sleep(1)
        reload = server.take()
    finally:
        browser.quit()
        shutil.rmtree(profile, ignore_errors=True)
    return first, reload


def click_latency(url, clicks):
    """ms from a real click on Zylinder (its event's time stamp) until both
    results are set, and until the next frame begins."""
    profile = tempfile.mkdtemp(prefix="koerper-bench-")
    browser = chromium("de-DE", profile)
    try:
        browser.get(url)
        wait(browser, "return document.documentElement.dataset.koerper === 'ready'")
        browser.execute_script(
            "document.getElementById('Eingabe1').value = '10';"
            "document.getElementById('Eingabe3').value = '10';"
            "window.benchTimes = [];"
            # Last in line: the program's own click handler has run.
            "window.addEventListener('click', function (event) {"
            "  var set = performance.now();"
            "  requestAnimationFrame(function () {"
            "    benchTimes.push([set - event.timeStamp, performance.now() - event.timeStamp]);"
            "  });"
            "});")
        box = browser.execute_script(
            "var r = document.getElementById('BitBtnZylinder').getBoundingClientRect();"
            " return [r.left + r.width / 2, r.top + r.height / 2]")
        for done in range(1, clicks + 1):
            for kind in ("mousePressed", "mouseReleased"):
                browser.execute_cdp_cmd("Input.dispatchMouseEvent", {
                    "type": kind, "x": box[0], "y": box[1], "button": "left", "clickCount": 1})
            wait(browser, "return benchTimes.length >= %d" % done)
        times = browser.execute_script("return benchTimes")
        shown = browser.execute_script(
            "return [AusgabeFlaeche.value, AusgabeVolumen.value]")
    finally:
        browser.quit()
        shutil.rmtree(profile, ignore_errors=True)
    return [t[0] for t in times], [t[1] for t in times], shown


def print_transfers(first, reload):
    font = sum(v for k, v in first.items() if k.endswith(".woff2"))
    total = sum(first.values())
    print("web: first visit, bytes on the wire (gzip): %s, %s without the font"
          " (goal <= 120 KB); reload under the service worker: %s"
          % (kib(total), kib(total - font), kib(sum(reload.values()))))
    print("web:   first visit by file: " + ", ".join(
        "%s %s" % (k, kib(v)) for k, v in sorted(first.items(), key=lambda kv: -kv[1])))
    if reload:
        print("web:   reload by file: " + ", ".join(
            "%s %s" % (k, kib(v)) for k, v in sorted(reload.items())))


def print_start(site_url, floor_url, loads):
    ours, theirs = [], []
    for _ in range(loads):
        ours.append(ready_time(site_url))
        theirs.append(ready_time(floor_url))
    a, b = statistics.median(ours), statistics.median(theirs)
    print("web: navigation to Form1 ready to type, median of %d cold loads in turns:"
          " Koerper %.1f ms (min %.1f, max %.1f), floor %.1f ms (min %.1f, max %.1f):"
          " %.2f x the floor (goal <= 1.3)"
          % (loads, a, min(ours), max(ours), b, min(theirs), max(theirs), a / b))


def print_click(site_url, clicks):
    set_times, frame_times, shown = click_latency(site_url, clicks)
    print("web: click on Zylinder to both results set, median of %d: %.2f ms (max %.2f);"
          " to the next frame: %.2f ms (goal <= 5 ms); shown %s"
          % (clicks, statistics.median(set_times), max(set_times),
             statistics.median(frame_times), " / ".join(shown)))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--site", required=True)
    parser.add_argument("--loads", type=int, default=11)
    parser.add_argument("--only", choices=("bytes", "start", "click"))
    parser.add_argument("--clicks", type=int, default=100)
    args = parser.parse_args()

    floor_root = tempfile.mkdtemp(prefix="koerper-floor-")
    shutil.copy(os.path.join(HERE, "floor.html"), os.path.join(floor_root, "index.html"))
    shutil.copy(os.path.join(args.site, "KoerperSans.woff2"), floor_root)
    site = CountingServer(args.site)
    floor = CountingServer(floor_root)
    try:
        if args.only in (None, "bytes"):
            print_transfers(*transfers(site, site.url))
        if args.only in (None, "start"):
            print_start(site.url, floor.url, args.loads)
        if args.only in (None, "click"):
            print_click(site.url, args.clicks)
    finally:
        site.stop()
        floor.stop()
        shutil.rmtree(floor_root, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
