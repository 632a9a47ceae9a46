#!/usr/bin/env python3
"""The Wine harness against its probe program: the window found and read
back, real keys and clicks reaching it, its message box, the show request,
the taskbar, the settings announcement, and its ends with their exit codes.

Usage: test_harness.py --exe PROBE.EXE --reader READER.EXE
                       [--prefix-template DIR] [--artifacts DIR]
"""

import argparse
import os
import sys
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from wine_harness import SW_SHOWMAXIMIZED, HarnessError, WineSession, wait_until  # noqa: E402

OPTIONS = argparse.Namespace(exe=None, reader=None, prefix_template=None, artifacts=None)


class HarnessTest(unittest.TestCase):
    """One session for the group, one program per case."""

    @classmethod
    def setUpClass(cls):
        cls.session = WineSession(OPTIONS.reader, OPTIONS.prefix_template)
        cls.addClassCleanup(cls.session.stop)
        cls.session.start()
        print("prefix ready in %.2f s, reader answering after %.2f s"
              % (cls.session.figures["prefix_s"], cls.session.figures["reader_start_s"]),
              file=sys.stderr)

    def setUp(self):
        self.start()

    def start(self, show=None):
        self.program = self.session.launch(OPTIONS.exe, show=show)
        self.addCleanup(self.program.stop)
        self.form = self.program.wait_window(caption="Form1", cls="TForm1")
        print("%s: Form1 shown %.3f s after launch" % (self.id(), self.program.startup_s),
              file=sys.stderr)
        self.program.point_into(self.form)

    def tearDown(self):
        # What the screen showed at the end of each case, for a failure report.
        if OPTIONS.artifacts:
            os.makedirs(OPTIONS.artifacts, exist_ok=True)
            name = self.id().rsplit(".", 1)[-1]
            self.session.screenshot(os.path.join(OPTIONS.artifacts, name + ".png"))

    def field(self):
        return self.program.child(self.program.window(self.form["hwnd"]), cls="Edit")

    def test_window_read_back(self):
        self.assertEqual([444, 225], self.form["rect"][:2])
        self.assertTrue(self.form["enabled"])
        edit = self.program.child(self.form, cls="Edit")
        self.assertEqual("12,5", edit["text"])
        self.assertEqual([16, 16, 153, 28], edit["client_rect"])
        button = self.program.child(self.form, cls="Button")
        self.assertEqual("&Fehler", button["text"])
        window, focused = self.program.focus()
        self.assertEqual(self.form["hwnd"], window["hwnd"])
        self.assertEqual(edit["hwnd"], focused["hwnd"])

    def test_typed_text_arrives(self):
        # Wine's edit control has no Ctrl+A.
        self.session.key("End", "shift+Home")
        self.session.type("Länge 1,5")
        wait_until(lambda: self.field()["text"] == "Länge 1,5", 5)
        self.assertEqual("Länge 1,5", self.field()["text"])

    def paste(self, text, **timeout):
        """Pastes text into the field once, as the harness does; how many
        times it clicked into the field."""
        clicks = []

        def click():
            clicks.append(1)
            x, y, w, h = self.program.child(self.form, cls="Edit")["rect"]
            self.session.click(x + w // 2, y + h // 2)
        holder = self.session.hold_clipboard(text)
        try:
            self.session.paste_into(click, lambda: self.field()["text"], text, **timeout)
        finally:
            holder.kill()
            holder.wait()
            self.assertEqual(1, len(clicks))

    def test_a_paste_arrives_at_once_or_fails_with_what_arrived(self):
        self.paste("Länge 7,25")
        self.assertEqual("Länge 7,25", self.field()["text"])
        # The field takes fewer characters than that: a paste that does
        # not arrive whole is not made again; it fails, saying what arrived
        # (after a shorter wait than a paste that may arrive is given).
        with self.assertRaisesRegex(HarnessError, "of 40000 characters, the same up to"):
            self.paste("7" * 40000, timeout=15)

    def test_message_box_blocks_the_window_until_closed(self):
        button = self.program.child(self.form, cls="Button")
        self.program.click_child(button)
        box = self.program.wait_box()
        self.assertEqual("Koerper", box["caption"])
        self.assertEqual("Platzhalter", box["text"])
        self.assertEqual(["OK"], box["buttons"])
        self.assertTrue(box["icon"], "stop icon")
        self.assertEqual(self.form["hwnd"], box["owner"])
        self.assertFalse(self.program.window(self.form["hwnd"])["enabled"])
        window, _ = self.program.focus()
        self.assertEqual(box["hwnd"], window["hwnd"])

        self.session.key("Return")
        self.assertTrue(self.program.wait_no_box())
        self.assertTrue(self.program.window(self.form["hwnd"])["enabled"])
        # The probe keeps no focus of its own: the window itself has it.
        window, _ = self.program.focus()
        self.assertEqual(self.form["hwnd"], window["hwnd"])

    def test_keyboard_reaches_the_button(self):
        self.session.key("Tab", "space")
        box = self.program.wait_box()
        self.assertEqual("Platzhalter", box["text"])
        self.session.key("space")
        self.assertTrue(self.program.wait_no_box())

    def test_alt_f4_ends_with_code_zero(self):
        self.session.key("alt+F4")
        self.assertEqual(0, self.program.wait_exit())

    def test_close_message_ends_with_code_zero(self):
        self.assertTrue(self.session.close_window(self.form["hwnd"]))
        self.assertEqual(0, self.program.wait_exit())

    def test_show_request_reaches_the_program(self):
        self.assertFalse(self.form["zoomed"])
        self.start(show=SW_SHOWMAXIMIZED)
        self.assertTrue(self.form["zoomed"])
        self.assertEqual(self.program.pid, self.form["pid"])
        self.assertTrue(self.session.close_window(self.form["hwnd"]))
        self.assertEqual(0, self.program.wait_exit())

    def test_taskbar_entry_restores_the_minimised_window(self):
        entries = wait_until(self.session.taskbar_entries, 5)
        self.assertEqual(1, len(entries), "one taskbar entry")
        WM_SYSCOMMAND, SC_MINIMIZE = 0x0112, 0xF020
        self.session.post(self.form["hwnd"], WM_SYSCOMMAND, SC_MINIMIZE)
        self.assertTrue(wait_until(lambda: self.program.window(self.form["hwnd"])["iconic"], 5))
        x, y, w, h = self.session.taskbar_entries()[0]["rect"]
        self.session.click(x + w // 2, y + h // 2)
        self.assertTrue(wait_until(
            lambda: not self.program.window(self.form["hwnd"])["iconic"], 5))
        self.assertEqual([444, 225], self.program.window(self.form["hwnd"])["rect"][:2])

    def test_decimal_symbol_follows_the_locale_and_the_settings(self):
        self.assertEqual(",", self.session.decimal_of_new_process())
        self.assertEqual(".", self.session.decimal_of_new_process(lang="C.UTF-8"))
        self.assertTrue(self.session.set_decimal("."))
        self.addCleanup(self.session.set_decimal, ",")
        self.assertEqual(".", self.session.decimal_of_new_process())
        # The running program took the announcement without harm.
        self.assertTrue(self.program.running())


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--reader", required=True)
    parser.add_argument("--prefix-template")
    parser.add_argument("--artifacts")
    args, rest = parser.parse_known_args()
    OPTIONS.__dict__.update(vars(args))
    unittest.main(argv=[sys.argv[0], "-v", *rest])


if __name__ == "__main__":
    main()
