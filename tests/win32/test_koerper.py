#!/usr/bin/env python3
"""End-to-end tests of the Windows program under Wine: Koerper.exe in an X
server and a Wine prefix of its own, driven by real X key and mouse events,
its windows read back by the test reader as the system holds them.

Usage: test_koerper.py --exe KOERPER.EXE --reader READER.EXE --sender SENDER.EXE
                       --startup-failure EXE [--prefix-template DIR]
                       [--artifacts DIR] [GROUP ...]
"""

import argparse
import contextlib
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import time
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from wine_harness import HarnessError, WineSession, wait_until  # noqa: E402

OPTIONS = argparse.Namespace(exe=None, reader=None, sender=None, startup_failure=None,
                             prefix_template=None, artifacts=None)

GERMAN = "de_DE.UTF-8"
TIMEOUT = 15.0
SETTLE = 0.5
NOT_A_NUMBER = "'%s' ist kein gültiger Gleitkommawert."
OVERFLOW = "Gleitkommaüberlauf."
WINDOW = [444, 225, 964, 656]
WS_VISIBLE, WS_HSCROLL, WS_VSCROLL = 0x10000000, 0x00100000, 0x00200000
WS_EX_TOOLWINDOW = 0x80
WM_SYSCOMMAND, WM_HSCROLL, SB_LINEDOWN = 0x0112, 0x0114, 1
SC_MINIMIZE, SC_CLOSE = 0xF020, 0xF060
SW_SHOWMAXIMIZED, SW_SHOWMINNOACTIVE = 3, 7

# The controls in creation order; the window numbers them so from 1.
CONTROLS = ["Label1", "Label2", "Label3", "Label4", "Label5", "Label6", "Label7", "Label8",
            "Panel1", "Wuerfel", "Zylinder", "Kegel", "Eingabe1", "Eingabe3", "Eingabe2",
            "AusgabeFlaeche", "AusgabeVolumen", "Schliessen", "PanelEingabe", "Wiederholen"]
ID = {name: number for number, name in enumerate(CONTROLS, 1)}

# Class, client-area geometry and text at start. The labels have the size of
# their captions in "MS Sans Serif" 12 pt; the empty ones are one space wide.
START = {
    "Label1": ("Static", [96, 212, 4, 20], ""),
    "Label2": ("Static", [456, 212, 4, 20], ""),
    "Label3": ("Static", [104, 268, 39, 20], "Höhe"),
    "Label4": ("Static", [112, 428, 78, 20], "Oberfläche"),
    "Label5": ("Static", [432, 428, 63, 20], "Volumen"),
    "Label6": ("Static", [368, 212, 26, 20], "mm"),
    "Label7": ("Static", [720, 212, 26, 20], "mm"),
    "Label8": ("Static", [344, 268, 26, 20], "mm"),
    "Panel1": ("TPanel", [200, 48, 633, 81],
               "Berechnung von Oberflächen und Volumen von Körpern"),
    "Wuerfel": ("Button", [376, 328, 113, 41], "&Würfel"),
    "Zylinder": ("Button", [104, 328, 113, 41], "&Zylinder"),
    "Kegel": ("Button", [240, 328, 113, 41], "&Kegel"),
    "Eingabe1": ("Edit", [208, 208, 153, 28], "Durchmesser/Länge"),
    "Eingabe3": ("Edit", [208, 264, 121, 28], ""),
    "Eingabe2": ("Edit", [584, 208, 121, 28], "Breite"),
    "AusgabeFlaeche": ("Edit", [232, 424, 121, 28], ""),
    "AusgabeVolumen": ("Edit", [552, 424, 121, 28], ""),
    "Schliessen": ("Button", [624, 512, 169, 33], "&Schließen"),
    "PanelEingabe": ("TPanel", [104, 160, 569, 33], "Bitte Werte eingeben!"),
    "Wiederholen": ("Button", [696, 328, 113, 41], "&Wiederholen"),
}


class App:
    """One running Koerper.exe: its main window, taskbar entry and keys."""

    def __init__(self, session, program):
        self.session = session
        self.program = program
        self.form = program.wait_window(caption="Form1", cls="TForm1")
        self.hwnd = self.form["hwnd"]

    def window(self):
        window = self.program.window(self.hwnd)
        if window is None:
            raise HarnessError("Form1 is gone")
        return window

    def application_window(self):
        owner = self.form["owner"]
        return self.program.window(owner)

    def control(self, name, window=None):
        return self.program.child(window or self.window(), id=ID[name])

    def read(self, *names):
        window = self.window()
        return {name: self.control(name, window)["text"] for name in names}

    def wait_fields(self, expected, timeout=TIMEOUT):
        wait_until(lambda: self.read(*expected) == expected, timeout)
        return self.read(*expected)

    def focused(self):
        window, child = self.program.focus()
        if not window or window["hwnd"] != self.hwnd:
            return None
        return CONTROLS[child["id"] - 1] if child and 0 < child["id"] <= len(CONTROLS) else "Form1"

    def wait_focus(self, name, timeout=TIMEOUT):
        return wait_until(lambda: self.focused() == name and name, timeout) or self.focused()

    def key(self, *keys):
        self.session.key(*keys)

    def type(self, text):
        self.session.type(text)

    def click(self, name, repeat=1):
        x, y, w, h = self.control(name)["rect"]
        for _ in range(repeat):
            self.session.click(x + w // 2, y + h // 2)

    def fill(self, **texts):
        """Each field by a click, its text selected by the keys and replaced."""
        for name, text in texts.items():
            self.click(name)
            self.wait_focus(name)
            # Wine's edit control has no Ctrl+A.
            self.key("End", "shift+Home", "BackSpace")
            if text:
                self.type(text)
            wait_until(lambda: self.read(name)[name] == text, TIMEOUT)

    def boxes(self):
        return self.program.boxes()

    def resize(self, width, height):
        """As the user drags the frame; the sender moves the window's edge."""
        result = self.session.wine(OPTIONS.sender, "size", self.hwnd, width, height)
        if result.returncode != 0:
            raise HarnessError("sender could not resize Form1")


class KoerperTest(unittest.TestCase):
    """One X server and prefix per group, one program per case."""

    @classmethod
    def setUpClass(cls):
        cls.session = WineSession(OPTIONS.reader, OPTIONS.prefix_template)
        cls.addClassCleanup(cls.session.stop)
        cls.session.start()
        if OPTIONS.artifacts:
            os.makedirs(OPTIONS.artifacts, exist_ok=True)

    @contextlib.contextmanager
    def started(self, lang=GERMAN, label="", exe=None, show=None):
        program = self.session.launch(exe or OPTIONS.exe, lang=lang, show=show)
        try:
            app = App(self.session, program)
            program.point_into(app.form)
            yield app
        except Exception:
            self._report(program, label)
            raise
        finally:
            program.stop()
            wait_until(lambda: not program.windows(visible=False), 5)

    def _report(self, program, label):
        if not OPTIONS.artifacts:
            return
        name = self.id().rsplit(".", 1)[-1] + ("-" + _slug(label) if label else "")
        shot = os.path.join(OPTIONS.artifacts, name + ".png")
        self.session.screenshot(shot)
        print("\n--- %s %s: screenshot %s\n%s" % (self.id(), label, shot, program.output()),
              file=sys.stderr)

    # Checks -----------------------------------------------------------------

    def assertFocus(self, app, name):
        self.assertEqual(app.wait_focus(name), name, "keyboard focus")

    def assertBox(self, app, text, caption="Koerper"):
        """Exactly one error box is open, owned by the taskbar entry."""
        box = app.program.wait_box()
        self.assertEqual(box["caption"], caption)
        self.assertEqual(box["text"], text)
        self.assertEqual(box["buttons"], ["OK"])
        self.assertTrue(box["icon"], "box without icon")
        self.assertEqual(box["owner"], app.form["owner"], "box not owned by the application window")
        wait_until(lambda: len(app.boxes()) > 1, SETTLE)
        self.assertEqual(len(app.boxes()), 1, "more than one message box")
        return box

    def dismissBox(self, app):
        app.key("Return")
        self.assertTrue(app.program.wait_no_box(), "Enter did not close the message box")
        self.assertTrue(app.program.running(), "program ended with the message box")
        self.assertTrue(wait_until(lambda: app.window()["enabled"], TIMEOUT), "Form1 disabled")

    def assertFields(self, app, **expected):
        self.assertEqual(app.wait_fields(expected), expected)

    def assertEnds(self, app):
        code = app.program.wait_exit(TIMEOUT)
        self.assertIsNotNone(code, "program did not end")
        self.assertEqual(code, 0, "exit code")
        self.assertEqual(app.program.windows(visible=False), [], "windows left")


def _slug(text):
    return "".join(c if c.isalnum() else "_" for c in text)[:40]


def keyboard_to_first_field(app):
    """From the start focus (Würfel): Tab, Tab, Tab reaches Eingabe1."""
    app.key("Tab", "Tab", "Tab")
    app.wait_focus("Eingabe1")


class Lifecycle(KoerperTest):
    def test_start_geometry_controls_and_focus(self):
        with self.started() as app:
            window = app.window()
            self.assertEqual(window["rect"], WINDOW)
            self.assertEqual(window["text"], "Form1")
            self.assertFalse(window["zoomed"] or window["iconic"])
            style = int(window["style"], 16)
            self.assertFalse(style & (WS_HSCROLL | WS_VSCROLL), "scroll bars at the stored size")
            for name, (cls, rect, text) in START.items():
                with self.subTest(name):
                    control = app.control(name, window)
                    self.assertEqual(control["class"], cls)
                    self.assertEqual(control["client_rect"], rect)
                    self.assertEqual(control["text"], text)
            self.assertFocus(app, "Wuerfel")
            if OPTIONS.artifacts:
                self.session.screenshot(os.path.join(OPTIONS.artifacts, "Form1.png"))
            app.key("alt+s")
            self.assertEnds(app)

    def test_one_taskbar_entry_titled_by_the_program_file(self):
        workdir = self.session.workdir
        for file_name, title in (("Koerper.exe", "Koerper"), ("RECHNER.V2.EXE", "Rechner"),
                                 ("rechner.exe", "rechner")):
            exe = os.path.join(workdir, file_name)
            shutil.copy(OPTIONS.exe, exe)
            with self.subTest(file_name), self.started(exe=exe, label=file_name) as app:
                entry = app.application_window()
                self.assertEqual(entry["class"], "TApplication")
                self.assertEqual(entry["text"], title)
                self.assertEqual(entry["owner"], 0)
                self.assertEqual(entry["rect"][2:], [0, 0], "the entry's window has no size")
                # The taskbar shows visible, unowned windows that are no tool
                # windows: only the application window is one.
                entries = [w for w in app.program.windows()
                           if w["owner"] == 0 and not int(w["exstyle"], 16) & WS_EX_TOOLWINDOW]
                self.assertEqual([w["hwnd"] for w in entries], [entry["hwnd"]])
                # And the desktop's taskbar shows just that one (it draws the
                # entry's caption itself and holds no text to read back).
                wait_until(self.session.taskbar_entries, TIMEOUT)
                wait_until(lambda: len(self.session.taskbar_entries()) > 1, SETTLE)
                self.assertEqual(len(self.session.taskbar_entries()), 1, "taskbar entries")
                self.assertEqual(app.window()["text"], "Form1")
                app.key("Return")
                self.assertBox(app, NOT_A_NUMBER % "Durchmesser/Länge", caption=title)
                self.dismissBox(app)
                app.key("alt+F4")
                self.assertEnds(app)

    def test_every_way_of_closing_ends_with_code_0(self):
        def close_box(app):
            # The close box of the frame Wine's desktop draws, right of the caption.
            x, y, width, _ = app.window()["rect"]
            client_y = app.window()["client"][1]
            self.session.click(x + width - 12, (y + client_y) // 2)

        ways = [
            ("Alt+S", lambda app: app.key("alt+s")),
            ("Alt+S in a field", lambda app: (app.click("Eingabe3"), app.key("alt+s"))),
            ("click on Schließen", lambda app: app.click("Schliessen")),
            ("Enter on Schließen", lambda app: (app.key("shift+Tab", "shift+Tab"),
                                                app.wait_focus("Schliessen"), app.key("Return"))),
            ("Alt+F4", lambda app: app.key("alt+F4")),
            ("Alt+F4 in a field", lambda app: (app.click("Eingabe1"), app.key("alt+F4"))),
            ("S while a button has the focus", lambda app: app.key("s")),
            ("close box", close_box),
            ("window menu", lambda app: self.session.post(app.hwnd, WM_SYSCOMMAND, SC_CLOSE)),
            ("taskbar entry's close item",
             lambda app: self.session.post(app.form["owner"], WM_SYSCOMMAND, SC_CLOSE)),
        ]
        for label, close in ways:
            with self.subTest(label), self.started(label=label) as app:
                self.assertFocus(app, "Wuerfel")
                close(app)
                self.assertEnds(app)

    def test_startup_failure_box_then_exit_code_1(self):
        program = self.session.launch(OPTIONS.startup_failure)
        try:
            box = program.wait_window(cls="#32770")
            self.assertEqual(box["text"], "Anwendungsfehler")
            self.assertEqual(box["owner"], 0, "the start-up failure box has no owner")
            content = program.boxes()[0]
            name = os.path.basename(OPTIONS.startup_failure)
            match = re.fullmatch(r"Exception EConvertError in Modul (.+) bei ([0-9A-F]{8})\.\r\n"
                                 r"Hauptfenster nicht erstellt\.\r\n", content["text"] or "")
            self.assertIsNotNone(match, repr(content["text"]))
            self.assertEqual(match.group(1), name)
            # The offset lies in the module's code, not at its absolute address.
            self.assertLess(int(match.group(2), 16), image_size(OPTIONS.startup_failure))
            self.assertEqual(content["buttons"], ["OK"])
            self.assertTrue(content["icon"])
            self.assertEqual([w for w in program.windows() if w["class"] == "TForm1"], [])
            self.session.key("Return")
            self.assertEqual(program.wait_exit(TIMEOUT), 1)
        finally:
            program.stop()


def image_size(exe):
    """SizeOfImage from the PE optional header."""
    with open(exe, "rb") as f:
        data = f.read(4096)
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    return struct.unpack_from("<I", data, pe + 24 + 56)[0]


def fill_by_mouse(**texts):
    return lambda app: app.fill(**texts)


def cube_edge_by_keyboard(text):
    """Types the edge length with the keyboard only; ends with the focus on Würfel."""
    def setup(app):
        keyboard_to_first_field(app)
        app.type(text)
        app.key("shift+Tab", "shift+Tab", "shift+Tab")
        app.wait_focus("Wuerfel")
    return setup


def cone_by_keyboard(app):
    keyboard_to_first_field(app)
    app.type("10")
    app.key("Tab")
    app.wait_focus("Eingabe3")
    app.type("10")
    # Eingabe3 -> Eingabe1 -> Kegel
    app.key("shift+Tab", "shift+Tab")
    app.wait_focus("Kegel")


class Results(KoerperTest):
    CASES = [
        # label, setup, first field's text, trigger, Oberfläche, Volumen, Eingabe3 afterwards
        ("cylinder by mouse click", fill_by_mouse(Eingabe1="10", Eingabe3="10"), "10",
         lambda app: app.click("Zylinder"), "471,2", "785,4", "10"),
        ("cone by Alt+K from a field", fill_by_mouse(Eingabe1="10", Eingabe3="10"), "10",
         lambda app: app.key("alt+k"), "254,2", "261,8", "10"),
        ("cone by K on a button", cone_by_keyboard, "10",
         lambda app: app.key("k"), "254,2", "261,8", "10"),
        ("cube 2 by Enter on Würfel", cube_edge_by_keyboard("2"), "2",
         lambda app: app.key("Return"), "24,0", "8,0", "0"),
        ("cube 2200 by Space on Würfel", cube_edge_by_keyboard("2200"), "2200",
         lambda app: app.key("space"), "29040000,0", "1,0648E10", "0"),
        ("cube by Alt+W from a field", fill_by_mouse(Eingabe1="-2", Eingabe3="5"), "-2",
         lambda app: app.key("alt+w"), "24,0", "-8,0", "0"),
        ("cylinder by double click", fill_by_mouse(Eingabe1="10", Eingabe3="10"), "10",
         lambda app: app.click("Zylinder", repeat=2), "471,2", "785,4", "10"),
    ]

    def test_commands_show_results_and_select_first_field(self):
        for label, setup, first, trigger, area, volume, height in self.CASES:
            with self.subTest(label), self.started(label=label) as app:
                setup(app)
                trigger(app)
                self.assertFocus(app, "Eingabe1")
                self.assertFields(app, AusgabeFlaeche=area, AusgabeVolumen=volume,
                                  Eingabe2="0", Eingabe3=height, Eingabe1=first)
                self.assertEqual(app.boxes(), [], "unexpected message box")
                # The whole text is selected: typing replaces it.
                app.type("9")
                self.assertFields(app, Eingabe1="9")
                self.assertTrue(app.program.running())

    def test_labels_follow_their_captions(self):
        with self.started() as app:
            app.fill(Eingabe1="10", Eingabe3="10")
            app.key("alt+z")
            self.assertFields(app, AusgabeFlaeche="471,2")
            window = app.window()
            label1, label2 = app.control("Label1", window), app.control("Label2", window)
            self.assertEqual(label1["text"], "Durchmesser")
            # Grown to the right from where they stood, as high as before.
            self.assertEqual(label1["client_rect"][:2], [96, 212])
            self.assertGreater(label1["client_rect"][2], 4)
            self.assertEqual(label1["client_rect"][3], 20)
            self.assertEqual(label2["client_rect"][:2], [456, 212])
            app.click("Wiederholen")
            self.assertFields(app, Label1="", Label2="")
            self.assertEqual(app.control("Label1")["client_rect"], [96, 212, 4, 20])


class Errors(KoerperTest):
    def test_box_blocks_the_window_until_dismissed(self):
        with self.started() as app:
            app.fill(Eingabe1="10", Eingabe3="10")
            app.click("Zylinder")
            self.assertFields(app, AusgabeFlaeche="471,2")
            app.fill(Eingabe1="abc", Eingabe3="xyz")
            app.key("alt+z")
            self.assertBox(app, NOT_A_NUMBER % "abc")
            # Every window of the program but the box is disabled.
            self.assertFalse(app.window()["enabled"], "Form1 takes input under the box")
            # None of this may reach the main window while the box is open.
            app.click("Zylinder")
            app.click("Eingabe1")
            app.key("alt+z", "alt+k")
            app.type("5")
            wait_until(lambda: len(app.boxes()) > 1, SETTLE)
            self.assertEqual(len(app.boxes()), 1, "a second message box appeared")
            self.dismissBox(app)
            # The window active before is active again, its focus where it was.
            self.assertFocus(app, "Eingabe3")
            self.assertFields(app, AusgabeFlaeche="471,2", AusgabeVolumen="785,4",
                              Eingabe1="abc", Eingabe3="xyz", Eingabe2="0")
            app.fill(Eingabe1="2")
            app.key("alt+w")
            self.assertFields(app, AusgabeFlaeche="24,0", AusgabeVolumen="8,0")
            self.assertEqual(app.boxes(), [])

    def test_overflow_keeps_the_old_results(self):
        with self.started() as app:
            app.fill(Eingabe1="2")
            app.key("alt+w")
            self.assertFields(app, AusgabeFlaeche="24,0")
            app.fill(Eingabe1="1E103", Eingabe3="5", Eingabe2="7")
            app.key("alt+w")
            self.assertBox(app, OVERFLOW)
            self.dismissBox(app)
            # The cube wrote its zeros before it failed.
            self.assertFields(app, AusgabeFlaeche="24,0", AusgabeVolumen="8,0",
                              Eingabe1="1E103", Eingabe3="0", Eingabe2="0")
            app.fill(Eingabe1="3")
            app.key("alt+w")
            self.assertFields(app, AusgabeFlaeche="54,0", AusgabeVolumen="27,0")

    CASES = [
        # label, field texts, key, message
        ("only the first bad field is named", dict(Eingabe1="abc", Eingabe3="xyz"),
         "alt+z", NOT_A_NUMBER % "abc"),
        ("empty height", dict(Eingabe1="10", Eingabe3=""), "alt+k", NOT_A_NUMBER % ""),
        ("diameter beyond double", dict(Eingabe1="1E400", Eingabe3=""), "alt+z", OVERFLOW),
        ("exponent too long", dict(Eingabe1="1E5000"), "alt+w", NOT_A_NUMBER % "1E5000"),
        ("blank inside", dict(Eingabe1="1 0"), "alt+w", NOT_A_NUMBER % "1 0"),
        ("umlauts kept", dict(Eingabe1="Höhe"), "alt+w", NOT_A_NUMBER % "Höhe"),
    ]

    def test_bad_input_is_reported(self):
        for label, texts, key, message in self.CASES:
            with self.subTest(label), self.started(label=label) as app:
                app.fill(**texts)
                app.key(key)
                self.assertBox(app, message)
                self.dismissBox(app)
                self.assertEqual(app.read("Eingabe2")["Eingabe2"], "0")

    def assertShownByItsEnds(self, box, message):
        shown = box["text"]
        self.assertIn(" … ", shown)
        head, tail = shown.split(" … ", 1)
        # As much of the start as of the end, each more than a little.
        self.assertEqual(len(head), len(tail))
        self.assertGreater(len(head), 40)
        self.assertTrue(message.startswith(head))
        self.assertTrue(message.endswith(tail))
        x, y, width, height = box["rect"]
        self.assertTrue(x >= 0 and y >= 0 and x + width <= 1600 and y + height <= 1000,
                        "box beyond the screen: %s" % box["rect"])

    def test_long_texts_are_shown_whole_where_they_fit(self):
        words = " ".join("Wort%d" % (i % 10) for i in range(100))
        unbroken = "7" * 300 + "x" + "8" * 299
        with self.started() as app:
            for text, whole in ((words, True), (unbroken, False)):
                with self.subTest(whole=whole):
                    app.fill(Eingabe1=text)
                    app.key("alt+w")
                    box = app.program.wait_box()
                    if whole:
                        self.assertEqual(box["text"], NOT_A_NUMBER % text)
                    else:
                        self.assertShownByItsEnds(box, NOT_A_NUMBER % text)
                    self.dismissBox(app)
                    self.assertFields(app, Eingabe1=text)

    def test_pasted_text_beyond_the_box_is_shown_by_its_ends(self):
        # A field has no length limit of its own; the box shows the
        # message's start and end rather than laying out all of it. (A
        # mebibyte does not cross Wine's clipboard bridge from X; the
        # backend's own test shows the box for one.)
        text = "1" * 32768 + "x" + "2" * 32767
        with self.started() as app:
            holder = subprocess.Popen(
                ["xclip", "-selection", "clipboard", "-t", "UTF8_STRING", "-quiet"],
                env=self.session.env, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                stderr=subprocess.DEVNULL)
            try:
                holder.stdin.write(text.encode())
                holder.stdin.close()
                time.sleep(SETTLE)
                app.click("Eingabe1")
                app.key("End", "shift+Home", "ctrl+v")
                self.assertTrue(wait_until(
                    lambda: len(app.read("Eingabe1")["Eingabe1"]) == len(text), 60),
                    "the pasted text did not arrive whole")
            finally:
                holder.kill()
                holder.wait()
            app.key("alt+w")
            self.assertShownByItsEnds(app.program.wait_box(timeout=60), NOT_A_NUMBER % text)
            self.dismissBox(app)
            self.assertTrue(app.program.running())


class Locale(KoerperTest):
    CASES = [
        # LANG and LC_ALL, edge length, (Oberfläche, Volumen) or the error text
        (GERMAN, "2,5", ("37,5", "15,6")),
        (GERMAN, "2.5", NOT_A_NUMBER % "2.5"),
        ("en_US.UTF-8", "2.5", ("37.5", "15.6")),
        ("en_US.UTF-8", "2,5", NOT_A_NUMBER % "2,5"),
        ("C", "2.5", ("37.5", "15.6")),
    ]

    def run_cube(self, lang, text, expected, label):
        with self.started(lang=lang, label=label) as app:
            app.fill(Eingabe1=text)
            app.key("alt+w")
            if isinstance(expected, str):
                self.assertBox(app, expected)
                self.dismissBox(app)
            else:
                area, volume = expected
                self.assertFields(app, AusgabeFlaeche=area, AusgabeVolumen=volume)
                self.assertEqual(app.boxes(), [])

    def test_decimal_separator_follows_the_locale(self):
        for lang, text, expected in self.CASES:
            label = "%s %s" % (lang, text)
            with self.subTest(label):
                self.run_cube(lang, text, expected, label)

    def test_user_decimal_symbol(self):
        # The user's own symbol in the regional settings; one of two
        # characters does not fit the room for one and gives ".".
        cases = [("#", "2#5", ("37#5", "15#6")), ("#", "2,5", NOT_A_NUMBER % "2,5"),
                 ("<>", "2.5", ("37.5", "15.6")), (",", "2,5", ("37,5", "15,6"))]
        try:
            for symbol, text, expected in cases:
                with self.subTest(symbol=symbol, text=text):
                    self.session.set_decimal(symbol)
                    self.run_cube(GERMAN, text, expected, symbol + text)
        finally:
            self.session.set_decimal(",")

    def test_settings_announcement_keeps_the_program_running(self):
        # Wine keeps a process's locale values from its first query, so a
        # running program cannot see the new symbol here; the re-read itself
        # is checked below the system call by the backend's own test.
        try:
            with self.started() as app:
                self.session.set_decimal("#")
                self.session.setting_changed("intl")
                self.session.taskbar_created()
                app.fill(Eingabe1="2")
                app.key("alt+w")
                # Wine: the old symbol; Windows: the new one.
                wait_until(lambda: app.read("AusgabeFlaeche")["AusgabeFlaeche"], TIMEOUT)
                self.assertIn(app.read("AusgabeFlaeche")["AusgabeFlaeche"], ("24,0", "24#0"))
                self.assertEqual(app.boxes(), [])
        finally:
            self.session.set_decimal(",")


class Keyboard(KoerperTest):
    def test_tab_walks_all_stops_in_order(self):
        with self.started() as app:
            self.assertFocus(app, "Wuerfel")
            for stop in ("Zylinder", "Kegel"):
                app.key("Tab")
                self.assertFocus(app, stop)
            # Each field is entered with its text selected: typing replaces it.
            for stop, text in (("Eingabe1", "10"), ("Eingabe3", "010"), ("Eingabe2", "7"),
                               ("AusgabeFlaeche", "a"), ("AusgabeVolumen", "b")):
                app.key("Tab")
                self.assertFocus(app, stop)
                app.type(text)
                self.assertFields(app, **{stop: text})
            # Enter and Escape in a field press nothing.
            app.key("Return", "Escape")
            wait_until(app.boxes, SETTLE)
            self.assertEqual(app.boxes(), [])
            self.assertFields(app, Eingabe1="10", Eingabe3="010", Eingabe2="7",
                              AusgabeFlaeche="a", AusgabeVolumen="b")
            for stop in ("Schliessen", "Wiederholen", "Wuerfel", "Zylinder"):
                app.key("Tab")
                self.assertFocus(app, stop)
            app.key("Return")
            self.assertFocus(app, "Eingabe1")
            self.assertFields(app, AusgabeFlaeche="471,2", AusgabeVolumen="785,4",
                              Eingabe2="0", Eingabe3="010", Eingabe1="10")

    def test_shift_tab_walks_back_and_w_never_resets(self):
        with self.started() as app:
            app.fill(Eingabe3="5", Eingabe1="10")
            for stop in ("Kegel", "Zylinder", "Wuerfel", "Wiederholen"):
                app.key("shift+Tab")
                self.assertFocus(app, stop)
            # W on the reset button's focus is still the cube's letter.
            app.key("w")
            self.assertFocus(app, "Eingabe1")
            self.assertFields(app, AusgabeFlaeche="600,0", AusgabeVolumen="1000,0",
                              Eingabe1="10", Eingabe3="0", Eingabe2="0")
            app.click("Eingabe1")
            app.key(*["shift+Tab"] * 4)
            self.assertFocus(app, "Wiederholen")
            app.key("Return")
            self.assertFocus(app, "Eingabe1")
            self.assertFields(app, Eingabe1="Durchmesser/Länge", Eingabe2="Breite",
                              Eingabe3="", AusgabeFlaeche="", AusgabeVolumen="")

    def test_space_presses_on_release(self):
        with self.started() as app:
            keyboard_to_first_field(app)
            app.type("2")
            app.key("shift+Tab", "shift+Tab", "shift+Tab")
            self.assertFocus(app, "Wuerfel")
            self.session.xdo("keydown", "space")
            wait_until(lambda: app.focused() != "Wuerfel", SETTLE)
            self.assertFocus(app, "Wuerfel")
            self.assertFields(app, AusgabeFlaeche="")
            self.session.xdo("keyup", "space")
            self.assertFocus(app, "Eingabe1")
            self.assertFields(app, AusgabeFlaeche="24,0", AusgabeVolumen="8,0")

    def test_modified_enter_escape_and_ctrl_tab_do_nothing(self):
        with self.started() as app:
            for key in ("Escape", "shift+Return", "ctrl+Return", "alt+Return", "ctrl+Tab"):
                app.key(key)
                wait_until(app.boxes, SETTLE)
                self.assertEqual(app.boxes(), [], key + " pressed a button")
                self.assertTrue(app.program.running())
                self.assertFocus(app, "Wuerfel")
            app.key("Return")
            self.assertBox(app, NOT_A_NUMBER % "Durchmesser/Länge")

    def test_arrow_keys_also_stop_at_panels(self):
        with self.started() as app:
            app.key("Left")
            self.assertFocus(app, "Panel1")
            app.key("Tab")
            self.assertFocus(app, "Wuerfel")
            app.key("Right")
            self.assertFocus(app, "Zylinder")
            app.fill(Eingabe1="10")
            app.key(*["shift+Tab"] * 5)
            self.assertFocus(app, "Schliessen")
            app.key("Right")
            self.assertFocus(app, "PanelEingabe")
            self.assertTrue(app.program.running())
            app.key("Tab")
            self.assertFocus(app, "Wiederholen")
            app.key("Return")
            self.assertFocus(app, "Eingabe1")
            self.assertFields(app, Eingabe1="Durchmesser/Länge")

    def test_click_into_field_places_caret_without_selecting(self):
        with self.started() as app:
            app.click("Eingabe1")
            self.assertFocus(app, "Eingabe1")
            app.type("x")
            wait_until(lambda: "x" in app.read("Eingabe1")["Eingabe1"], TIMEOUT)
            text = app.read("Eingabe1")["Eingabe1"]
            self.assertNotEqual(text, "x", "the click selected the whole text")
            self.assertEqual(text.replace("x", "", 1), "Durchmesser/Länge")

    def test_plain_letters_in_a_field_are_text(self):
        with self.started() as app:
            app.fill(Eingabe1="10", Eingabe3="10")
            app.key("End")
            app.type("zkws")
            self.assertFields(app, Eingabe3="10zkws")
            self.assertTrue(app.program.running())
            self.assertEqual(app.boxes(), [])
            self.assertFields(app, Eingabe1="10", Eingabe2="Breite", AusgabeFlaeche="")


class WindowState(KoerperTest):
    """What the launcher asks for ("start /max", "start /min"), the minimise
    box and the taskbar entry, and scroll bars on a smaller window."""

    def test_maximised(self):
        with self.started(show=SW_SHOWMAXIMIZED) as app:
            self.assertTrue(wait_until(lambda: app.window()["zoomed"], TIMEOUT), "not maximised")
            # Maximised, every control keeps its place; nothing to scroll.
            self.assertEqual(app.control("Panel1")["client_rect"], [200, 48, 633, 81])
            self.assertFalse(int(app.window()["style"], 16) & (WS_HSCROLL | WS_VSCROLL))
            self.assertFocus(app, "Wuerfel")
            app.key("alt+s")
            self.assertEnds(app)

    def click_taskbar_entry(self):
        entries = wait_until(self.session.taskbar_entries, TIMEOUT)
        self.assertEqual(len(entries), 1, "taskbar entries")
        x, y, w, h = entries[0]["rect"]
        self.session.click(x + w // 2, y + h // 2)

    def test_minimised_shows_only_the_taskbar_entry_until_restored(self):
        program = self.session.launch(OPTIONS.exe, show=SW_SHOWMINNOACTIVE)
        try:
            entry = program.wait_window(cls="TApplication")
            self.assertTrue(wait_until(lambda: program.window(entry["hwnd"])["iconic"], TIMEOUT))
            wait_until(lambda: program.windows(visible=True) != [entry], SETTLE)
            forms = [w for w in program.windows(visible=False) if w["class"] == "TForm1"]
            self.assertEqual(len(forms), 1)
            self.assertFalse(forms[0]["visible"], "Form1 shown while minimised")
            self.click_taskbar_entry()
            app = App(self.session, program)
            window = app.window()
            self.assertEqual(window["rect"], WINDOW, "restored, Form1 is in its normal state")
            self.assertFalse(window["zoomed"] or window["iconic"])
            self.assertFalse(program.window(entry["hwnd"])["iconic"])
            self.assertFocus(app, "Wuerfel")
            app.program.point_into(window)
            app.key("alt+s")
            self.assertEnds(app)
        finally:
            program.stop()

    def test_minimise_box_leaves_the_taskbar_entry(self):
        with self.started() as app:
            app.fill(Eingabe1="2")
            # The minimise box.
            x, y, width, _ = app.window()["rect"]
            client_y = app.window()["client"][1]
            self.session.click(x + width - 49, (y + client_y) // 2)
            entry = app.form["owner"]
            self.assertTrue(wait_until(lambda: not app.window()["visible"], TIMEOUT))
            self.assertTrue(app.program.window(entry)["iconic"])
            self.click_taskbar_entry()
            self.assertTrue(wait_until(lambda: app.window()["visible"], TIMEOUT))
            app.program.point_into(app.window())
            self.assertEqual(app.window()["rect"], WINDOW)
            # The focus is where it was.
            self.assertFocus(app, "Eingabe1")
            app.key("alt+w")
            self.assertFields(app, AusgabeFlaeche="24,0")

    def test_layout_scales_with_the_screen_but_the_window_does_not(self):
        # At 120 dpi "0" in the window's font (8 pt, here "MS Sans Serif" at
        # 10 px character height) is 16 px high instead of 13.
        def scaled(value):
            return (value * 16 + 13 // 2) // 13

        desktop = r"HKCU\Control Panel\Desktop"
        result = self.session.wine("reg", "add", desktop, "/v", "LogPixels", "/t", "REG_DWORD",
                                   "/d", "120", "/f")
        self.assertEqual(result.returncode, 0)
        try:
            with self.started(label="120 dpi") as app:
                window = app.window()
                self.assertEqual(window["rect"], WINDOW)
                for name, (cls, rect, _) in START.items():
                    with self.subTest(name):
                        got = app.control(name, window)["client_rect"]
                        if cls == "Static":
                            # Labels keep their scaled place and take their
                            # captions' size in the larger font.
                            self.assertEqual(got[:2], [scaled(v) for v in rect[:2]])
                            self.assertGreater(got[3], rect[3])
                        else:
                            self.assertEqual(got, [scaled(v) for v in rect])
                # The controls now reach beyond the unscaled client area.
                style = int(window["style"], 16)
                self.assertTrue(style & WS_HSCROLL and style & WS_VSCROLL)
        finally:
            self.session.wine("reg", "add", desktop, "/v", "LogPixels", "/t", "REG_DWORD",
                              "/d", "96", "/f")

    def test_scroll_bars_under_the_controls_extent(self):
        with self.started() as app:
            window = app.window()
            frame_w = window["rect"][2] - window["client"][2]
            frame_h = window["rect"][3] - window["client"][3]
            # A client area one pixel narrower than the controls reach.
            app.resize(832 + frame_w, 656)
            self.assertTrue(wait_until(
                lambda: int(app.window()["style"], 16) & WS_HSCROLL, TIMEOUT), "no scroll bar")
            self.assertFalse(int(app.window()["style"], 16) & WS_VSCROLL)
            self.session.post(app.hwnd, WM_HSCROLL, SB_LINEDOWN)
            # Scrolling moves all controls together.
            self.assertTrue(wait_until(
                lambda: app.control("Panel1")["client_rect"][0] < 200, TIMEOUT))
            shift = 200 - app.control("Panel1")["client_rect"][0]
            self.assertEqual(app.control("Eingabe1")["client_rect"][0], 208 - shift)
            app.resize(964, 545 + frame_h - 1)
            self.assertTrue(wait_until(
                lambda: int(app.window()["style"], 16) & WS_VSCROLL, TIMEOUT))
            # Back at the stored size the bars go and the controls return.
            app.resize(964, 656)
            self.assertTrue(wait_until(
                lambda: not int(app.window()["style"], 16) & (WS_HSCROLL | WS_VSCROLL), TIMEOUT))
            self.assertEqual(app.control("Panel1")["client_rect"], [200, 48, 633, 81])


def main():
    parser = argparse.ArgumentParser()
    for name in ("--exe", "--reader", "--sender", "--startup-failure"):
        parser.add_argument(name, required=True)
    parser.add_argument("--prefix-template")
    parser.add_argument("--artifacts")
    options, rest = parser.parse_known_args()
    for key, value in vars(options).items():
        setattr(OPTIONS, key, os.path.abspath(value) if value else value)
    signal.signal(signal.SIGTERM, signal.default_int_handler)
    unittest.main(argv=[sys.argv[0], "-v"] + rest)


if __name__ == "__main__":
    main()
