#!/usr/bin/env python3
"""Long error messages in the system's box under Wine: shown whole where the
screen holds them, their over-long runs of digits broken for the box (the
shown text carries blanks there, where the box breaks the line, which the
message has not); start … end only beyond that; and Ctrl+C in the box puts the whole message on the clipboard,
in the system box's own form, whatever is shown. The texts reach the field
through the X clipboard (64 KiB is the most that crosses Wine's bridge).

Usage: test_long_messages.py --exe KOERPER.EXE --reader READER.EXE
                             [--prefix-template DIR]
"""

import argparse
import os
import subprocess
import sys
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from wine_harness import SCREEN, WineSession, wait_until  # noqa: E402

OPTIONS = argparse.Namespace(exe=None, reader=None, prefix_template=None)

TIMEOUT = 60.0
NOT_A_NUMBER = "'%s' ist kein gültiger Gleitkommawert."
RULE = "---------------------------\n"
EINGABE1 = 13
ELLIPSIS = " … "


def rejected(length):
    """A field text of one long run of digits whose message is `length` long."""
    digits = length - len(NOT_A_NUMBER % "x")
    return "1" * (digits // 2) + "x" + "2" * (digits - digits // 2)


class LongMessageTest(unittest.TestCase):
    CASES = [
        # message length, shown whole
        (600, True),
        (5000, True),
        (5000, True),
        (64 * 1024 + len(NOT_A_NUMBER % ""), False),
    ]


    def clipboard_env(self):
        return dict(self.session.env, LANG="C.UTF-8", LC_ALL="C.UTF-8")

    def paste(self, program, form, text):
        holder = self.session.hold_clipboard(text)
        try:
            def click():
                x, y, w, h = program.child(form, id=EINGABE1)["rect"]
                self.session.click(x + w // 2, y + h // 2)

            def field():
                return program.child(program.window(form["hwnd"]), id=EINGABE1)["text"]
            self.session.paste_into(click, field, text)
        finally:
            holder.kill()
            holder.wait()

    def copied(self):
        result = subprocess.run(["xclip", "-o", "-selection", "clipboard"],
                                env=self.clipboard_env(), capture_output=True, timeout=TIMEOUT)
        return result.stdout.decode(errors="replace")

    def test_shown_and_copied(self):
        # One session for all: each paste waits until Wine serves the new
        # text, not what the program copied before.
        self.session = WineSession(OPTIONS.reader, OPTIONS.prefix_template)
        self.addCleanup(self.session.stop)
        self.session.start()
        for length, whole in self.CASES:
            with self.subTest(length=length):
                program = self.session.launch(OPTIONS.exe)
                self.addCleanup(program.stop)
                form = program.wait_window(caption="Form1", cls="TForm1")
                text = rejected(length)
                message = NOT_A_NUMBER % text
                self.assertEqual(len(message), length)
                self.paste(program, form, text)
                self.session.key("alt+w")
                box = program.wait_box(timeout=TIMEOUT)
                shown = box["text"]
                self.assertGreater(shown.count(" "), message.count(" "), "no run broken")
                if whole:
                    # Only blanks added.
                    self.assertEqual(shown.replace(" ", ""), message.replace(" ", ""))
                else:
                    start, _, end = shown.partition(ELLIPSIS)
                    self.assertTrue(start and end, shown[:80])
                    self.assertTrue(message.replace(" ", "").startswith(start.replace(" ", "")))
                    self.assertTrue(message.replace(" ", "").endswith(end.replace(" ", "")))
                    self.assertLess(len(shown), len(message))
                # Within two thirds of the screen, as the box measures itself.
                text_height = max(c["client_rect"][3] for c in program.window(box["hwnd"])
                                  ["children"] if c["class"].lower() == "static")
                self.assertLess(text_height, SCREEN[1] * 0.7)
                x, y, w, h = box["rect"]
                self.assertTrue(0 <= x and x + w <= SCREEN[0] and 0 <= y and
                                y + h <= SCREEN[1], box["rect"])
                # Ctrl+C with the pointer on the box, as a user copies it.
                self.session.move(x + w // 2, y + h // 2)
                self.session.key("ctrl+c")
                expected = RULE + "Koerper\n" + RULE + message + "\n" + RULE + "OK\n" + RULE
                self.assertTrue(wait_until(lambda: self.copied() == expected, TIMEOUT),
                                "copied %r" % self.copied()[:200])
                self.session.key("Return")
                self.assertTrue(program.wait_no_box(TIMEOUT))
                program.stop()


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
