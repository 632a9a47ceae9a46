#!/usr/bin/env python3
"""Figures of the browser build per engine (Chromium, Firefox ESR, WebKitGTK),
printed, not asserted:

- from navigation to Form1 shown whole and to ready (every key rule live),
  cold loads (a fresh browser each) in turns with a hand-written page of the
  same twenty controls and no WebAssembly (floor.html); and the start's
  steps on the engine's own clock, as the page and the module mark them
  (the module's bytes in, compiled, its script run, instantiated, the face,
  main, the window built, handed over, the first command possible; the
  locale's separator, read once the page is idle after ready, as a span);
- a real click on "Zylinder" until both results are set and until the next
  frame begins, Koerper and the floor page alike;
- bytes on the wire on a first visit against the bytes of each file fetched
  once, and on a reload under the service worker;
- the start again on a phone: 1.6 Mbit/s down, 750 kbit/s up and 150 ms
  round trip from the test server itself in every engine; in Chromium its
  device emulation (a 412 x 915 touch screen at ratio 2.625) and its CPU
  4 times slower; elsewhere a window of the phone's size and the browser's
  processes on a quarter of one core where the machine's cgroups allow it.
  What each engine's profile lacks is printed.

The start is measured in runs (3), each of so many cold loads (7) of both
pages in turns: each run's medians and spread, then the median of the runs'
ratios, a goal met when every run's median meets it; and where the time
goes (when each file was asked for and arrived). Before each load the bench
waits (up to 20 s) for a quiet machine, two cores idle, and says how often
it was not reached.

    bench_web.py --site build/web/site [--runs 3] [--loads 7] [--clicks 50]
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
from engines.server import Network, Server  # noqa: E402

ARTIFACTS = None
# WebKit's X server, one for the whole run.
DESKTOP = None


@contextlib.contextmanager
def fresh(engine):
    """A page in a browser of its own, as on a cold start: (engine, page)."""
    browser = engines.create(engine, ARTIFACTS, DESKTOP)
    session = None
    try:
        browser.open()
        session = browser.session("de_DE.UTF-8")
        yield browser, session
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
# (round trip ms, bytes a second down and up).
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


# How often quiet() gave up waiting, and the busiest it measured then.
NOISE = {"waits": 0, "gave up": 0, "busy": 0.0}


def quiet(limit=20.0):
    """Waits until at least two cores are idle, at most limit seconds."""
    deadline = time.monotonic() + limit
    NOISE["waits"] += 1
    while True:
        busy = busy_cores()
        if busy <= os.cpu_count() - 2:
            return
        if time.monotonic() >= deadline:
            NOISE["gave up"] += 1
            NOISE["busy"] = max(NOISE["busy"], busy)
            return


class CpuQuota:
    """The browser's processes on a share of one core (a cgroup's CPU
    quota, v2's cpu.max or v1's CFS quota): what stands in for a slower CPU
    where the engine has no throttling of its own. None where the machine
    does not allow it."""

    PERIOD = 10000

    @classmethod
    def make(cls, factor):
        quota = cls.PERIOD // factor
        for root, files in (("/sys/fs/cgroup", {"cpu.max": "%d %d" % (quota, cls.PERIOD)}),
                            # Realtime threads (WebKit's) join a group only
                            # with a realtime share of its own.
                            ("/sys/fs/cgroup/cpu", {"cpu.cfs_period_us": str(cls.PERIOD),
                                                    "cpu.cfs_quota_us": str(quota),
                                                    "cpu.rt_runtime_us": str(1000000 // factor)})):
            if not all(os.path.exists(os.path.join(root, f)) or f == "cpu.max" for f in files):
                continue
            if "cpu.max" in files and "cpu" not in _read(os.path.join(root,
                                                                        "cgroup.controllers")):
                continue
            folder = os.path.join(root, "koerper-bench-%d" % os.getpid())
            try:
                os.makedirs(folder, exist_ok=True)
                for name, value in files.items():
                    with open(os.path.join(folder, name), "w") as f:
                        f.write(value)
            except OSError:
                with contextlib.suppress(OSError):
                    os.rmdir(folder)
                continue
            return cls(root, folder)
        return None

    def __init__(self, root, folder):
        self.root, self.folder = root, folder
        # The names of processes it could not take.
        self.missed = set()

    def take(self, pids):
        for pid in pids:
            try:
                with open(os.path.join(self.folder, "cgroup.procs"), "w") as f:
                    f.write(str(pid))
            except OSError:
                self.missed.add(_read("/proc/%d/comm" % pid).strip() or str(pid))

    def settle(self, limit=15.0):
        """Waits until the processes no longer use up their share (a browser
        just started still has its own start to finish), at most limit s."""
        def held():
            stat = dict(line.split() for line in
                        _read(os.path.join(self.folder, "cpu.stat")).splitlines() if line)
            return stat.get("throttled_usec", stat.get("throttled_time"))
        deadline = time.monotonic() + limit
        before = held()
        while time.monotonic() < deadline:
            time.sleep(0.5)
            now = held()
            if now == before:
                return
            before = now

    def close(self):
        for pid in _read(os.path.join(self.folder, "cgroup.procs")).split():
            with contextlib.suppress(OSError):
                with open(os.path.join(self.root, "cgroup.procs"), "w") as f:
                    f.write(pid)
        with contextlib.suppress(OSError):
            os.rmdir(self.folder)


def _read(path):
    try:
        with open(path) as f:
            return f.read()
    except OSError:
        return ""


def descendants(roots):
    """The processes below roots (not the roots themselves)."""
    children = {}
    for name in os.listdir("/proc"):
        if name.isdigit():
            stat = _read("/proc/%s/stat" % name)
            if stat:
                parent = int(stat.rsplit(")", 1)[1].split()[1])
                children.setdefault(parent, []).append(int(name))
    found, todo = [], list(roots)
    while todo:
        for child in children.get(todo.pop(), []):
            found.append(child)
            todo.append(child)
    return found


def drivers_of(engine, session):
    """The processes that start the engine's browser: its driver's or
    bridge's."""
    if engine.name == "firefox":
        return [session.bridge.process.pid]
    if engine.name == "webkit":
        return [process.pid for process, _ in engine.drivers.values()]
    return []


class Profile:
    """How a load is made: on the desktop, or on the phone as far as the
    engine can be one."""

    def __init__(self, name, engine, quota=None):
        self.name, self.engine, self.quota = name, engine, quota
        self.phone = name == "phone"
        self.lacks = []
        if not self.phone:
            return
        cannot = engines.create(engine, ARTIFACTS, DESKTOP).cannot()
        self.device = "device" not in cannot
        self.throttle = "throttle" not in cannot
        if not self.device:
            self.lacks.append("the screen is a %d x %d window at ratio 1, no touch screen: %s"
                              % (PHONE["screen"][:2] + (cannot["device"],)))
        if not self.throttle:
            if quota:
                self.lacks.append("the CPU is a quarter of one core for all the browser's"
                                  " processes (a cgroup quota), not 4 x slower on each: %s"
                                  % cannot["throttle"])
            else:
                self.lacks.append("no CPU slowdown (no cgroup CPU quota allowed here): %s"
                                  % cannot["throttle"])
        self.lacks.append("HTTP/1.1 without TLS; the network is the test server's own"
                          " (each request a round trip later, a connection's first one more,"
                          " every connection's bytes on one paced line)")

    def prepare(self, browser, session):
        if not self.phone:
            return
        if self.device:
            session.device(*PHONE["screen"])
        else:
            session.viewport(*PHONE["screen"][:2])
        if self.throttle:
            # The network is the server's: the CPU alone here.
            session.throttle(PHONE["cpu"], 0, -1, -1)
        elif self.quota:
            self.quota.take(descendants(drivers_of(browser, session)))
            self.quota.settle()


# The page's marks of the start (page/Start.js), in the order they come,
# and what each is called here.
STEPS = (("koerper-face", "face"), ("koerper-compiled", "compiled"),
         ("koerper-glue", "module's script run"), ("koerper-instantiated", "instantiated"),
         ("koerper-main", "main"), ("koerper-built", "window built"),
         ("koerper-ready", "handed over (ready)"), ("koerper-command", "first command"),
         ("koerper-shown", "shown whole"))
# Spans measured in the page: the locale's separator read by the program
# (the number formats' first use), once the page is idle after ready.
SPANS = (("koerper-locale", "the locale's separator (after ready)"),)

# What a load reports: the marks, and when each file was asked for and
# arrived, by the names before their digests (Resource Timing; fetchStart
# where an engine gives no request time); null before ready.
MARKS = ("(function () {"
         " var s = performance.getEntriesByName('koerper-shown');"
         " var r = performance.getEntriesByName('koerper-ready');"
         " if (!r.length) return null;"
         " var files = {}, marks = {};"
         " var n = performance.getEntriesByType('navigation')[0];"
         " if (n) files['index.html'] = [n.requestStart || n.fetchStart, n.responseEnd];"
         " performance.getEntriesByType('resource').forEach(function (e) {"
         "   var name = e.name.split('/').pop().split('?')[0]"
         "     .replace(/\\.[0-9a-f]{16}(\\.[^.]+)$/, '$1');"
         "   if (!(name in files)) files[name] = [e.requestStart || e.fetchStart, e.responseEnd];"
         " });"
         " %s.forEach(function (name) {"
         "   var e = performance.getEntriesByName(name);"
         "   if (e.length) marks[name] = e[0].entryType === 'measure' ? e[0].duration"
         "                                                           : e[0].startTime;"
         " });"
         " return [(s.length ? s : r)[0].startTime, r[0].startTime, files, marks];"
         " })()" % repr([name for name, _ in STEPS + SPANS]))


def start_times(engine, server, profile):
    """One cold load in a fresh browser: ms from navigation to shown whole
    and to ready, the files' times, how often the module came, and the
    page's marks (the floor has none but ready)."""
    with fresh(engine) as (browser, session):
        profile.prepare(browser, session)
        quiet()
        server.take()
        session.get(server.url)
        # The first command's mark comes once the program's start has
        # returned to the page, the separator's once the page is idle.
        shown, ready, files, marks = wait(
            session, "var m = %s; return m && (!('koerper-main' in m[3]) ||"
            " ('koerper-command' in m[3] && 'koerper-locale' in m[3])) ? m : null" % MARKS)
        answers = server.take()[1]
    return shown, ready, files, len(answers.get("/Koerper.wasm", [])), marks


def kb(count):
    return "%.1f KB" % (count / 1000)


def transfers(engine, server):
    """Bytes on a first visit (the page's files and what the service worker
    keeps) and on a reload under the service worker."""
    with fresh(engine) as (_, browser):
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
    with fresh(engine) as (_, browser):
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


def spread(values):
    return "%.1f to %.1f" % (min(values), max(values))


# The files of the start in the order the page asks for them.
CHAIN = ("index.html", "Koerper.wasm", "KoerperSans.woff2", "Form1.png", "Koerper.js")


def print_start(engine, site, floor, runs, loads, profile):
    """runs runs, each loads cold loads of Koerper and the floor in turns;
    each run's medians and spread, and the median of the runs' ratios."""
    label = engine + (" on the phone" if profile.phone else "")
    for lack in profile.lacks:
        print("%s: the profile lacks: %s" % (label, lack))
    if profile.quota:
        profile.quota.missed.clear()
    ratios, fetched, marks = [], [], []
    files, floor_files = {}, {}
    for run in range(1, runs + 1):
        ours, theirs = [], []
        for _ in range(loads):
            ours.append(start_times(engine, site, profile))
            theirs.append(start_times(engine, floor, profile))
        fetched += [t[3] for t in ours]
        marks += [t[4] for t in ours]
        for t in ours:
            for name, (asked, came) in t[2].items():
                files.setdefault(name, []).append((asked, came))
        files.setdefault("shown whole", []).extend((t[0], t[0]) for t in ours)
        files.setdefault("ready", []).extend((t[1], t[1]) for t in ours)
        for t in theirs:
            for name, times in t[2].items():
                floor_files.setdefault(name, []).append(times)
        floor_files.setdefault("shown whole", []).extend((t[1], t[1]) for t in theirs)
        shown = statistics.median(t[0] for t in ours)
        ready = statistics.median(t[1] for t in ours)
        base = statistics.median(t[1] for t in theirs)
        ratios.append((shown / base, ready / base))
        print("%s: run %d, median of %d cold loads in turns: shown whole %.1f ms (%s):"
              " %.2f x the floor; ready %.1f ms (%s): %.2f x; the floor %.1f ms (%s)"
              % (label, run, loads, shown, spread([t[0] for t in ours]), shown / base, ready,
                 spread([t[1] for t in ours]), ready / base, base,
                 spread([t[1] for t in theirs])), flush=True)
    if profile.quota and profile.quota.missed:
        print("%s: the CPU quota could not take: %s (not slowed)"
              % (label, ", ".join(sorted(profile.quota.missed))))
    shown = statistics.median(r[0] for r in ratios)
    ready = statistics.median(r[1] for r in ratios)
    print("%s: median of %d runs: shown whole %.2f x the floor (goal <= 1.1: %s), ready %.2f x"
          " (goal <= 1.3: %s); the module fetched %s times a load"
          % (label, runs, shown, "met" if all(r[0] <= 1.1 for r in ratios) else "not met",
             ready, "met" if all(r[1] <= 1.3 for r in ratios) else "not met",
             "/".join(str(n) for n in sorted(set(fetched)))))
    for page, times in (("Koerper", files), ("the floor", floor_files)):
        print("%s: where the time goes, %s, medians ms from navigation (asked -> arrived):"
              " %s" % (label, page, ", ".join(
                  "%s %s" % (name, ("%.0f" % statistics.median(c for _, c in times[name]))
                             if name in ("shown whole", "ready") else
                             "%.0f -> %.0f" % (statistics.median(a for a, _ in times[name]),
                                               statistics.median(c for _, c in times[name])))
                  for name in CHAIN + ("shown whole", "ready") if name in times)))
    print_phases(label, files.get("Koerper.wasm"), marks)


def print_phases(label, module, marks):
    """The start's steps as the page marks them, medians of every load."""
    def median(name):
        values = [m[name] for m in marks if name in m]
        return statistics.median(values) if values else None
    steps = []
    if module:
        steps.append("module's bytes in %.0f" % statistics.median(c for _, c in module))
    steps += ["%s %.0f" % (said, median(name)) for name, said in STEPS
              if median(name) is not None]
    start = [m["koerper-ready"] - m["koerper-main"] for m in marks
             if "koerper-main" in m and "koerper-ready" in m]
    run = [m["koerper-main"] - max(m["koerper-instantiated"], m["koerper-face"]) for m in marks
           if all(k in m for k in ("koerper-main", "koerper-instantiated", "koerper-face"))]
    spans = ["%s %.1f ms" % (said, median(name)) for name, said in SPANS
             if median(name) is not None]
    print("%s: the start's steps, medians ms from navigation: %s; the program's start"
          " (main until handed over) %s ms; from instantiated and face to main %s ms; %s"
          % (label, ", ".join(steps), "%.1f" % statistics.median(start) if start else "-",
             "%.1f" % statistics.median(run) if run else "-", ", ".join(spans) or "-"))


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
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--loads", type=int, default=7)
    parser.add_argument("--only", choices=("bytes", "start", "click", "phone"))
    parser.add_argument("--clicks", type=int, default=50)
    parser.add_argument("--engines", default=",".join(engines.ENGINES))
    args = parser.parse_args()
    chosen = [e for e in args.engines.split(",") if e]

    floor_root = tempfile.mkdtemp(prefix="koerper-floor-")
    shutil.copy(os.path.join(HERE, "floor.html"), os.path.join(floor_root, "index.html"))
    shutil.copy(Server(args.site).file("KoerperSans.woff2"),
                os.path.join(floor_root, "KoerperSans.woff2"))
    ARTIFACTS = tempfile.mkdtemp(prefix="koerper-bench-")
    site, floor = Server(args.site), Server(floor_root)
    # The phone's network, the same for every engine: the server's.
    slow = [Server(root, Network(*PHONE["network"])) for root in (args.site, floor_root)]
    servers = [site, floor] + slow
    for server in servers:
        server.start()
    if "webkit" in chosen:
        DESKTOP = harness.Desktop()
        DESKTOP.start()
    quota = CpuQuota.make(PHONE["cpu"])
    print("web: load average %s" % " ".join("%.2f" % v for v in os.getloadavg()))
    try:
        for engine in chosen:
            if args.only in (None, "bytes"):
                print_transfers(engine, *transfers(engine, site))
            if args.only in (None, "start"):
                print_start(engine, site, floor, args.runs, args.loads, Profile("desktop", engine))
            if args.only in (None, "click"):
                print_click(engine, site.url, floor.url, args.clicks)
            if args.only in (None, "phone"):
                print_start(engine, *slow, args.runs, args.loads,
                            Profile("phone", engine, quota))
            print("%s: load average %s; a quiet machine waited for %d times, not reached in %d"
                  " (at most %.1f cores busy then)"
                  % (engine, " ".join("%.2f" % v for v in os.getloadavg()), NOISE["waits"],
                     NOISE["gave up"], NOISE["busy"]), flush=True)
            NOISE.update({"waits": 0, "gave up": 0, "busy": 0.0})
    finally:
        for server in servers:
            server.stop()
        if quota:
            quota.close()
        if DESKTOP:
            DESKTOP.stop()
        shutil.rmtree(floor_root, ignore_errors=True)
        shutil.rmtree(ARTIFACTS, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
