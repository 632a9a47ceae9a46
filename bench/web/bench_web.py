#!/usr/bin/env python3
"""Figures of the browser build per engine (Chromium, Firefox ESR, WebKitGTK),
printed, not asserted:

- from navigation to Form1 shown whole and to ready (every key rule live),
  cold loads (a fresh browser each) in turns with a hand-written page of the
  same twenty controls and no WebAssembly (floor.html);
- a real click on "Zylinder" until both results are set and until the next
  frame begins, Koerper and the floor page alike;
- bytes on the wire on a first visit against the bytes of each file fetched
  once, and on a reload under the service worker.

    bench_web.py --site build/web/site [--loads 11] [--clicks 50]
                 [--engines chromium,firefox,webkit] [--only bytes|start|click]

Firefox is driven by puppeteer-core over WebDriver BiDi (npm ci in
tests/web), WebKit by WebKitWebDriver in an Xvfb of its own.
"""

import argparse
import http.server
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "web"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "platform", "web"))

import serve  # noqa: E402

ENGINES = ("chromium", "firefox", "webkit")
# puppeteer-core as the browser tests pin it.
NODE_MODULES = os.path.join(HERE, "..", "..", "tests", "web", "node_modules")
MINIBROWSER = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser"


class CountingServer:
    """A folder served as serve.py serves it, counting the bytes it sends
    (status line, headers and body) per file and per answer."""

    def __init__(self, root):
        base = serve.handler_for(os.path.realpath(root))
        counts = self.counts = {}
        answers = self.answers = {}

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
                    answers.setdefault(path, []).append(meter.sent)

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Counting)
        self.httpd.daemon_threads = True
        # A browser that quits before an answer ends is no error here.
        self.httpd.handle_error = lambda request, address: None
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()
        self.url = "http://127.0.0.1:%d/" % self.httpd.server_address[1]

    def take(self):
        taken = dict(self.counts), {k: list(v) for k, v in self.answers.items()}
        self.counts.clear()
        self.answers.clear()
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


# The browsers, each behind the same few calls: get, run (a function body
# that returns a value), click (viewport pixels, real input), reload, quit.

class Chromium:
    def __init__(self, language):
        from web_driver import chromium
        self.profile = tempfile.mkdtemp(prefix="koerper-bench-")
        self.driver = chromium(language, self.profile)

    def get(self, url):
        self.driver.get(url)

    def run(self, code):
        return self.driver.execute_script(code)

    def click(self, x, y):
        for kind in ("mousePressed", "mouseReleased"):
            self.driver.execute_cdp_cmd("Input.dispatchMouseEvent", {
                "type": kind, "x": x, "y": y, "button": "left", "clickCount": 1})

    def reload(self):
        self.driver.refresh()

    def quit(self):
        try:
            self.driver.quit()
        finally:
            shutil.rmtree(self.profile, ignore_errors=True)


class Firefox:
    def __init__(self, language):
        self.profile = tempfile.mkdtemp(prefix="koerper-bench-")
        self.process = subprocess.Popen(
            ["node", os.path.join(HERE, "firefox.js"), language, self.profile],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1,
            env=dict(os.environ, NODE_PATH=NODE_MODULES))
        self._answer()

    def _answer(self):
        line = self.process.stdout.readline()
        if not line:
            raise RuntimeError("firefox.js ended (npm ci in tests/web?)")
        answer = json.loads(line)
        if "error" in answer:
            raise RuntimeError(answer["error"])
        return answer.get("value")

    def _send(self, command):
        self.process.stdin.write(json.dumps(command) + "\n")
        return self._answer()

    def get(self, url):
        self._send({"get": url})

    def run(self, code):
        return self._send({"run": code})

    def click(self, x, y):
        self._send({"click": [x, y]})

    def reload(self):
        self._send({"reload": True})

    def quit(self):
        try:
            self.process.stdin.write(json.dumps({"quit": True}) + "\n")
            self.process.stdin.close()
            self.process.wait(timeout=30)
        except (OSError, subprocess.TimeoutExpired):
            self.process.kill()
            self.process.wait()
        shutil.rmtree(self.profile, ignore_errors=True)


class Display:
    """An Xvfb of the bench's own, for WebKit."""

    def __init__(self):
        read_fd, write_fd = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1600x1000x24", "-nolisten",
             "tcp"], pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        with os.fdopen(read_fd) as f:
            self.name = ":" + f.readline().strip()

    def stop(self):
        self.process.terminate()
        self.process.wait()


class WebKit:
    display = None

    def __init__(self, language):
        import socket
        from selenium import webdriver
        from selenium.webdriver.common import utils

        # The page's language is the driver's own process's.
        locale = language.replace("-", "_") + ".UTF-8"
        env = dict(os.environ, DISPLAY=WebKit.display.name, LANG=locale, LANGUAGE=locale)
        with socket.socket() as probe:
            probe.bind(("127.0.0.1", 0))
            port = probe.getsockname()[1]
        self.process = subprocess.Popen(
            ["/usr/bin/WebKitWebDriver", "--host=127.0.0.1", "--port=%d" % port], env=env,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 30
        while not utils.is_connectable(port, "127.0.0.1"):
            if time.monotonic() > deadline or self.process.poll() is not None:
                self.process.kill()
                raise RuntimeError("WebKitWebDriver did not start")
            time.sleep(0.05)
        options = webdriver.WebKitGTKOptions()
        options.binary_location = MINIBROWSER
        options.add_argument("--automation")
        options.set_capability("browserName", "MiniBrowser")
        try:
            self.driver = webdriver.Remote("http://127.0.0.1:%d" % port, options=options)
            self.driver.set_window_size(1600, 1000)
        except BaseException:
            self.process.kill()
            self.process.wait()
            raise

    def get(self, url):
        self.driver.get(url)

    def run(self, code):
        return self.driver.execute_script(code)

    def click(self, x, y):
        from selenium.webdriver.common.actions.action_builder import ActionBuilder
        actions = ActionBuilder(self.driver)
        actions.pointer_action.move_to_location(int(x), int(y)).click()
        actions.perform()

    def reload(self):
        self.driver.refresh()

    def quit(self):
        # WebKitWebDriver may never answer the end of a session whose browser
        # has gone already: it is ended after a while.
        ending = threading.Thread(target=self.driver.quit, daemon=True)
        ending.start()
        ending.join(20)
        self.process.terminate()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


BROWSERS = {"chromium": Chromium, "firefox": Firefox, "webkit": WebKit}


def wait(browser, code, timeout=60):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = browser.run(code)
        if value:
            return value
        time.sleep(0.02)
    raise RuntimeError("timed out: " + code)


MARKS = ("var s = performance.getEntriesByName('koerper-shown');"
         " var r = performance.getEntriesByName('koerper-ready');"
         " if (!r.length) return null;"
         " return [(s.length ? s : r)[0].startTime, r[0].startTime];")


def start_times(engine, url):
    """One cold load in a fresh browser: ms from navigation to shown whole
    and to ready."""
    browser = BROWSERS[engine]("de-DE")
    try:
        browser.get(url)
        return wait(browser, MARKS)
    finally:
        browser.quit()


def kb(count):
    return "%.1f KB" % (count / 1000)


def transfers(engine, server):
    """Bytes on a first visit (the page's files and what the service worker
    keeps) and on a reload under the service worker."""
    browser = BROWSERS[engine]("de-DE")
    try:
        server.take()
        browser.get(server.url)
        wait(browser, "return document.documentElement.dataset.koerper === 'ready'")
        wait(browser, "return !!navigator.serviceWorker.controller")
        # Late fetches (the icons, the service worker's copy) settle.
        time.sleep(1.5)
        first = server.take()
        browser.reload()
        wait(browser, "return document.documentElement.dataset.koerper === 'ready'")
        time.sleep(1)
        reload = server.take()
    finally:
        browser.quit()
    return first, reload


PAGES = {
    # page: (button, first field, height field, results)
    "koerper": ("BitBtnZylinder", "Eingabe1", "Eingabe3", "AusgabeFlaeche", "AusgabeVolumen"),
    "floor": ("zylinder", "e1", "e3", "o", "v"),
}


def click_latency(engine, url, page, clicks):
    """ms from a real click on Zylinder (its event's time stamp) until both
    results are set, and until the next frame begins."""
    button, first, height, area, volume = PAGES[page]
    browser = BROWSERS[engine]("de-DE")
    try:
        browser.get(url)
        wait(browser, "return document.documentElement.dataset.koerper === 'ready'")
        browser.run(
            "document.getElementById('%s').value = '10';"
            "document.getElementById('%s').value = '10';"
            "window.benchTimes = [];"
            # Last in line: the page's own click handler has run.
            "window.addEventListener('click', function (event) {"
            "  var set = performance.now();"
            "  requestAnimationFrame(function () {"
            "    benchTimes.push([set - event.timeStamp, performance.now() - event.timeStamp]);"
            "  });"
            "});" % (first, height))
        box = browser.run(
            "var r = document.getElementById('%s').getBoundingClientRect();"
            " return [r.left + r.width / 2, r.top + r.height / 2]" % button)
        for done in range(1, clicks + 1):
            browser.click(box[0], box[1])
            wait(browser, "return benchTimes.length >= %d" % done)
        times = browser.run("return benchTimes")
        shown = browser.run("return [document.getElementById('%s').value,"
                            " document.getElementById('%s').value]" % (area, volume))
    finally:
        browser.quit()
    return [t[0] for t in times], [t[1] for t in times], shown


def print_transfers(engine, first, reload):
    (counts, answers), (reload_counts, _) = first, reload
    font = sum(v for k, v in counts.items() if k.endswith(".woff2"))
    total = sum(counts.values())
    once = sum(v[0] for v in answers.values())
    repeated = {k: len(v) for k, v in answers.items() if len(v) > 1}
    print("%s: first visit, bytes on the wire (gzip): %s (%s without the font); each file"
          " once: %s: %.2f x (goal <= 1.1); fetched again: %s; reload under the service"
          " worker: %s"
          % (engine, kb(total), kb(total - font), kb(once), total / once,
             ", ".join("%s %d times" % kv for kv in sorted(repeated.items())) or "none",
             kb(sum(reload_counts.values()))))
    print("%s:   first visit by file: %s" % (engine, ", ".join(
        "%s %s" % (k, kb(v)) for k, v in sorted(counts.items(), key=lambda kv: -kv[1]))))


def print_start(engine, site_url, floor_url, loads):
    ours, theirs = [], []
    for _ in range(loads):
        ours.append(start_times(engine, site_url))
        theirs.append(start_times(engine, floor_url))
    shown = statistics.median(t[0] for t in ours)
    ready = statistics.median(t[1] for t in ours)
    floor = statistics.median(t[1] for t in theirs)
    print("%s: navigation to Form1, median of %d cold loads in turns: shown whole %.1f ms"
          " (min %.1f, max %.1f): %.2f x the floor (goal <= 1.1); ready %.1f ms (min %.1f,"
          " max %.1f): %.2f x (goal <= 1.3); the floor %.1f ms (min %.1f, max %.1f)"
          % (engine, loads, shown, min(t[0] for t in ours), max(t[0] for t in ours),
             shown / floor, ready, min(t[1] for t in ours), max(t[1] for t in ours),
             ready / floor, floor, min(t[1] for t in theirs), max(t[1] for t in theirs)))


def print_click(engine, site_url, floor_url, clicks):
    figures = {}
    for page, url in (("koerper", site_url), ("floor", floor_url)):
        figures[page] = click_latency(engine, url, page, clicks)
    ours, theirs = figures["koerper"], figures["floor"]
    print("%s: click on Zylinder, median of %d: results set %.2f ms (max %.2f), next frame"
          " %.2f ms; the floor %.2f ms (max %.2f), next frame %.2f ms; shown %s"
          % (engine, clicks, statistics.median(ours[0]), max(ours[0]),
             statistics.median(ours[1]), statistics.median(theirs[0]), max(theirs[0]),
             statistics.median(theirs[1]), " / ".join(ours[2])))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--site", required=True)
    parser.add_argument("--loads", type=int, default=11)
    parser.add_argument("--only", choices=("bytes", "start", "click"))
    parser.add_argument("--clicks", type=int, default=50)
    parser.add_argument("--engines", default=",".join(ENGINES))
    args = parser.parse_args()
    engines = [e for e in args.engines.split(",") if e]

    floor_root = tempfile.mkdtemp(prefix="koerper-floor-")
    shutil.copy(os.path.join(HERE, "floor.html"), os.path.join(floor_root, "index.html"))
    shutil.copy(os.path.join(args.site, "KoerperSans.woff2"), floor_root)
    site = CountingServer(args.site)
    floor = CountingServer(floor_root)
    if "webkit" in engines:
        WebKit.display = Display()
    print("web: load average %s" % " ".join("%.2f" % v for v in os.getloadavg()))
    try:
        for engine in engines:
            if args.only in (None, "bytes"):
                print_transfers(engine, *transfers(engine, site))
            if args.only in (None, "start"):
                print_start(engine, site.url, floor.url, args.loads)
            if args.only in (None, "click"):
                print_click(engine, site.url, floor.url, args.clicks)
            print("%s: load average %s" % (engine, " ".join(
                "%.2f" % v for v in os.getloadavg())), flush=True)
    finally:
        site.stop()
        floor.stop()
        if WebKit.display:
            WebKit.display.stop()
        shutil.rmtree(floor_root, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
