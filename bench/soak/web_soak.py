"""The soak cycle of soak.py for the page, in headless Chromium: real key
and mouse input through the browser tests' session; sampled are the JS heap
after a forced collection, the module's memory and the page's DOM nodes.

Usage: web_soak.py web SITE [--cycles N] [--warm-up N] [--every N]
"""

import json
import os
import sys
import time

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
# The one place that knows where the browser session lives.
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests", "web"))

import soak  # noqa: E402
from web_driver import WebDriver  # noqa: E402


# Modifier names and their bits in the DevTools protocol's input events.
MODIFIERS = {"alt": ("Alt", "AltLeft", 18, 1), "ctrl": ("Control", "ControlLeft", 17, 2),
             "shift": ("Shift", "ShiftLeft", 16, 8)}
NAMED = {"Return": ("Enter", "Enter", 13), "Tab": ("Tab", "Tab", 9),
         "BackSpace": ("Backspace", "Backspace", 8), "Delete": ("Delete", "Delete", 46)}


def key_of(name):
    """(key, code, key code, text) of a key as xdotool names it."""
    if name in NAMED:
        key, code, number = NAMED[name]
        return key, code, number, "\r" if key == "Enter" else ""
    if name.isdigit():
        return name, "Digit" + name, ord(name), name
    if len(name) == 1 and name.isalpha():
        return name, "Key" + name.upper(), ord(name.upper()), name
    return name, "", 0, name


def quiet(program):
    """Reads the page back and sends it the user's keys and clicks through
    the DevTools protocol, as the browser's own input: through WebDriver,
    each script and each action leaves 80 to 100 bytes in the page's JS
    heap, which would count as the page's own."""
    session = program.session

    def script(body, *args):
        answer = session.cdp("Runtime.evaluate", returnByValue=True, awaitPromise=True,
                             expression="(function () { %s }).apply(null, %s)"
                             % (body, json.dumps(args)))
        if "exceptionDetails" in answer:
            raise soak.SoakError("script failed: %s" % answer["exceptionDetails"])
        return answer["result"].get("value")
    session.script = script

    def key_event(kind, name, modifiers, text=""):
        key, code, number, typed = key_of(name)
        event = dict(type=kind, key=key, code=code, windowsVirtualKeyCode=number,
                     nativeVirtualKeyCode=number, modifiers=modifiers)
        if kind == "keyDown" and text:
            event.update(text=text, unmodifiedText=text)
        session.cdp("Input.dispatchKeyEvent", **event)

    def chord(name):
        *held, last = name.split("+")
        bits = 0
        for modifier in held:
            key, code, number, bit = MODIFIERS[modifier]
            bits |= bit
            session.cdp("Input.dispatchKeyEvent", type="rawKeyDown", key=key, code=code,
                        windowsVirtualKeyCode=number, modifiers=bits)
        typed = key_of(last)[3]
        # A key that types goes down with its text, unless a modifier
        # other than Shift makes it a command.
        if typed and not bits & 3:
            key_event("keyDown", last, bits, typed)
        else:
            key_event("rawKeyDown", last, bits)
        key_event("keyUp", last, bits)
        for modifier in reversed(held):
            key, code, number, bit = MODIFIERS[modifier]
            bits &= ~bit
            session.cdp("Input.dispatchKeyEvent", type="keyUp", key=key, code=code,
                        windowsVirtualKeyCode=number, modifiers=bits)

    def key(*names):
        for name in names:
            chord(name)

    def type_text(text):
        for character in text:
            key_event("keyDown", character, 0, character)
            key_event("keyUp", character, 0)

    def click(control, count=1):
        x, y = script(
            "var r = document.getElementById(arguments[0]).getBoundingClientRect();"
            " return [Math.floor(r.left + r.width / 2), Math.floor(r.top + r.height / 2)]",
            program.element(control))
        session.cdp("Input.dispatchMouseEvent", type="mouseMoved", x=x, y=y)
        for number in range(1, count + 1):
            for kind in ("mousePressed", "mouseReleased"):
                session.cdp("Input.dispatchMouseEvent", type=kind, x=x, y=y, button="left",
                            clickCount=number)

    program.key, program.type, program.click = key, type_text, click


def sample(program):
    session = program.session
    session.cdp("HeapProfiler.collectGarbage")
    heap = session.cdp("Runtime.getHeapUsage")
    nodes = session.cdp("Memory.getDOMCounters")["nodes"]
    module = program.script(
        "return typeof wasmMemory === 'undefined' ? null : wasmMemory.buffer.byteLength")
    if module is None:
        raise soak.SoakError("the page shows no module memory (wasmMemory)")
    return {"JS heap KiB": heap["usedSize"] // 1024, "module memory KiB": module // 1024,
            "DOM nodes": nodes}


def run(args):
    web = WebDriver(os.path.abspath(args.exe), args.artifacts, "chromium")
    web.open()
    try:
        program = web.launch()
        quiet(program)
        cycle = soak.Cycle(program, web.timeout,
                           read_copy=lambda: program.observe("box copy"))

        def end():
            program.key("alt+s")
            deadline = time.monotonic() + web.timeout
            while program.observe("page") != "ended":
                if time.monotonic() > deadline:
                    return "the page not ended after Alt+S", False
                time.sleep(0.05)
            return "the page ended after Alt+S", True
        return soak.soak("web", cycle, lambda: sample(program), args.cycles, args.warm_up,
                         args.every, end)
    finally:
        web.close()


def main(argv):
    args = soak.arguments(argv, ("web",))
    try:
        ok = run(args)
    except soak.SoakError as error:
        print("soak web: FAILED: %s" % error, flush=True)
        return 1
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
