#!/usr/bin/env python3
"""Koerper.exe as a screen reader hears it under Wine: every control of Form1
read through Active Accessibility from the test reader in the same prefix
(AccessibleObjectFromWindow, get_accName/Role/Description/Value/
KeyboardShortcut), each window asked directly and as the focus moves to it;
after a command, the new names, the results' values and the sentence told
on the focused field, and the change announcements a WinEvent hook hears
with what each announced object says at that moment.

Usage: test_accessibility.py --exe KOERPER.EXE --reader READER.EXE
                             [--prefix-template DIR]
"""

import argparse
import os
import sys
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from wine_harness import WineSession, wait_until  # noqa: E402

OPTIONS = argparse.Namespace(exe=None, reader=None, prefix_template=None)

TIMEOUT = 15.0
OBJID_CLIENT = -4
STATIC, TEXT, BUTTON = 0x29, 0x2A, 0x2B

# Creation order (the window ids 1 to 20): role, name, value (fields only),
# shortcut (buttons only) as a reader finds them at start.
CONTROLS = [
    ("Label1", STATIC, "", None, None),
    ("Label2", STATIC, "", None, None),
    ("Label3", STATIC, "Höhe", None, None),
    ("Label4", STATIC, "Oberfläche", None, None),
    ("Label5", STATIC, "Volumen", None, None),
    ("Label6", STATIC, "mm", None, None),
    ("Label7", STATIC, "mm", None, None),
    ("Label8", STATIC, "mm", None, None),
    ("Panel1", STATIC, "Berechnung von Oberflächen und Volumen von Körpern", None, None),
    ("BitBtnPyramide", BUTTON, "Würfel", None, "Alt+W"),
    ("BitBtnZylinder", BUTTON, "Zylinder", None, "Alt+Z"),
    ("BitBtnKegel", BUTTON, "Kegel", None, "Alt+K"),
    ("Eingabe1", TEXT, "Durchmesser/Länge", "Durchmesser/Länge", None),
    ("Eingabe3", TEXT, "Höhe", "", None),
    ("Eingabe2", TEXT, "Breite", "Breite", None),
    ("AusgabeFlaeche", TEXT, "Oberfläche", "", None),
    ("AusgabeVolumen", TEXT, "Volumen", "", None),
    ("BitBtnRechne", BUTTON, "Schließen", None, "Alt+S"),
    ("PanelEingabe", STATIC, "Bitte Werte eingeben!", None, None),
    # Alt+W presses "Würfel", made before it: no key reaches "Wiederholen".
    ("BitBtnNeu", BUTTON, "Wiederholen", None, None),
]
# What the result fields say of themselves; nothing else has a description.
DESCRIBED = {"AusgabeFlaeche": "zeigt ein Ergebnis", "AusgabeVolumen": "zeigt ein Ergebnis"}
ID = {row[0]: number for number, row in enumerate(CONTROLS, 1)}


class ScreenReaderTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.session = WineSession(OPTIONS.reader, OPTIONS.prefix_template)
        cls.addClassCleanup(cls.session.stop)
        cls.session.start()

    def setUp(self):
        self.program = self.session.launch(OPTIONS.exe)
        self.addCleanup(self.program.stop)
        self.form = self.program.wait_window(caption="Form1", cls="TForm1")
        self.windows = {child["id"]: child["hwnd"] for child in self.form["children"]}

    def ask(self, command):
        return self.session.reader.ask(command)

    def read(self, name):
        return self.ask("acc %d" % self.windows[ID[name]])

    def assertHeard(self, heard, name, role, text, value, shortcut, description=None):
        with self.subTest(name):
            self.assertEqual((heard["role"], heard["name"]), (role, text), heard)
            if role == TEXT:
                self.assertEqual(heard["value"], value, heard)
            if role == BUTTON:
                self.assertEqual(heard["shortcut"], shortcut, heard)
                self.assertEqual(heard["action"], "Drücken", heard)
            else:
                self.assertFalse(heard["shortcut"], heard)
            self.assertEqual(heard["description"] or None, description or DESCRIBED.get(name),
                             heard)

    def test_every_control_by_name_role_value_and_shortcut(self):
        for row in CONTROLS:
            heard = self.read(row[0])
            self.assertEqual(heard["hwnd"], self.windows[ID[row[0]]])
            self.assertHeard(heard, *row)
        # The role texts a German reader speaks.
        self.assertEqual(self.read("BitBtnNeu")["role_text"], "Schaltfläche")
        self.assertEqual(self.read("PanelEingabe")["role_text"], "Statischer Text")

    def test_focus_followed_as_a_reader_follows_it(self):
        # A reader hears where the focus went and asks that object: Tab
        # round the window once reaches every tab stop.
        self.assertTrue(self.ask("watch")["ok"], "no WinEvent hook")
        self.program.point_into(self.form)
        by_window = {hwnd: CONTROLS[number - 1] for number, hwnd in self.windows.items()}
        reached = []
        for _ in range(10):
            self.ask("events")
            self.session.key("Tab")

            def focused():
                return [e["hwnd"] for e in self.ask("events")["events"]
                        if e["event"] == "focus" and e["object"] == OBJID_CLIENT]
            seen = wait_until(focused, TIMEOUT)
            self.assertEqual(len(seen or []), 1, seen)
            row = by_window[seen[0]]
            self.assertHeard(self.ask("acc %d" % seen[0]), *row)
            reached.append(row[0])
        self.assertEqual(sorted(reached), sorted(r[0] for r in CONTROLS if r[1] != STATIC))

    def test_changes_are_heard_after_a_command(self):
        self.assertTrue(self.ask("watch")["ok"], "no WinEvent hook")
        self.ask("events")
        # Typed into the fields as a user does, then Alt+Z.
        self.program.point_into(self.form)
        for name, text in (("Eingabe1", "10"), ("Eingabe3", "10")):
            x, y, w, h = self.program.child(self.form, id=ID[name])["rect"]
            self.session.click(x + w // 2, y + h // 2)
            self.session.key("End", "shift+Home", "BackSpace")
            self.session.type(text)
            self.assertTrue(wait_until(lambda: self.read(name)["value"] == text, TIMEOUT))
        self.session.key("alt+z")
        self.assertTrue(wait_until(
            lambda: self.read("AusgabeVolumen")["value"] == "785,4", TIMEOUT))
        self.assertHeard(self.read("PanelEingabe"), "PanelEingabe", STATIC,
                         "Werte zur Berechnung eines Zylinders!", None, None)
        self.assertHeard(self.read("AusgabeFlaeche"), "AusgabeFlaeche", TEXT, "Oberfläche",
                         "471,2", None)
        self.assertHeard(self.read("Label1"), "Label1", STATIC, "Durchmesser", None, None)
        # The fields named by their labels as they stand now; the one the
        # command left the focus in describes what the command has shown
        # until the focus leaves it.
        said = "Werte zur Berechnung eines Zylinders! Oberfläche 471,2. Volumen 785,4."
        _, child = self.program.focus()
        self.assertEqual(child["id"], ID["Eingabe1"])
        focused = child["hwnd"]
        self.assertHeard(self.read("Eingabe1"), "Eingabe1", TEXT, "Durchmesser", "10", None, said)
        self.assertHeard(self.read("Eingabe2"), "Eingabe2", TEXT, "nicht benötigt", "0", None)

        # Each announcement with what its object said when the hook asked
        # it, as a reader speaks it.
        def heard():
            events = self.ask("events")["events"]
            for e in events:
                if e["object"] == OBJID_CLIENT and e["heard"]:
                    said = e["heard"][e["event"]] if e["event"] in ("value", "description") \
                        else e["heard"]["name"]
                    heard.all.append((e["event"], e["hwnd"], said))
            return all(want in heard.all for want in wanted)
        heard.all = []
        wanted = [("name", self.windows[ID["PanelEingabe"]],
                   "Werte zur Berechnung eines Zylinders!"),
                  ("name", self.windows[ID["Label1"]], "Durchmesser"),
                  ("name", self.windows[ID["Eingabe1"]], "Durchmesser"),
                  ("name", self.windows[ID["Eingabe2"]], "nicht benötigt"),
                  ("value", self.windows[ID["AusgabeFlaeche"]], "471,2"),
                  ("value", self.windows[ID["AusgabeVolumen"]], "785,4"),
                  # The whole of it, once, on the object that has the focus.
                  ("description", focused, said)]
        self.assertTrue(wait_until(heard, TIMEOUT), "heard only %s" % heard.all)
        self.assertEqual([e for e in heard.all if e[0] == "description"],
                         [("description", focused, said)])
        # Each renamed once, not once for its text and again for its facts.
        self.assertEqual(sum(1 for e in heard.all
                             if e[:2] == ("name", self.windows[ID["PanelEingabe"]])), 1)
        self.session.key("Tab")
        self.assertTrue(wait_until(lambda: (self.program.focus()[1] or {}).get("id") == ID["Eingabe3"],
                                   TIMEOUT))
        self.assertHeard(self.read("Eingabe1"), "Eingabe1", TEXT, "Durchmesser", "10", None)


def main():
    parser = argparse.ArgumentParser()
    for name in ("--exe", "--reader"):
        parser.add_argument(name, required=True)
    parser.add_argument("--prefix-template")
    options, rest = parser.parse_known_args()
    for key, value in vars(options).items():
        setattr(OPTIONS, key, os.path.abspath(value) if value else value)
    unittest.main(argv=[sys.argv[0], "-v"] + rest)


if __name__ == "__main__":
    main()
