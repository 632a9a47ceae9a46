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


def read_quietly(session):
    """The session's scripts, which the soak runs to read the page back,
    evaluated through the DevTools protocol: through WebDriver each one
    leaves about 80 bytes in the page's JS heap, which would be measured as
    the page's own."""
    def script(body, *args):
        answer = session.cdp("Runtime.evaluate", returnByValue=True, awaitPromise=True,
                             expression="(function () { %s }).apply(null, %s)"
                             % (body, json.dumps(args)))
        if "exceptionDetails" in answer:
            raise soak.SoakError("script failed: %s" % answer["exceptionDetails"])
        return answer["result"].get("value")
    session.script = script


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
        read_quietly(program.session)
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
