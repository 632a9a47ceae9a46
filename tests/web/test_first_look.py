"""The page before its module is ready, in one engine: the window's first
look is shown while the server holds Koerper.wasm back.

- EarlyInput: what is typed, clicked, tapped, pasted, dropped and composed
  in the first look ends as if it were done once the program is ready,
  nothing lost, reordered or handled twice, for each of a table of
  sequences, most of them after a held key; a field pressed into edits at
  once; the browser's own keys are never held; a failed start holds nothing;
- FirstLook: every control of the first look has the live window's
  rectangle and text, and so has each element inside it; on a phone too,
  where both are scaled to the screen.

    test_first_look.py --site build/web/site --artifacts DIR
                       [--engine chromium|firefox|webkit] [EarlyInput|FirstLook]
"""

import argparse
import os
import sys
import unittest

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import web_driver  # noqa: E402  (first: it puts tests/e2e on the path)
import engines  # noqa: E402
import harness  # noqa: E402
import table  # noqa: E402
from engines.server import Server  # noqa: E402

SITE = ARTIFACTS = ENGINE = None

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

# Each control's rectangle from the window's corner and its text, and the
# same of each element inside it.
LOOK = """
var form = document.getElementById('Form1');
var corner = form.getBoundingClientRect();
function place(e) {
  var r = e.getBoundingClientRect();
  return [r.left - corner.left, r.top - corner.top, r.width, r.height];
}
var look = {Form1: place(form)};
Array.from(form.children, function (control) {
  look[control.id] = {rect: place(control),
                      text: control.tagName === 'INPUT' ? control.value : control.textContent,
                      inside: Array.from(control.querySelectorAll('*'), function (e) {
                        return [e.tagName, place(e), e.textContent];
                      })};
});
return look;
"""

SHOWN = ("var f = document.getElementById('Form1');"
         " return !!f && !f.hidden && !!document.activeElement"
         " && document.activeElement.id === 'BitBtnPyramide'")


def tab(count=1):
    return [("press", "Tab")] * count


def with_key(modifier, key):
    return [("down", modifier), ("press", key), ("up", modifier)]


def altgr(key):
    return [("down", "ctrl"), ("down", "alt"), ("press", key), ("up", "alt"), ("up", "ctrl")]


# Short sequences of input, each made once in the first look and once
# after ready.
SEQUENCES = {
    # Tab through the buttons into the first field, type and correct, a
    # click on Zylinder, an accelerator, typing into the field the command
    # focused, and a click into a field.
    "tabs, clicks and accelerators first": [
        *tab(3), ("text", "12"), *tab(), ("text", "5"), ("press", "BackSpace"), ("text", "7"),
        ("click", "BitBtnZylinder", 1), ("text", "3"), *with_key("alt", "k"), ("text", "4"),
        *tab(), ("text", "9"), ("click", "Eingabe2", 1), ("text", "x"),
        *with_key("shift", "Tab"), ("press", "BackSpace"), ("text", "8"), *with_key("alt", "w")],
    # Pressed into a field first: the browser edits it itself, Shift+arrows
    # selecting, until the accelerator: 1,5E1 to 1,57 to 2,57.
    "a field's own editing first": [
        ("click", "Eingabe1", 1), *with_key("ctrl", "a"), ("text", "1,5E1"),
        *with_key("shift", "Left"), *with_key("shift", "Left"), ("text", "7"),
        ("press", "Home"), *with_key("shift", "Right"), ("text", "2"), *with_key("alt", "w")],
    # After the held Tab, the typing waits its turn; Shift+Tab comes back
    # into the field, selecting it.
    "a field, then Tab and typing": [
        ("click", "Eingabe1", 1), *with_key("ctrl", "a"), ("text", "2"), *tab(), ("text", "4"),
        *with_key("shift", "Tab"), ("text", "6"), *with_key("alt", "w")],
    # After held Tabs, Shift+arrows extend the selection: 1,5E1 to 1,57 to
    # 2,57 (collapsed, they would give 12,57E1).
    "Shift+arrows after a held Tab": [
        *tab(3), ("text", "1,5E1"), *with_key("shift", "Left"), *with_key("shift", "Left"),
        ("text", "7"), ("press", "Home"), *with_key("shift", "Right"), ("text", "2"),
        *with_key("alt", "w")],
    # Words as the engine has them (punctuation ends one in Gecko), selected
    # and deleted; a cut.
    "word moves and deletions after a held Tab": [
        *tab(3), ("text", "1,5E1"), ("down", "ctrl"), ("down", "shift"), ("press", "Left"),
        ("up", "shift"), ("up", "ctrl"), ("text", "2"), *with_key("ctrl", "BackSpace"),
        ("text", "4"), ("press", "Home"), *with_key("ctrl", "Delete"), ("text", "7"),
        *with_key("shift", "Home"), *with_key("ctrl", "x"), ("text", "9"),
        *with_key("alt", "w")],
    # Typing is one undo step.
    "Ctrl+Z after a held Tab": [
        *tab(3), ("text", "12"), *with_key("ctrl", "z"), ("text", "5"), *with_key("alt", "w")],
    # Ctrl+Alt with a character, as AltGr on a German keyboard, typed on a
    # button and in a field: it types what the browser types for it (no
    # engine's driver here makes it type).
    "AltGr after a held Tab": [
        *tab(3), ("text", "12"), *altgr("@"), ("press", "BackSpace"), ("text", "5"),
        *with_key("alt", "w")],
    "AltGr in a field after a held Tab": [
        ("click", "Eingabe1", 1), *with_key("ctrl", "a"), ("text", "12"), *tab(),
        *with_key("shift", "Tab"), ("text", "3"), *altgr("@"), ("press", "BackSpace"),
        ("text", "5"), *with_key("alt", "w")],
}

# What a sequence needs of the engine, as its cannot() names it.
NEEDS = {"Ctrl+Z after a held Tab": "undo key"}

# A drop of text onto a field where WebDriver cannot drag text: the event as
# the browser sends it, and where nothing cancels it, the browser's part,
# the text inserted at the field's end (where it is dropped: right of its
# text).
DROP = """
var field = document.getElementById(arguments[0]);
var r = field.getBoundingClientRect();
var data = new DataTransfer();
data.setData('text/plain', arguments[1]);
var drop = new DragEvent('drop', {dataTransfer: data, bubbles: true, cancelable: true,
                                  clientX: r.right - 3, clientY: r.top + r.height / 2});
if (field.dispatchEvent(drop)) {
  field.focus();
  field.setSelectionRange(field.value.length, field.value.length);
  document.execCommand('insertText', false, arguments[1]);
}
"""

# Whether the page's capture of a key event of the window prevents it.
PREVENTED = ("return arguments[0].map(function (k) {"
             " return !window.dispatchEvent(new KeyboardEvent('keydown', {key: k[0],"
             " ctrlKey: k[1], altKey: k[2], bubbles: true, cancelable: true})); })")


class PageBeforeReady(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.engine = engines.create(ENGINE, ARTIFACTS)
        cls.addClassCleanup(cls.engine.close)
        cls.engine.open()

    def wait(self, session, code, what):
        if not harness.wait_until(lambda: session.script(code), harness.TIMEOUT):
            raise AssertionError("timed out waiting for " + what)

    def page(self, held, during, after, screen=None, ready=True):
        """The page with the module held back or not, on a touch screen
        (width, height, ratio) if given: during(session) once the first look
        is shown (or the program ready), after(session) once the program is
        ready (unless ready is false: then the module is never let go);
        both readings."""
        server = Server(SITE)
        if held:
            server.hold("Koerper.wasm")
        session = None
        try:
            url = server.start()
            session = self.engine.session("de_DE.UTF-8")
            if screen:
                session.device(*screen)
            session.get(url)
            if held:
                self.wait(session, SHOWN, "the window's first look")
            else:
                web_driver.wait_for_page(session)
            early = during(session)
            if held and ready:
                self.assertIsNone(session.script(web_driver.STATE),
                                  "the module was ready before the first look was read")
                server.release()
                web_driver.wait_for_page(session)
            return early, after(session)
        finally:
            if session:
                session.quit()
            server.stop()


class EarlyInput(PageBeforeReady):
    def test_input_before_ready_ends_as_after(self):
        def state(session):
            return session.script(STATE)
        cannot = self.engine.cannot()
        sequences = {name: lambda session, steps=steps: session.perform(steps)
                     for name, steps in SEQUENCES.items() if NEEDS.get(name) not in cannot}
        for name in SEQUENCES.keys() - sequences.keys():
            self.skipped(name, NEEDS[name])
        if "keyboard text" not in self.engine.cannot():
            # An on-screen keyboard's text into a field pressed first, then
            # a button's accelerator.
            def composed(session):
                session.perform([("click", "Eingabe1", 1), *with_key("ctrl", "a")])
                session.keyboard_text("2,5")
                session.perform(with_key("alt", "w"))
            sequences["an on-screen keyboard's text"] = composed

            # It lands in the field as it is before the held Tabs, which is
            # put back: the text goes where they go, replacing the selection
            # Shift+Tab makes (24 if it stayed).
            def composed_after_tab(session):
                session.perform([("click", "Eingabe1", 1), *with_key("ctrl", "a"),
                                 ("text", "2"), *tab(), *with_key("shift", "Tab")])
                session.keyboard_text("4")
                session.perform(with_key("alt", "w"))
            sequences["an on-screen keyboard's text after a held Tab"] = composed_after_tab
        else:
            self.skipped("an on-screen keyboard's text", "keyboard text")
        if "paste" not in self.engine.cannot():
            def pasted(session):
                session.paste(session.script("return location.origin"), "2,5")
                session.perform([*tab(3), *with_key("ctrl", "v"), *with_key("alt", "w")])
            sequences["Ctrl+V after a held Tab"] = pasted
        else:
            self.skipped("Ctrl+V after a held Tab", "paste")

        def dropped(session):
            session.perform([*tab(3), ("text", "2")])
            session.script(DROP, "Eingabe3", "3")
            session.perform(with_key("alt", "z"))
        sequences["a drop after a held Tab"] = dropped
        if "tap" not in self.engine.cannot():
            # The caret where tapped, inside the field's text, not at its end.
            def tapped(session):
                session.perform([("click", "Eingabe1", 1), *with_key("ctrl", "a"),
                                 ("text", "123456789012"), *tab()])
                session.tap("Eingabe1")
                session.perform([("text", ","), *with_key("alt", "w")])
            sequences["a tap into a field after a held Tab"] = tapped
        else:
            self.skipped("a tap into a field after a held Tab", "tap")
        for name, sequence in sequences.items():
            with self.subTest(name):
                _, after = self.page(False, sequence, state)
                _, early = self.page(True, sequence, state)
                # The sequence did something: a result computed.
                self.assertNotEqual(after["AusgabeFlaeche"], "")
                self.assertEqual(early, after)

    def skipped(self, name, ability):
        with self.subTest(name):
            self.skipTest(self.engine.cannot()[ability])

    def test_a_start_that_fails_holds_nothing_more(self):
        def during(session):
            session.perform(tab())
            # What the page calls when its module does not compile or aborts.
            session.script("Koerper.startupFailure()")
            self.wait(session, "return document.documentElement.dataset.koerper === 'failed'",
                      "the failed start")
            return session.script(PREVENTED, [["Tab", False, False], ["w", False, True]])
        prevented, _ = self.page(True, during, lambda session: None, ready=False)
        self.assertEqual(prevented, [False, False])

    def test_a_field_pressed_into_edits_at_once_and_the_browsers_keys_pass(self):
        def during(session):
            session.perform([("click", "Eingabe3", 1)])
            session.perform([("text", "12")])
            typed = session.script("return document.getElementById('Eingabe3').value")
            # F5, Ctrl+R and Ctrl+L are the browser's; Tab and Alt+W the program's.
            keys = [["F5", False, False], ["r", True, False], ["l", True, False],
                    ["Tab", False, False], ["w", False, True]]
            return typed, session.script(PREVENTED, keys)
        (typed, prevented), _ = self.page(True, during, lambda session: None)
        self.assertEqual(typed, "12")
        self.assertEqual(prevented, [False, False, False, True, True])


class FirstLook(PageBeforeReady):
    def test_every_control_has_the_live_windows_place_and_text(self):
        def look(session):
            return session.script(LOOK)

        def shot(session):
            session.screenshot(os.path.join(ARTIFACTS, "first-look-%s.png" % ENGINE))
            return look(session)
        first, live = self.page(True, shot, look)
        self.assertEqual(len(first), 21, first)
        self.maxDiff = None
        self.assertEqual(first, live)

    def test_on_a_phone_the_first_look_is_scaled_as_the_live_window(self):
        if "device" in self.engine.cannot():
            self.skipTest(self.engine.cannot()["device"])
        self.maxDiff = None
        for device in ("phone", "phone, landscape"):
            width, height, ratio = table.DEVICES[device]
            scale = table.fitted_scale(width, height)
            first, live = self.page(True, lambda session: session.script(LOOK),
                                    lambda session: session.script(LOOK), (width, height, ratio))
            self.assertAlmostEqual(first["Form1"][2], table.EXTENT[0] * scale, delta=1, msg=device)
            self.assertEqual(first, live, device)


def main():
    global SITE, ARTIFACTS, ENGINE
    parser = argparse.ArgumentParser()
    parser.add_argument("--site", required=True)
    parser.add_argument("--artifacts", required=True)
    parser.add_argument("--engine", choices=engines.ENGINES, default="chromium")
    args, rest = parser.parse_known_args()
    SITE, ARTIFACTS, ENGINE = args.site, args.artifacts, args.engine
    os.makedirs(ARTIFACTS, exist_ok=True)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
