"""A working day in one run: the same cycle of commands thousands of times
through a build's real input, every result read back and compared, and the
program's memory sampled as it goes.

One cycle: a diameter and a height typed, Alt+Z, Alt+K and Alt+W with both
results read back, a click on "Wiederholen", a text that is no number typed
and computed, its box read, copied with Ctrl+C and closed with Enter; every
100 cycles two pastes of 10,000 characters, computed. The program ends with
Alt+S and must exit with code 0.

The memory after the warm-up is fitted with a straight line; its slope in
KiB per 1,000 cycles is held against the bound; a count (windows, DOM nodes)
must not rise above its value at the warm-up's end. Prints one line per
build:

    soak linux: 2000 cycles, 0 wrong; rss KiB start 31000 warm 33000 end 33100,
      slope +40 KiB/1,000 cycles (bound 128: within); ...

Usage: soak.py linux EXE [--cycles N] ...
       soak.py windows EXE --reader READER [--prefix-template DIR] ...
(the page: web_soak.py)
"""

import argparse
import os
import sys
import time

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
TESTS = os.path.join(HERE, "..", "..", "tests")
for folder in ("cases", "e2e", "win32"):
    sys.path.insert(0, os.path.join(TESTS, folder))

BOUND_KIB = 128  # per 1,000 cycles after the warm-up
DIAMETER, HEIGHT = "10", "10"
# What each command shows for them; the cube takes the first field as its edge.
RESULTS = (("alt+z", "471,2", "785,4"), ("alt+k", "254,2", "261,8"),
           ("alt+w", "600,0", "1000,0"))
BAD = "abc"
BAD_MESSAGE = "'%s' ist kein gültiger Gleitkommawert." % BAD
# 10,000 characters that still read as the diameter and the height.
LONG = "0" * (10000 - len(DIAMETER)) + DIAMETER
RESET = {"AusgabeFlaeche": "", "AusgabeVolumen": "", "Eingabe2": "Breite"}


class SoakError(Exception):
    pass


def wait_for(what, predicate, timeout):
    end = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= end:
            raise SoakError(what)
        time.sleep(0.01)


class Cycle:
    """The cycle through a Program of the case table's drivers (fill, key,
    click, paste, observe); read_copy reads what Ctrl+C in the box copied,
    None where the build cannot read it back."""

    def __init__(self, program, timeout, read_copy=None):
        self.program, self.timeout, self.read_copy = program, timeout, read_copy

    def fields(self, *names):
        return self.program.observe("fields", *names)

    def expect_fields(self, what, expected):
        last = [None]

        def right():
            last[0] = self.fields(*expected)
            return last[0] == expected
        try:
            wait_for(what, right, self.timeout)
        except SoakError:
            raise SoakError("%s: %r, not %r" % (what, last[0], expected))

    def run(self, number):
        p = self.program
        typed = {"Eingabe1": DIAMETER, "Eingabe3": HEIGHT}
        p.fill(typed)
        # What was typed is there before it is computed.
        self.expect_fields("cycle %d, typed" % number, typed)
        self.commands("cycle %d" % number)
        p.click("Wiederholen")
        self.expect_fields("cycle %d, reset" % number, RESET)
        p.fill({"Eingabe1": BAD})
        p.key("alt+z")
        self.box("cycle %d, bad input" % number)
        if number % 100 == 0:
            p.paste("Eingabe1", LONG)
            p.paste("Eingabe3", LONG)
            self.commands("cycle %d, pasted" % number, RESULTS[:2])

    def commands(self, what, results=RESULTS):
        for key, surface, volume in results:
            self.program.key(key)
            self.expect_fields("%s, %s" % (what, key),
                               {"AusgabeFlaeche": surface, "AusgabeVolumen": volume})

    def box(self, what):
        def shown():
            boxes = self.program.observe("boxes")
            return boxes and boxes[0].get("text") is not None and boxes
        boxes = wait_for(what + ": no box", shown, self.timeout)
        if len(boxes) != 1 or boxes[0]["text"] != BAD_MESSAGE:
            raise SoakError("%s: boxes %r" % (what, boxes))
        if self.read_copy:
            copied = self.read_copy()
            if copied != BAD_MESSAGE:
                raise SoakError("%s: Ctrl+C copied %r" % (what, copied))
        else:
            self.program.key("ctrl+c")
        self.program.key("Return")
        wait_for(what + ": the box stays", lambda: not self.program.observe("boxes"),
                 self.timeout)
        # Input reaches the window again once it has the focus back: a
        # click before that is the closing box's.
        wait_for(what + ": no focus in the window after the box",
                 lambda: self.program.observe("focus"), self.timeout)


def slope(points):
    """Least-squares slope of (x, y) points."""
    n = len(points)
    mx = sum(x for x, _ in points) / n
    my = sum(y for _, y in points) / n
    sxx = sum((x - mx) ** 2 for x, _ in points)
    return sum((x - mx) * (y - my) for x, y in points) / sxx if sxx else 0.0


def soak(build, cycle, sample, cycles, warm_up, every, end):
    """Runs the cycles; sample() returns {figure: KiB or count}; end() ends
    the program and returns (what it did, whether right). Prints the build's
    line and returns whether all is right and every figure stays within its
    bound: a KiB figure's slope after the warm-up, a count no higher than at
    the warm-up's end."""
    started = time.monotonic()
    samples = [(0, sample())]
    for number in range(1, cycles + 1):
        try:
            cycle.run(number)
        except SoakError:
            print("soak %s: samples so far %r" % (build, samples), file=sys.stderr, flush=True)
            raise
        if number % every == 0 or number == warm_up:
            samples.append((number, sample()))
            if number % (every * 10) == 0:
                print("  %s: %d cycles, %s" % (build, number, samples[-1][1]), file=sys.stderr,
                      flush=True)
    ended, ended_right = end()
    seconds = time.monotonic() - started
    after = [(n, s) for n, s in samples if n >= warm_up]
    parts, within = [], True
    for figure in samples[0][1]:
        start, warm = samples[0][1][figure], dict(samples)[warm_up][figure]
        last = samples[-1][1][figure]
        line = "%s start %s warm %s end %s" % (figure, start, warm, last)
        if figure.endswith("KiB"):
            per_1000 = slope([(n, s[figure]) for n, s in after]) * 1000
            ok = per_1000 <= BOUND_KIB
            line += ", slope %+.0f KiB/1,000 cycles (bound %d: %s)" % (
                per_1000, BOUND_KIB, "within" if ok else "NOT within")
        else:
            # A count (windows, DOM nodes) that is still growing after the
            # warm-up grows for ever.
            most = max(s[figure] for _, s in after)
            ok = most <= warm
            line += ", most after warm-up %s (bound %s: %s)" % (
                most, warm, "within" if ok else "NOT within")
        within = within and ok
        parts.append(line)
    print("soak %s: %d cycles (warm-up %d), every result right, %s, %.0f s; %s"
          % (build, cycles, warm_up, ended, seconds, "; ".join(parts)), flush=True)
    return within and ended_right


def smaps(pid):
    """Resident and anonymous memory of a process in KiB."""
    figures = {}
    with open("/proc/%d/smaps_rollup" % pid) as f:
        for line in f:
            key, _, value = line.partition(":")
            if key in ("Rss", "Anonymous"):
                figures[key.lower() + " KiB"] = int(value.split()[0])
    return figures


def quicker(program):
    """The Linux driver's keys and typing with 10 ms between key events in
    place of the end-to-end tests' 30, and a field filled in one xdotool
    call: the cycle's texts all lie on keys of the layout."""
    desktop = program.desktop

    def key(*keys):
        desktop.xdo("key", "--delay", "10", *keys)

    def fill(texts):
        for field, text in texts.items():
            x, y = program.app.centre(field)
            desktop.xdo("mousemove", x, y, "click", 1, "key", "--delay", "10", "ctrl+a",
                        "BackSpace", "type", "--delay", "10", "--", text)
    program.key, program.fill = key, fill


def run_linux(args):
    import linux_driver

    linux = linux_driver.LinuxDriver(os.path.abspath(args.exe), args.artifacts,
                                     require_atspi=True)
    linux.open()
    try:
        program = linux.launch()
        quicker(program)
        pid = program.app.proc.pid
        cycle = Cycle(program, linux.timeout, read_copy=lambda: program.observe("box copy"))

        def end():
            program.key("alt+s")
            code = program.app.wait_exit()
            return "exit code %s after Alt+S" % code, code == 0
        return soak("linux", cycle, lambda: smaps(pid), args.cycles, args.warm_up, args.every,
                    end)
    finally:
        linux.close()


def wine_pid(session, exe_name):
    """The Unix process that runs exe_name in the session's prefix."""
    prefix = session.env["WINEPREFIX"].encode()
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/cmdline" % entry, "rb") as f:
                command = f.read()
            with open("/proc/%s/environ" % entry, "rb") as f:
                environ = f.read().split(b"\0")
        except OSError:
            continue
        if exe_name.encode() in command and b"WINEPREFIX=" + prefix in environ:
            return int(entry)
    raise SoakError("no process of %s in the prefix" % exe_name)


def wine_copy(session, program, timeout):
    """What Ctrl+C in the system's box copied, read from the clipboard inside
    the prefix: its message, where the box copied its caption, message and
    button between rules as Windows does; else all it copied."""
    rule = "-" * 27 + "\n"
    session.reader.ask("emptyclipboard")
    wait_for("the clipboard emptied", lambda: not session.reader.ask("clipboard")["text"],
             timeout)
    x, y, w, h = program.observe("boxes")[0]["rect"]
    # With the pointer on the box, as a user copies it.
    session.move(x + w // 2, y + h // 2)
    program.key("ctrl+c")
    copied = wait_for("Ctrl+C copied nothing", lambda: session.reader.ask("clipboard")["text"],
                      timeout).replace("\r\n", "\n")
    framed = copied.split(rule)
    if len(framed) == 5 and framed[0] == framed[4] == "" and framed[1] == "Koerper\n" \
            and framed[3] == "OK\n" and framed[2].endswith("\n"):
        return framed[2][:-1]
    return copied


def run_windows(args):
    import wine_driver

    wine = wine_driver.WineDriver(os.path.abspath(args.exe), args.reader, args.prefix_template,
                                  None, None, args.artifacts)
    wine.open()
    try:
        program = wine.launch()
        pid = wine_pid(wine.desktop, os.path.basename(args.exe))
        cycle = Cycle(program, wine.timeout,
                      read_copy=lambda: wine_copy(wine.desktop, program, wine.timeout))

        def sample():
            figures = smaps(pid)
            figures["windows"] = len(program.program.windows(visible=False))
            return figures

        def end():
            program.key("alt+s")
            code = program.program.wait_exit()
            return "exit code %s after Alt+S" % code, code == 0
        return soak("windows", cycle, sample, args.cycles, args.warm_up, args.every, end)
    finally:
        wine.close()


def arguments(argv, builds):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build", choices=builds)
    parser.add_argument("exe", help="the program (the page: its site folder)")
    parser.add_argument("--cycles", type=int, default=2000)
    parser.add_argument("--warm-up", type=int, default=200)
    parser.add_argument("--every", type=int, default=50, help="cycles between samples")
    parser.add_argument("--reader", help="the Windows test reader (koerper_reader.exe)")
    parser.add_argument("--prefix-template", help="a fresh Wine prefix to copy")
    parser.add_argument("--artifacts", default=None, help="where screenshots of a failure go")
    args = parser.parse_args(argv)
    if args.warm_up % args.every or args.cycles <= args.warm_up:
        parser.error("the warm-up must be a multiple of --every and below --cycles")
    if args.artifacts is None:
        args.artifacts = os.path.join(os.path.dirname(os.path.abspath(args.exe)), "soak")
    return args


def main(argv):
    args = arguments(argv, ("linux", "windows"))
    try:
        ok = (run_linux if args.build == "linux" else run_windows)(args)
    except SoakError as error:
        print("soak %s: FAILED: %s" % (args.build, error), flush=True)
        return 1
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
