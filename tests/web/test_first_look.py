"""Keys and clicks before the module is ready: the page shows the window's
first look while Koerper.wasm is held back by the server; what is typed and
clicked then must end as if it were done once the program is ready, nothing
lost, reordered or handled twice. Real input in headless Chromium.

    test_early_input.py --site build/web/site --artifacts DIR
"""

import argparse
import http.server
import os
import shutil
import sys
import tempfile
import threading
import time
import unittest

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "platform", "web"))
sys.path.insert(0, HERE)

import serve  # noqa: E402
import web_driver  # noqa: E402
from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402

SITE = ARTIFACTS = None
DEADLINE = 60.0

# Everything the user can see change: the fields, the captions the commands
# write, where the focus is and what of its text is selected.
STATE = """
var ids = ['Eingabe1', 'Eingabe2', 'Eingabe3', 'AusgabeFlaeche', 'AusgabeVolumen'];
var state = {};
ids.forEach(function (id) { state[id] = document.getElementById(id).value; });
['Label1', 'Label2', 'Label3', 'PanelEingabe'].forEach(function (id) {
  state[id] = document.getElementById(id).textContent;
});
var focus = document.activeElement;
state.focus = focus ? focus.id : null;
if (focus && focus.tagName === 'INPUT')
  state.selection = [focus.selectionStart, focus.selectionEnd];
state.box = !!document.querySelector('dialog[open]');
return state;
"""


class GatedServer:
    """The site as serve.py serves it, with Koerper.wasm answered only once
    the gate is open."""

    def __init__(self, site):
        gate = self.gate = threading.Event()
        base = serve.handler_for(os.path.realpath(site))

        class Gated(base):
            def answer(self, body):
                if self.path.split("?")[0].endswith("/Koerper.wasm"):
                    gate.wait(DEADLINE * 2)
                super().answer(body)

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Gated)
        self.httpd.daemon_threads = True
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()
        self.url = "http://127.0.0.1:%d/" % self.httpd.server_address[1]

    def stop(self):
        self.gate.set()
        self.httpd.shutdown()
        self.httpd.server_close()


def wait_for(browser, code, what):
    deadline = time.monotonic() + DEADLINE
    while time.monotonic() < deadline:
        if browser.execute_script(code):
            return
        time.sleep(0.02)
    raise AssertionError("timed out waiting for " + what)


def keys(browser, *strokes):
    chain = ActionChains(browser)
    for stroke in strokes:
        if isinstance(stroke, tuple):  # a modifier held around a key
            chain.key_down(stroke[0]).send_keys(stroke[1]).key_up(stroke[0])
        else:
            chain.send_keys(stroke)
    chain.perform()


def click(browser, element_id):
    ActionChains(browser).move_to_element(browser.find_element(By.ID, element_id)).click() \
        .perform()


# Tab through the buttons into the first field, type and correct, a click on
# Zylinder, an accelerator, typing into the field the command focused, and a
# click into a field.
def sequence(browser):
    keys(browser, Keys.TAB, Keys.TAB, Keys.TAB, "12", Keys.TAB, "5", Keys.BACKSPACE, "7")
    click(browser, "BitBtnZylinder")
    keys(browser, "3", (Keys.ALT, "k"), "4", Keys.TAB, "9")
    click(browser, "Eingabe2")
    keys(browser, "x", (Keys.SHIFT, Keys.TAB), Keys.BACKSPACE, "8", (Keys.ALT, "w"))


class EarlyInput(unittest.TestCase):
    def run_sequence(self, held):
        server = GatedServer(SITE)
        if not held:
            server.gate.set()
        profile = tempfile.mkdtemp(prefix="koerper-early-")
        browser = web_driver.chromium("de-DE", profile)
        try:
            browser.get(server.url)
            if held:
                wait_for(browser, "var f = document.getElementById('Form1');"
                         " return !!f && !f.hidden && !!document.activeElement"
                         " && document.activeElement.id === 'BitBtnPyramide'",
                         "the window's first look")
                browser.save_screenshot(os.path.join(ARTIFACTS, "early-first-look.png"))
            else:
                wait_for(browser, "return document.documentElement.dataset.koerper === 'ready'",
                         "the program")
            sequence(browser)
            if held:
                self.assertIsNone(browser.execute_script(
                    "return document.documentElement.dataset.koerper || null"),
                    "the module was ready before the input ended")
                server.gate.set()
                wait_for(browser, "return document.documentElement.dataset.koerper === 'ready'",
                         "the program")
            return browser.execute_script(STATE)
        finally:
            browser.quit()
            server.stop()
            shutil.rmtree(profile, ignore_errors=True)

    def test_input_before_ready_ends_as_after(self):
        after = self.run_sequence(held=False)
        early = self.run_sequence(held=True)
        # The sequence did something: both results computed (Kegel, then
        # Würfel with its 8 mm edge) and typed texts.
        self.assertNotEqual(after["AusgabeFlaeche"], "")
        self.assertEqual(early, after)


def main():
    global SITE, ARTIFACTS
    parser = argparse.ArgumentParser()
    parser.add_argument("--site", required=True)
    parser.add_argument("--artifacts", required=True)
    args, rest = parser.parse_known_args()
    SITE, ARTIFACTS = args.site, args.artifacts
    os.makedirs(ARTIFACTS, exist_ok=True)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
