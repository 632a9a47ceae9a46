"""The Windows build's driver for the case table: Koerper.exe in an X server
and a Wine prefix of its own, driven by real X key and mouse events, its
windows read back by the test reader as the system holds them.
"""

import os
import re
import shutil
import struct
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "cases"))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))

import driver  # noqa: E402
from harness import TIMEOUT  # noqa: E402
from xinput import XInput  # noqa: E402
from wine_harness import (SW_SHOWMAXIMIZED, SW_SHOWMINNOACTIVE, HarnessError,  # noqa: E402
                          WineSession, wait_until)

WS_HSCROLL, WS_VSCROLL = 0x00100000, 0x00200000
WS_EX_TOOLWINDOW = 0x80
WM_SYSCOMMAND, WM_HSCROLL, SB_LINEDOWN = 0x0112, 0x0114, 1
SC_CLOSE = 0xF060
SHOW = {"maximised": SW_SHOWMAXIMIZED, "minimised": SW_SHOWMINNOACTIVE}
# The window numbers its controls in creation order from 1.
ID = {name: number for number, name in enumerate(driver.CONTROLS, 1)}
DESKTOP = r"HKCU\Control Panel\Desktop"
# Where a right click opens a field's menu: off the field's centre, where the
# keyboard opens it, so the menu's place tells the two apart.
MENU_CLICK_X = 10


class WineDriver(driver.Driver):
    build = "windows"
    timeout = TIMEOUT
    settle = 1.0

    def __init__(self, exe, reader, prefix_template, sender, startup_failure, artifacts):
        self.exe, self.reader, self.prefix_template = exe, reader, prefix_template
        self.sender, self.startup_failure, self.artifacts = sender, startup_failure, artifacts
        self.desktop = None

    def open(self, **desktop):
        # Wine's desktop always draws the frame and the taskbar: no wishes.
        self.desktop = WineSession(self.reader, self.prefix_template)
        self.desktop.start()
        if self.artifacts:
            os.makedirs(self.artifacts, exist_ok=True)

    def cannot(self):
        return {"box copy": "the system box's Ctrl+C is not read back",
                "sizes": "a Linux reading (AT-SPI), see controls"}

    def launch(self, locale="de_DE.UTF-8", show=None, file_name=None, dpi=None, decimal=None,
               args=()):
        undo = []
        if dpi:
            self._reg(DESKTOP, "LogPixels", "REG_DWORD", dpi)
            undo.append(lambda: self._reg(DESKTOP, "LogPixels", "REG_DWORD", 96))
        if decimal:
            self.desktop.set_decimal(decimal)
            undo.append(lambda: self.desktop.set_decimal(","))
        exe = self.exe
        if file_name:
            exe = os.path.join(self.desktop.workdir, file_name)
            shutil.copy(self.exe, exe)
        program = self.desktop.launch(exe, args=args, lang=locale, show=SHOW.get(show))
        wine = WineProgram(self, program, undo)
        try:
            if show == "minimised":
                wine.entry = program.wait_window(cls="TApplication")
            else:
                wine.attach()
        except BaseException:
            wine.stop()
            raise
        return wine

    def _reg(self, key, value, kind, data):
        result = self.desktop.wine("reg", "add", key, "/v", value, "/t", kind, "/d", str(data),
                                   "/f")
        if result.returncode != 0:
            raise HarnessError("reg add %s failed" % value)

    def observe(self, what, *args):
        if what == "start-up failure":
            return self._startup_failure()
        raise NotImplementedError(what)

    def _startup_failure(self):
        """The box of a program whose main window cannot be made, and the exit
        code after Enter; the module's name and an offset inside its image
        read as <Modul> and <Adresse>."""
        program = self.desktop.launch(self.startup_failure)
        try:
            window = program.wait_window(cls="#32770")
            content = program.boxes()[0]
            name = os.path.basename(self.startup_failure)
            text = content["text"] or ""
            match = re.search(r"in Modul (.+) bei ([0-9A-F]{8})\.", text)
            if match and match.group(1) == name and \
                    int(match.group(2), 16) < image_size(self.startup_failure):
                text = text[:match.start(1)] + "<Modul> bei <Adresse>" + text[match.end(2):]
            seen = {"caption": window["text"], "owner": window["owner"], "text": text,
                    "buttons": content["buttons"], "icon": content["icon"],
                    "main window": any(w["class"] == "TForm1" for w in program.windows())}
            self.desktop.key("Return")
            seen["exit code"] = program.wait_exit(TIMEOUT)
            return seen
        finally:
            program.stop()

    def report(self, program, name):
        if not self.artifacts:
            return ""
        shot = os.path.join(self.artifacts, name + ".png")
        self.desktop.screenshot(shot)
        return "screenshot %s\n%s" % (shot, program.program.output() if program else "")

    def screenshot(self, name, program, of="window"):
        # The reader's X server shows one desktop: the whole screen it is.
        if self.artifacts:
            self.desktop.screenshot(os.path.join(self.artifacts, name + ".png"))


def image_size(exe):
    """SizeOfImage from the PE optional header."""
    with open(exe, "rb") as f:
        data = f.read(4096)
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    return struct.unpack_from("<I", data, pe + 24 + 56)[0]


class WineProgram(XInput, driver.Program):
    def __init__(self, wine, program, undo):
        self.wine, self.program, self.session = wine, program, wine.desktop
        self.x = wine.desktop
        self.undo = undo
        self.form = None
        self.entry = None
        self.frame_size = None

    def attach(self):
        """Finds Form1 and rests the pointer on it: keys go where it is."""
        self.form = self.program.wait_window(caption="Form1", cls="TForm1")
        self.entry = self.program.window(self.form["owner"])
        self.program.point_into(self.form)
        # What the frame takes, before a scroll bar takes more of the client area.
        self.frame_size = (self.form["rect"][2] - self.form["client"][2],
                           self.form["rect"][3] - self.form["client"][3])

    def _form(self):
        window = self.program.window(self.form["hwnd"])
        if window is None:
            raise HarnessError("Form1 is gone")
        return window

    def _control(self, name, window=None):
        return self.program.child(window or self._form(), id=ID[name])

    # Input ----------------------------------------------------------------

    def click(self, control, count=1):
        x, y, w, h = self._control(control)["rect"]
        for _ in range(count):
            self.session.click(x + w // 2, y + h // 2)

    def fill(self, texts):
        for name, text in texts.items():
            self.click(name)
            wait_until(lambda: self._focus() == name, TIMEOUT)
            # Wine's edit control has no Ctrl+A.
            self.key("End", "shift+Home", "BackSpace")
            if text:
                self.type(text)
            wait_until(lambda: self._fields(name)[name] == text, TIMEOUT)

    def paste(self, field, text):
        holder = self.session.hold_clipboard(text)
        try:
            self.session.paste_into(lambda: self.click(field), lambda: self._fields(field)[field],
                                    text)
        finally:
            holder.kill()
            holder.wait()

    def act(self, action, *args):
        if action == "close box":
            # The close box of the frame Wine's desktop draws, right of the caption.
            self._frame_click(12)
        elif action == "minimise box":
            self._frame_click(49)
        elif action == "window menu close":
            self.session.post(self.form["hwnd"], WM_SYSCOMMAND, SC_CLOSE)
        elif action == "taskbar entry close":
            self.session.post(self.entry["hwnd"], WM_SYSCOMMAND, SC_CLOSE)
        elif action == "taskbar entry":
            entries = wait_until(self.session.taskbar_entries, TIMEOUT)
            if len(entries) != 1:
                raise AssertionError("taskbar entries: %r" % entries)
            x, y, w, h = entries[0]["rect"]
            self.session.click(x + w // 2, y + h // 2)
            if self.form is None:
                self.attach()
            else:
                wait_until(lambda: self._form()["visible"], TIMEOUT)
                self.program.point_into(self._form())
        elif action == "resize":
            self._resize(*args)
        elif action == "scroll right":
            self.session.post(self.form["hwnd"], WM_HSCROLL, SB_LINEDOWN)
        elif action == "decimal symbol":
            self.session.set_decimal(args[0])
            self.undo.append(lambda: self.session.set_decimal(","))
        elif action == "settings announcement":
            self.session.setting_changed(args[0])
        elif action == "taskbar created":
            self.session.taskbar_created()
        elif action == "menu item":
            self._choose_menu_item(args[0])
        elif action == "empty clipboard":
            if not self.session.reader.ask("emptyclipboard")["ok"]:
                raise HarnessError("the clipboard could not be emptied")
        else:
            raise NotImplementedError(action)

    def _frame_click(self, from_right):
        x, y, width, _ = self._form()["rect"]
        client_y = self._form()["client"][1]
        self.session.click(x + width - from_right, (y + client_y) // 2)

    def _resize(self, width, height, client=""):
        """As the user drags the frame (the sender moves the window's edge);
        client names the sizes that are of the client area."""
        frame_width, frame_height = self.frame_size
        if "width" in client:
            width += frame_width
        if "height" in client:
            height += frame_height
        result = self.session.wine(self.wine.sender, "size", self.form["hwnd"], width, height)
        if result.returncode != 0:
            raise HarnessError("sender could not resize Form1")

    # Reading --------------------------------------------------------------

    def observe(self, what, *args):
        return getattr(self, "_" + what.replace(" ", "_").replace("-", "_"))(*args)

    def _fields(self, *names):
        window = self._form()
        return {name: self._control(name, window)["text"] for name in names}

    def _focus(self):
        window, child = self.program.focus()
        if not window or window["hwnd"] != self.form["hwnd"]:
            return None
        if child and 0 < child["id"] <= len(driver.CONTROLS):
            return driver.CONTROLS[child["id"] - 1]
        return "Form1"

    def _focused_text(self):
        window, child = self.program.focus()
        return child["text"] if child else None

    def caret_text(self):
        return self._focused_text()

    def _boxes(self):
        return self.program.boxes()

    def box_faults(self, box):
        if box["owner"] != self.form["owner"]:
            return ["the box is not owned by the application window"]
        return []

    def _main_window_enabled(self):
        return self._form()["enabled"]

    def _running(self):
        return self.program.running()

    def _exit_code(self):
        return self.program.wait_exit(0)

    def _window(self):
        window = self.program.window(self.form["hwnd"]) if self.form else None
        if not window or not window["visible"]:
            return None
        return {"place": window["rect"], "title": window["text"]}

    def _frame(self):
        window = self._form()
        return {"outer": window["rect"], "title bar": window["client"][1] > window["rect"][1]}

    def _box_width(self):
        return self.program.boxes()[0]["rect"][2]

    def _windows_left(self):
        return len(self.program.windows(visible=False))

    def _window_state(self):
        window = self.program.window(self.form["hwnd"])
        return "maximised" if window["zoomed"] else "minimised" if window["iconic"] else "normal"

    def _scroll_bars(self):
        style = int(self.program.window(self.form["hwnd"])["style"], 16)
        return {"horizontal": bool(style & WS_HSCROLL), "vertical": bool(style & WS_VSCROLL)}

    def _controls(self):
        """{control: {"class", "rect" (in the client area), "text"}}."""
        window = self.program.window(self.form["hwnd"])
        return {name: {"class": c["class"], "rect": c["client_rect"], "text": c["text"]}
                for name in driver.CONTROLS for c in [self._control(name, window)]}

    def _labels(self):
        return {name: {"rect": control["rect"], "text": control["text"]}
                for name, control in self._controls().items() if name.startswith("Label")}

    def _taskbar(self, part=None):
        """The application window that is the taskbar entry, how many visible
        unowned windows that are no tool windows the program has (the taskbar
        shows those), and how many program buttons the desktop's taskbar has
        (it draws the entry's caption itself and holds no text to read)."""
        entry = self.program.window(self.entry["hwnd"])
        shown = [w for w in self.program.windows()
                 if w["owner"] == 0 and not int(w["exstyle"], 16) & WS_EX_TOOLWINDOW]
        seen = {"class": entry["class"], "text": entry["text"], "owner": entry["owner"],
                "size": entry["rect"][2:], "iconic": entry["iconic"],
                "unowned windows": [w["hwnd"] for w in shown] == [entry["hwnd"]],
                "buttons": len(self.session.taskbar_entries())}
        return seen[part] if part else seen

    # The fields' menu: the open popup, read in the program's own process.

    def _popup(self):
        """{"hwnd", "rect", "items"} of the open popup menu, None when none is."""
        answer = self.session.reader.ask("menu")
        return answer.get("menu")

    def _open_menu(self):
        """The open menu's items as it holds them: texts with their "&", "-"
        for a separator; None when no menu is open."""
        popup = self._popup()
        if popup is None:
            return None
        return ["-" if item["separator"] else item["text"] for item in popup["items"]]

    def _menu(self, field):
        """The items of the menu a right click into field opens."""
        if self._popup() is None:
            x, y, _, h = self._control(field)["rect"]
            self.session.click(x + MENU_CLICK_X, y + h // 2, button=3)
            wait_until(self._popup, self.wine.timeout / 3)
        return self._open_menu()

    def _enabled_menu_items(self):
        """The texts of the open menu's enabled items; None when none is open."""
        popup = self._popup()
        if popup is None:
            return None
        return [item["text"] for item in popup["items"]
                if not item["separator"] and item["enabled"]]

    def _menu_place(self, field):
        """Whether the open menu's top left corner is at field's centre,
        where the keyboard opens it, or at the mouse pointer."""
        popup = self._popup()
        if popup is None:
            return None
        x, y, w, h = self._control(field)["rect"]
        place = dict(line.split("=") for line in
                     self.session.xdo("getmouselocation", "--shell").split())
        corner = tuple(popup["rect"][:2])
        return {"at field centre": corner == (x + w // 2, y + h // 2),
                "at pointer": corner == (int(place["X"]), int(place["Y"]))}

    def _choose_menu_item(self, text):
        """Clicks the open menu's item of that text."""
        popup = wait_until(self._popup, self.wine.timeout)
        if popup is None:
            raise HarnessError("no menu is open")
        items = [item for item in popup["items"] if item["text"] == text]
        if not items:
            raise HarnessError("the menu has no item %r" % text)
        x, y, w, h = items[0]["rect"]
        self.session.click(x + w // 2, y + h // 2)

    def _hidden_form(self):
        """Whether the program has exactly one Form1, not shown."""
        forms = [w for w in self.program.windows(visible=False) if w["class"] == "TForm1"]
        return len(forms) == 1 and not forms[0]["visible"]

    def stop(self):
        self.program.stop()
        wait_until(lambda: not self.program.windows(visible=False), TIMEOUT)
        for undo in reversed(self.undo):
            undo()
        self.undo = []
