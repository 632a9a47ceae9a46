#!/usr/bin/env python3
"""Figures of the browser build per engine (Chromium, Firefox ESR, WebKitGTK),
printed, not asserted:

- from navigation to Form1 shown whole and to ready (every key rule live),
  cold loads (a fresh browser each) in turns with a hand-written page of the
  same twenty controls and no WebAssembly (floor.html);
- a real click on "Zylinder" until both results are set and until the next
  frame begins, Koerper and the floor page alike;
- bytes on the wire on a first visit against the bytes of each file fetched
  once, and on a reload under the service worker;
- the start again on a phone (where the engine can emulate one: a 412 x 915
  touch screen, the CPU 4 times slower, 1.6 Mbit/s down, 750 kbit/s up and
  150 ms round trip).

Before each load the bench waits (up to 20 s) for a quiet machine, two cores
idle; every figure of the start gives its median, minimum and maximum.

    bench_web.py --site build/web/site [--loads 11] [--clicks 50]
                 [--engines chromium,firefox,webkit] [--only bytes|start|click|phone]

The engines are the browser tests' own (tests/web/engines: npm ci in
tests/web for Firefox's puppeteer-core), each page in a browser of its own.
"""

import argparse
import contextlib
import os
import shutil
import statistics
import sys
import tempfile
import time

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "web"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "e2e"))

import engines  # noqa: E402
import harness  # noqa: E402
from engines.server import Server  # noqa: E402

ARTIFACTS = None
# WebKit's X server, one for the whole run.
DESKTOP = None


@contextlib.contextmanager
def fresh(engine):
    """A page in a browser of its own, as on a cold start."""
    browser = engines.create(engine, ARTIFACTS, DESKTOP)
    session = None
    try:
        browser.open()
        session = browser.session("de_DE.UTF-8")
        yield session
    finally:
        if session:
            session.quit()
        browser.close()


def wait(browser, code, timeout=60):
    value = harness.wait_until(lambda: browser.script(code), timeout)
    if not value:
        raise RuntimeError("timed out: " + code)
    return value


# The phone: its screen (CSS px, ratio), its CPU slowdown, its network
# (latency ms, bytes a second down and up).
PHONE = {"screen": (412, 915, 2.625), "cpu": 4, "network": (150, 1600000 // 8, 750000 // 8)}


def busy_cores(interval=0.5):
    def times():
        with open("/proc/stat") as f:
            fields = [int(v) for v in f.readline().split()[1:]]
        return sum(fields), fields[3] + fields[4]
    total, idle = times()
    time.sleep(interval)
    total2, idle2 = times()
    return os.cpu_count() * (1 - (idle2 - idle) / max(total2 - total, 1))


def quiet(limit=20.0):
    """Waits until at least two cores are idle, at most limit seconds."""
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline and busy_cores() > os.cpu_count() - 2:
        pass


MARKS = ("var s = performance.getEntriesByName('koerper-shown');"
         " var r = performance.getEntriesByName('koerper-ready');"
         " if (!r.length) return null;"
         " return [(s.length ? s : r)[0].startTime, r[0].startTime];")


def start_times(engine, url, phone=False):
    """One cold load in a fresh browser (on the phone if asked): ms from
    navigation to shown whole and to ready."""
    with fresh(engine) as browser:
        if phone:
            browser.device(*PHONE["screen"])
            browser.throttle(PHONE["cpu"], *PHONE["network"])
        quiet()
        browser.get(url)
        return wait(browser, MARKS)


def kb(count):
    return "%.1f KB" % (count / 1000)


def transfers(engine, server):
    """Bytes on a first visit (the page's files and what the service worker
    keeps) and on a reload under the service worker."""
    with fresh(engine) as browser:
        server.take()
        browser.get(server.url)
        wait(browser, "return document.documentElement.dataset.koerper === 'ready'")
        wait(browser, "return !!navigator.serviceWorker.controller")
        # Late fetches (the icons, the service worker's copy) settle.
        time.sleep(1.5)
        first = server.take()
        browser.refresh()
        wait(browser, "return document.documentElement.dataset.koerper === 'ready'")
        time.sleep(1)
        reload = server.take()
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
    with fresh(engine) as browser:
        browser.get(url)
        wait(browser, "return document.documentElement.dataset.koerper === 'ready'")
        browser.script(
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
        for done in range(1, clicks + 1):
            browser.perform([("click", button, 1)])
            wait(browser, "return benchTimes.length >= %d" % done)
        times = browser.script("return benchTimes")
        shown = browser.script("return [document.getElementById('%s').value,"
                               " document.getElementById('%s').value]" % (area, volume))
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


def print_start(engine, site_url, floor_url, loads, phone=False):
    ours, theirs = [], []
    for _ in range(loads):
        ours.append(start_times(engine, site_url, phone))
        theirs.append(start_times(engine, floor_url, phone))
    if phone:
        engine += " on the phone"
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
    global ARTIFACTS, DESKTOP
    parser = argparse.ArgumentParser()
    parser.add_argument("--site", required=True)
    parser.add_argument("--loads", type=int, default=11)
    parser.add_argument("--only", choices=("bytes", "start", "click", "phone"))
    parser.add_argument("--clicks", type=int, default=50)
    parser.add_argument("--engines", default=",".join(engines.ENGINES))
    args = parser.parse_args()
    chosen = [e for e in args.engines.split(",") if e]

    floor_root = tempfile.mkdtemp(prefix="koerper-floor-")
    shutil.copy(os.path.join(HERE, "floor.html"), os.path.join(floor_root, "index.html"))
    shutil.copy(os.path.join(args.site, "KoerperSans.woff2"), floor_root)
    ARTIFACTS = tempfile.mkdtemp(prefix="koerper-bench-")
    site, floor = Server(args.site), Server(floor_root)
    site.start()
    floor.start()
    if "webkit" in chosen:
        DESKTOP = harness.Desktop()
        DESKTOP.start()
    print("web: load average %s" % " ".join("%.2f" % v for v in os.getloadavg()))
    try:
        for engine in chosen:
            if args.only in (None, "bytes"):
                print_transfers(engine, *transfers(engine, site))
            if args.only in (None, "start"):
                print_start(engine, site.url, floor.url, args.loads)
            if args.only in (None, "click"):
                print_click(engine, site.url, floor.url, args.clicks)
            if args.only in (None, "phone"):
                cannot = engines.create(engine, ARTIFACTS, DESKTOP).cannot()
                if "throttle" in cannot or "device" in cannot:
                    print("%s: no phone profile: %s" % (engine, cannot.get("throttle",
                                                                        cannot.get("device"))))
                else:
                    print_start(engine, site.url, floor.url, args.loads, phone=True)
            print("%s: load average %s" % (engine, " ".join(
                "%.2f" % v for v in os.getloadavg())), flush=True)
    finally:
        site.stop()
        floor.stop()
        if DESKTOP:
            DESKTOP.stop()
        shutil.rmtree(floor_root, ignore_errors=True)
        shutil.rmtree(ARTIFACTS, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
