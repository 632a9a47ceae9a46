#!/usr/bin/env python3
"""End-to-end tests of Koerper: the real program in a real X server.

Usage: test_koerper.py --exe KOERPER --artifacts DIR [--require-atspi] [GROUP ...]
"""

import argparse
import contextlib
import os
import signal
import subprocess
import sys
import time
import unittest

# No byte-code caches in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import atspi  # noqa: E402
import harness  # noqa: E402
from harness import App, Desktop, SETTLE, wait_until  # noqa: E402

OPTIONS = argparse.Namespace(exe=None, artifacts=None, require_atspi=False)

GERMAN = "de_DE.UTF-8"
NOT_A_NUMBER = "'%s' ist kein gültiger Gleitkommawert."
OVERFLOW = "Gleitkommaüberlauf."


class KoerperTest(unittest.TestCase):
    """One X server (and accessibility bus) per group, one program per case."""

    WINDOW_MANAGER = False
    DPI = None

    @classmethod
    def make_desktop(cls):
        return Desktop(window_manager=cls.WINDOW_MANAGER, dpi=cls.DPI)

    @classmethod
    def setUpClass(cls):
        cls.desktop = cls.make_desktop()
        cls.addClassCleanup(cls.desktop.stop)
        cls.desktop.start()
        if not cls.desktop.a11y:
            message = "AT-SPI: %s" % cls.desktop.a11y_problem
            if OPTIONS.require_atspi:
                raise harness.HarnessError(message)
            print("%s; focus and message texts are not checked" % message, file=sys.stderr)
        os.makedirs(OPTIONS.artifacts, exist_ok=True)

    @contextlib.contextmanager
    def started(self, lang=GERMAN, label="", args=()):
        log = os.path.join(self.desktop.workdir, "koerper.log")
        app = App(self.desktop, OPTIONS.exe, lang, log, args)
        try:
            app.wait_for_window()
            app.focus()
            yield app
        except Exception:
            self._report(app, label)
            raise
        finally:
            app.stop()

    def _report(self, app, label):
        name = self.id().rsplit(".", 1)[-1] + ("-" + _slug(label) if label else "")
        shot = os.path.join(OPTIONS.artifacts, name + ".png")
        self.desktop.screenshot(shot)
        print("\n--- %s %s: what the screen showed (screenshot %s)\n%s\n--- program output:\n%s"
              % (self.id(), label, shot, app.describe(), app.output()), file=sys.stderr)

    # Checks -----------------------------------------------------------------

    def assertFocus(self, app, control):
        where = app.wait_focus(control)
        if where is not None:
            self.assertEqual(where, control, "keyboard focus")

    def assertBox(self, app, text):
        """Exactly one error box is open, showing text (checked where AT-SPI runs)."""
        self.assertTrue(app.wait_box(), "no message box '%s' appeared" % harness.BOX_TITLE)
        if self.desktop.a11y:
            content = app.wait_box_content()
            self.assertIsNotNone(content, "message box not visible to AT-SPI")
            self.assertEqual(content["caption"], harness.BOX_TITLE)
            self.assertEqual(content["text"], text)
            self.assertEqual(content["buttons"], ["OK"])
            self.assertIsNotNone(content["icon"], "message box without icon")
            # The error icon is the red one.
            self.assertGreater(app.reddish_share(content["icon"]), 0.2, "icon is not red")
        self.assertEqual(len(app.boxes()), 1, "more than one message box")

    def dismissBox(self, app):
        app.key("Return")
        self.assertTrue(app.wait_no_box(), "Enter did not close the message box")
        self.assertTrue(app.running(), "program ended with the message box")

    def assertFields(self, app, **expected):
        self.assertEqual(app.read_fields(*expected), expected)

    def assertEnds(self, app):
        code = app.wait_exit()
        self.assertIsNotNone(code, "program did not end")
        self.assertEqual(code, 0, "exit code")
        self.assertEqual(self.desktop.windows_named("Form1"), [], "window still shown")


def _slug(text):
    return "".join(c if c.isalnum() else "_" for c in text)[:40]


def keyboard_to_first_field(app):
    """From the start focus (Würfel): Tab, Tab, Tab reaches Eingabe1."""
    app.key("Tab", "Tab", "Tab")


class Lifecycle(KoerperTest):
    def test_start_shows_window_with_focus_on_cube_button(self):
        with self.started() as app:
            self.assertEqual(app.geometry(), harness.WINDOW + ("IsViewable",))
            self.assertEqual(self.desktop.xdo("getwindowname", app.wid).strip(), "Form1")
            self.assertFocus(app, "Wuerfel")
            # Enter presses the focused button: the cube on the start texts.
            app.key("Return")
            self.assertBox(app, NOT_A_NUMBER % "Durchmesser/Länge")
            self.dismissBox(app)
            self.assertFocus(app, "Wuerfel")
            app.key("alt+s")
            self.assertEnds(app)

    def test_every_way_of_closing_ends_with_code_0(self):
        ways = [
            ("Alt+S", lambda app: app.key("alt+s")),
            ("Alt+S in a field", lambda app: (app.click("Eingabe3"), app.key("alt+s"))),
            ("click on Schließen", lambda app: app.click("Schliessen")),
            ("Alt+F4", lambda app: app.key("alt+F4")),
            ("Alt+F4 in a field", lambda app: (app.click("Eingabe1"), app.key("alt+F4"))),
            ("S while a button has the focus", lambda app: app.key("s")),
        ]
        for label, close in ways:
            with self.subTest(label), self.started(label=label) as app:
                close(app)
                self.assertEnds(app)

    def test_arguments_are_ignored(self):
        args = ["-platform", "offscreen", "-geometry", "100x100+0+0", "-reverse"]
        with self.started(args=args) as app:
            self.assertEqual(app.geometry(), harness.WINDOW + ("IsViewable",))
            app.key("alt+s")
            self.assertEnds(app)

    def test_without_display_ends_with_code_1(self):
        bare = {k: v for k, v in self.desktop.env.items()
                if k not in ("DISPLAY", "QT_QPA_PLATFORM")}
        for display, wayland in ((None, None), (":9999", None), (None, "koerper-nothing"),
                                 (":9999", "koerper-nothing")):
            with self.subTest(display=display, wayland=wayland):
                env = dict(bare)
                if display:
                    env["DISPLAY"] = display
                if wayland:
                    env["WAYLAND_DISPLAY"] = wayland
                result = subprocess.run([OPTIONS.exe], env=env, capture_output=True, timeout=30)
                self.assertEqual(result.returncode, 1)
                message = result.stderr.decode(errors="replace").strip()
                # One clear line, not the toolkit's page of warnings.
                self.assertEqual(len(message.splitlines()), 1, message)
                self.assertIn("xvfb-run", message)


class WindowManager(KoerperTest):
    """Under a window manager, which draws a frame and owns the close box."""

    WINDOW_MANAGER = True

    def frame(self, app):
        """Outer (x, y, width, height) of the window, frame included."""
        out = self.desktop.run("xprop", "-id", app.wid, "_NET_FRAME_EXTENTS").stdout.decode()
        left, right, top, bottom = (int(v) for v in out.split("=")[1].split(","))
        x, y, width, height, _ = app.geometry()
        return x - left, y - top, width + left + right, height + top + bottom, (left, top)

    def test_outer_geometry_includes_the_frame(self):
        with self.started() as app:
            def fitted():
                x, y, width, height, _ = self.frame(app)
                return (x, y, width, height) == harness.WINDOW
            wait_until(fitted, 5)
            x, y, width, height, (left, top) = self.frame(app)
            self.assertGreater(top, 0, "the window manager drew no title bar")
            self.assertEqual((x, y, width, height), harness.WINDOW)

    def test_close_box_ends_with_code_0(self):
        with self.started() as app:
            wait_until(lambda: self.frame(app)[:4] == harness.WINDOW, 5)
            x, y, width, _, (_, top) = self.frame(app)
            # The close box is the last button at the right end of the title bar.
            self.desktop.xdo("mousemove", x + width - 10, y + top // 2, "click", 1)
            self.assertEnds(app)


def fill_by_mouse(**texts):
    return lambda app: app.fill(**texts)


def cube_edge_by_keyboard(text):
    """Types the edge length with the keyboard only; ends with the focus on Würfel."""
    def setup(app):
        keyboard_to_first_field(app)
        app.type(text)
        app.key("shift+Tab", "shift+Tab", "shift+Tab")
    return setup


def cone_by_keyboard(app):
    keyboard_to_first_field(app)
    app.type("10")
    app.key("Tab")
    app.type("10")
    # Eingabe3 -> Eingabe1 -> Kegel
    app.key("shift+Tab", "shift+Tab")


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
                # Copying waits for the program, so the command has run by then.
                self.assertEqual(app.read_focused(), first)
                self.assertEqual(app.boxes(), [], "unexpected message box")
                if label == "cylinder by mouse click":
                    self.desktop.screenshot(os.path.join(OPTIONS.artifacts, "koerper.png"),
                                            str(app.wid))
                # The whole text is selected: typing replaces it.
                app.type("9")
                self.assertFields(app, AusgabeFlaeche=area, AusgabeVolumen=volume,
                                  Eingabe2="0", Eingabe3=height, Eingabe1="9")
                self.assertTrue(app.running())


class Errors(KoerperTest):
    def test_box_blocks_the_window_until_dismissed(self):
        with self.started() as app:
            app.fill(Eingabe1="10", Eingabe3="10")
            app.click("Zylinder")
            app.fill(Eingabe1="abc", Eingabe3="xyz")
            app.key("alt+z")
            self.assertBox(app, NOT_A_NUMBER % "abc")
            # None of this may reach the main window while the box is open.
            app.click("Zylinder")
            app.key("alt+z", "alt+k")
            app.click("Eingabe1")
            app.type("5")
            wait_until(lambda: len(app.boxes()) > 1, SETTLE)
            self.assertEqual(len(app.boxes()), 1, "a second message box appeared")
            self.dismissBox(app)
            self.assertFocus(app, "Eingabe3")
            self.assertFields(app, AusgabeFlaeche="471,2", AusgabeVolumen="785,4",
                              Eingabe1="abc", Eingabe3="xyz", Eingabe2="0")
            app.fill(Eingabe1="2")
            app.key("alt+w")
            self.assertEqual(app.boxes(), [])
            self.assertFields(app, AusgabeFlaeche="24,0", AusgabeVolumen="8,0")

    def test_overflow_keeps_the_old_results(self):
        with self.started() as app:
            app.fill(Eingabe1="2")
            app.key("alt+w")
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
    ]

    def test_bad_input_is_reported(self):
        for label, texts, key, message in self.CASES:
            with self.subTest(label), self.started(label=label) as app:
                app.fill(**texts)
                app.key(key)
                self.assertBox(app, message)
                self.dismissBox(app)
                self.assertEqual(app.read("Eingabe2"), "0")


    def test_long_messages_are_shown_whole_and_copied_whole(self):
        for label, text in (("600 characters without a blank", "7" * 599 + "x"),
                            ("5,000 characters", ("Zylinder Kegel Würfel " * 200)[:4000]
                             + "1" * 964)):
            with self.subTest(label), self.started(label=label) as app:
                # Pasted: typing that much would take minutes.
                holder = self.desktop._hold_clipboard(text)
                try:
                    x, y = app.centre("Eingabe1")
                    self.desktop.xdo("mousemove", x, y, "click", 1, "key", "--delay", "30",
                                     "ctrl+a", "ctrl+v")
                    self.assertEqual(app.read_focused(), text)
                finally:
                    holder.kill()
                    holder.wait()
                app.key("alt+w")
                message = NOT_A_NUMBER % text
                self.assertBox(app, message)
                box = app.boxes()[0]
                out = self.desktop.run("xwininfo", "-id", box).stdout.decode()
                width = int(out.split("Width:")[1].split()[0])
                screen = 1600
                self.assertLessEqual(width, screen * 2 // 3, "box wider than two thirds")
                self.assertGreater(width, screen // 2, "box narrower than it may be")
                self.desktop.screenshot(os.path.join(
                    OPTIONS.artifacts, "box-%d.png" % len(message)), str(box))
                self.assertEqual(self.desktop.copy_with("key", "ctrl+c"), message)
                self.dismissBox(app)


class Locale(KoerperTest):
    CASES = [
        # LANG and LC_ALL, edge length, (Oberfläche, Volumen) or the error text
        (GERMAN, "2,5", ("37,5", "15,6")),
        (GERMAN, "2.5", NOT_A_NUMBER % "2.5"),
        ("en_US.UTF-8", "2.5", ("37.5", "15.6")),
        ("en_US.UTF-8", "2,5", NOT_A_NUMBER % "2,5"),
        ("C.UTF-8", "2.5", ("37.5", "15.6")),
        ("C", "2,5", NOT_A_NUMBER % "2,5"),
    ]

    def test_decimal_separator_follows_the_locale(self):
        for lang, text, expected in self.CASES:
            label = "%s %s" % (lang, text)
            with self.subTest(label), self.started(lang=lang, label=label) as app:
                app.fill(Eingabe1=text)
                app.key("alt+w")
                if isinstance(expected, str):
                    self.assertBox(app, expected)
                    self.dismissBox(app)
                else:
                    self.assertEqual(app.boxes(), [])
                    area, volume = expected
                    self.assertFields(app, AusgabeFlaeche=area, AusgabeVolumen=volume)

    MENU = ["Rückgängig", "Wiederherstellen", "Ausschneiden", "Kopieren", "Einfügen", "Löschen",
            "Alles auswählen"]

    def wait_popup(self, app, timeout=5):
        """The popup menu that app reports shown next, None if none within timeout."""
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            for node in self.desktop.a11y.shown_objects(end - time.monotonic()):
                try:
                    if node.name == app.node.name and node.role == "popup menu":
                        return node
                except atspi.DBusError:
                    pass  # gone already
        return None

    def test_the_menu_of_a_field_is_german_in_every_locale(self):
        if not self.desktop.a11y:
            self.skipTest("needs AT-SPI")
        self.desktop.a11y.listen("object:state-changed:showing", "org.a11y.atspi.Event.Object",
                                 "StateChanged")
        for lang in (GERMAN, "en_US.UTF-8"):
            with self.subTest(lang), self.started(lang=lang, label=lang) as app:
                x, y = app.centre("Eingabe1")
                self.desktop.xdo("mousemove", x, y, "click", 3)
                menu = self.wait_popup(app)
                self.assertIsNotNone(menu, "no menu opened")
                items = [node.accessible_name.split("\t")[0] for node, depth in menu.walk()
                         if node.role == "menu item"]
                self.assertEqual(items, self.MENU)
                if lang == GERMAN:
                    self.desktop.screenshot(os.path.join(OPTIONS.artifacts, "field-menu.png"))
                app.key("Escape")
                self.assertEqual(app.read_focused(), "Durchmesser/Länge")

    def test_cylinder_under_english_locale(self):
        for lang in ("en_US.UTF-8", "C"):
            with self.subTest(lang), self.started(lang=lang, label=lang) as app:
                app.fill(Eingabe1="10", Eingabe3="10")
                app.key("alt+z")
                self.assertFields(app, AusgabeFlaeche="471.2", AusgabeVolumen="785.4")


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
                self.assertEqual(app.read_focused(), text, "typed into the field at " + stop)
            # Enter and Escape in a field press nothing.
            app.key("Return", "Escape")
            wait_until(app.boxes, SETTLE)
            self.assertEqual(app.boxes(), [])
            self.assertEqual(app.read_focused(), "b")
            self.assertFields(app, Eingabe1="10", Eingabe3="010", Eingabe2="7",
                              AusgabeFlaeche="a", AusgabeVolumen="b")
            # Reading left the focus on AusgabeVolumen; on round to Zylinder.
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
            # The same way back reaches the reset button, which Enter presses.
            app.click("Eingabe1")
            app.key(*["shift+Tab"] * 4)
            self.assertFocus(app, "Wiederholen")
            app.key("Return")
            self.assertFocus(app, "Eingabe1")
            self.assertEqual(app.read_focused(), "Durchmesser/Länge")
            self.assertFields(app, Eingabe2="Breite", Eingabe3="", AusgabeFlaeche="",
                              AusgabeVolumen="")

    def test_space_presses_on_release(self):
        with self.started() as app:
            keyboard_to_first_field(app)
            app.type("2")
            app.key("shift+Tab", "shift+Tab", "shift+Tab")
            self.assertFocus(app, "Wuerfel")
            self.desktop.xdo("keydown", "space")
            wait_until(lambda: app.focused_control() not in ("Wuerfel", None), SETTLE)
            self.assertFocus(app, "Wuerfel")
            self.desktop.xdo("keyup", "space")
            self.assertFocus(app, "Eingabe1")
            self.assertFields(app, AusgabeFlaeche="24,0", AusgabeVolumen="8,0")

    def test_modified_enter_escape_and_ctrl_tab_do_nothing(self):
        with self.started() as app:
            # One at a time: a box opened by one key could be closed by the next.
            for key in ("Escape", "shift+Return", "ctrl+Return", "alt+Return", "ctrl+Tab"):
                app.key(key)
                wait_until(app.boxes, SETTLE)
                self.assertEqual(app.boxes(), [], key + " pressed a button")
                self.assertTrue(app.running())
                self.assertFocus(app, "Wuerfel")
            # The focus was on a button all along: plain Enter presses it.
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
            # Eingabe1 back to Schließen, then right onto the prompt panel.
            app.key(*["shift+Tab"] * 5)
            self.assertFocus(app, "Schliessen")
            app.key("Right")
            self.assertFocus(app, "PanelEingabe")
            self.assertTrue(app.running())
            app.key("Tab")
            self.assertFocus(app, "Wiederholen")
            app.key("Return")
            self.assertFocus(app, "Eingabe1")
            self.assertEqual(app.read_focused(), "Durchmesser/Länge")

    def test_click_into_field_places_caret_without_selecting(self):
        with self.started() as app:
            app.click("Eingabe1")
            app.type("x")
            text = app.read_focused()
            self.assertNotEqual(text, "x", "the click selected the whole text")
            self.assertEqual(text.replace("x", "", 1), "Durchmesser/Länge")

    def test_plain_letters_in_a_field_are_text(self):
        with self.started() as app:
            app.fill(Eingabe1="10", Eingabe3="10")
            app.key("End")
            app.type("zkws")
            self.assertEqual(app.read_focused(), "10zkws")
            self.assertTrue(app.running())
            self.assertEqual(app.boxes(), [])
            self.assertFields(app, Eingabe1="10", Eingabe2="Breite")


class Resolution(KoerperTest):
    """A screen of 192 dpi: the window keeps its stored place and size, the
    controls grow by the height of "0" in the window's font (25 px here for
    13 at 96 dpi), and scroll bars show what no longer fits."""

    DPI = 192

    @staticmethod
    def scaled(length):
        return (length * 25 + 6) // 13

    def test_window_stays_and_controls_scale(self):
        with self.started() as app:
            self.assertEqual(app.geometry(), harness.WINDOW + ("IsViewable",))
            self.desktop.screenshot(os.path.join(OPTIONS.artifacts, "resolution-192.png"),
                                    str(app.wid))
            if self.desktop.a11y:
                sizes, scroll_bars = {}, 0
                for window in app._windows():
                    for node, _ in window.walk():
                        if node.role in ("text", "push button"):
                            sizes[node.accessible_name] = tuple(node.extents()[2:])
                        elif node.role == "scroll bar" and atspi.STATE_SHOWING in node.states():
                            scroll_bars += 1
                for name, control in (("Durchmesser/Länge", "Eingabe1"), ("Würfel", "Wuerfel"),
                                      ("Schließen", "Schliessen")):
                    _, _, width, height = harness.CONTROLS[control]
                    self.assertEqual(sizes.get(name), (self.scaled(width), self.scaled(height)),
                                     name)
                self.assertEqual(scroll_bars, 2, "scroll bars shown")
            # The keyboard reaches every control; each is scrolled into view.
            keyboard_to_first_field(app)
            app.type("2")
            app.key("alt+w")
            app.key("Tab", "Tab", "Tab")
            self.assertEqual(app.read_focused(), "24,0")
            app.key("Tab")
            self.assertEqual(app.read_focused(), "8,0")
            self.desktop.screenshot(os.path.join(OPTIONS.artifacts, "resolution-192-scrolled.png"),
                                    str(app.wid))


class Wayland(KoerperTest):
    """A Wayland session that offers X11 through XWayland: the window is an
    X11 client there, so that it can ask for its stored place."""

    @classmethod
    def make_desktop(cls):
        return harness.WestonDesktop()

    def find(self, app, role, name):
        for window in app._windows():
            for node, _ in window.walk():
                if node.role == role and node.accessible_name == name:
                    return node
        self.fail("no %s %r through AT-SPI" % (role, name))

    def test_the_window_is_an_x11_window_that_asks_for_its_place(self):
        with self.started() as app:
            hints = self.desktop.run("xprop", "-id", app.wid, "WM_NORMAL_HINTS").stdout.decode()
            self.assertIn("specified location: 444, 225", hints)
            self.assertIn("specified size: 964 by 656", hints)
            x, y, width, height, state = app.geometry()
            self.assertEqual((width, height, state), (964, 656, "IsViewable"))
            # The compositor has no keyboard or mouse: a command by AT-SPI.
            if self.desktop.a11y:
                self.find(app, "text", "Durchmesser/Länge").set_text("2")
                self.find(app, "push button", "Würfel").do_action("Press")
                area = self.find(app, "text", "Oberfläche")
                self.assertEqual(wait_until(lambda: area.text() == "24,0", 5) and area.text(),
                                 "24,0")
                self.assertEqual(self.find(app, "text", "Volumen").text(), "8,0")

    def test_a_platform_the_user_chose_is_kept(self):
        env = dict(self.desktop.env, QT_QPA_PLATFORM="wayland", LANG=GERMAN, LC_ALL=GERMAN,
                   QT_ACCESSIBILITY="1", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        log = open(os.path.join(self.desktop.workdir, "wayland.log"), "wb")
        proc = harness.spawn([OPTIONS.exe], env=env, stdin=subprocess.DEVNULL, stdout=log,
                             stderr=subprocess.STDOUT)
        try:
            wait_until(lambda: proc.poll() is not None, 2 * SETTLE)
            log.flush()
            with open(log.name, errors="replace") as output:
                said = output.read()
            self.assertIsNone(proc.poll(), "Koerper ended as a Wayland client:\n" + said)
            if self.desktop.a11y:
                self.assertTrue(wait_until(lambda: self.desktop.a11y.application("Koerper")),
                                "Koerper did not come up as a Wayland client:\n" + said)
            self.assertEqual(self.desktop.windows_named("Form1"), [],
                             "a window on the X display although the user chose Wayland")
        finally:
            harness._stop_group(proc)
            log.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe", required=True)
    parser.add_argument("--artifacts", required=True)
    parser.add_argument("--require-atspi", action="store_true")
    options, rest = parser.parse_known_args()
    OPTIONS.exe = os.path.abspath(options.exe)
    OPTIONS.artifacts = os.path.abspath(options.artifacts)
    OPTIONS.require_atspi = options.require_atspi
    # A timeout's SIGTERM ends the run like Ctrl+C, which unittest passes on.
    signal.signal(signal.SIGTERM, signal.default_int_handler)
    try:
        unittest.main(argv=[sys.argv[0], "-v"] + rest)
    finally:
        harness.stop_all()


if __name__ == "__main__":
    main()
