"""Drives Windows programs under Wine in an X server of their own.

A session is one Xvfb, one Wine prefix (a copy of the run's fresh prefix)
with a persistent wineserver, and the test reader running inside it. Input
goes in as real X events (xdotool); what the windows hold is read back by
the reader as the system keeps it: classes, texts, geometry, state, focus.

    session = WineSession(reader_exe, prefix_template)
    session.start()
    program = session.launch(exe)                 # or show=SW_SHOWMAXIMIZED
    form = program.wait_window(caption="Form1")
    program.point_into(form)                      # keys go where the pointer is
    session.key("End", "shift+Home"); session.type("12,5")
    program.click_child(program.child(form, cls="Button", text="&Zylinder"))
    box = program.wait_box()                      # caption, text, buttons, icon
    window, focused = program.focus()
    assert program.wait_exit() == 0
    session.stop()

Window records are the reader's JSON: hwnd, class, text, rect (screen x, y,
width, height), visible, enabled, style and exstyle (hex); top-level ones add
pid, exe, owner, client (screen rectangle of the client area), iconic,
zoomed and children, each child adding id, parent and client_rect
(relative to its parent's client area).
"""

import errno
import json
import os
import select
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))

from xinput import hold_clipboard  # noqa: E402
from harness import (HarnessError, TIMEOUT, _read_line_from_fd, _stop_group,  # noqa: E402
                     spawn, wait_until)

SCREEN = (1600, 1000)
# Show requests a program can be started with.
SW_SHOWNORMAL, SW_SHOWMINIMIZED, SW_SHOWMAXIMIZED, SW_SHOWMINNOACTIVE = 1, 2, 3, 7
BOX_CLASS = "#32770"
# Control ids of the system message box: its text and its icon.
BOX_TEXT_ID = 0xFFFF
BOX_ICON_ID = 0x440
SS_TYPEMASK, SS_ICON = 0x1F, 0x03

__all__ = ["HarnessError", "WineSession", "WineProgram", "wait_until", "find_wine"]


def find_wine(name):
    """Debian keeps wine64 and wineserver off PATH."""
    found = shutil.which(name)
    if found:
        return found
    for directory in ("/usr/lib/wine", "/usr/lib/x86_64-linux-gnu/wine"):
        path = os.path.join(directory, name)
        if os.access(path, os.X_OK):
            return path
    raise HarnessError("%s not found (Debian package wine64)" % name)


# Files Wine only reads: the prefix's programs and libraries, its tables and
# fonts. Everything else (the registry, .ini files) is copied, since Wine may
# rewrite it in place.
_SHARED_SUFFIXES = (".dll", ".exe", ".drv", ".sys", ".ocx", ".cpl", ".acm", ".ax", ".ds",
                    ".com", ".tlb", ".nls", ".msstyles", ".fon", ".ttf", ".ttc")


def copy_prefix(template, target):
    """A prefix of the test's own in a fraction of a second: the large files
    Wine only reads are linked, not copied."""
    for root, dirs, files in os.walk(template):
        relative = os.path.relpath(root, template)
        os.makedirs(os.path.join(target, relative), exist_ok=True)
        for name in dirs + files:
            source = os.path.join(root, name)
            destination = os.path.join(target, relative, name)
            if os.path.islink(source):
                os.symlink(os.readlink(source), destination)
            elif name in files:
                if name.lower().endswith(_SHARED_SUFFIXES):
                    try:
                        os.link(source, destination)
                    except OSError as error:
                        # The temporary folder on another file system.
                        if error.errno != errno.EXDEV:
                            raise
                        shutil.copy2(source, destination)
                else:
                    shutil.copy2(source, destination)


class Reader:
    """The test reader, started once per session; one JSON line per command."""

    def __init__(self, session, exe):
        self.log = open(os.path.join(session.workdir, "reader.log"), "wb")
        self.proc = spawn([session.wine64, exe], env=session.env, cwd=session.workdir,
                          stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=self.log)
        self.buffer = b""

    def ask(self, command, timeout=TIMEOUT):
        if self.proc.poll() is not None:
            raise HarnessError("test reader ended with code %s" % self.proc.returncode)
        self.proc.stdin.write(command.encode() + b"\n")
        self.proc.stdin.flush()
        fd = self.proc.stdout.fileno()
        end = time.monotonic() + timeout
        while b"\n" not in self.buffer:
            left = end - time.monotonic()
            if left <= 0 or not select.select([fd], [], [], left)[0]:
                raise HarnessError("test reader gave no answer to %r" % command)
            chunk = os.read(fd, 65536)
            if not chunk:
                raise HarnessError("test reader closed its output")
            self.buffer += chunk
        line, _, self.buffer = self.buffer.partition(b"\n")
        return json.loads(line.decode())

    def stop(self):
        if self.proc.poll() is None:
            try:
                self.proc.stdin.write(b"quit\n")
                self.proc.stdin.close()
                self.proc.wait(5)
            except (OSError, subprocess.TimeoutExpired):
                pass
        _stop_group(self.proc)
        self.proc.stdout.close()
        self.log.close()


class WineSession:
    """Xvfb, a Wine prefix with a persistent wineserver and the test reader."""

    def __init__(self, reader_exe, prefix_template=None, lang="de_DE.UTF-8", keyboard="de"):
        self.keyboard = keyboard
        self.reader_exe = os.path.abspath(reader_exe)
        self.prefix_template = prefix_template and os.path.abspath(prefix_template)
        self.lang = lang
        self.wine64 = find_wine("wine64")
        self.wineserver_exe = find_wine("wineserver")
        self.workdir = None
        self.xvfb = None
        self.wineserver = None
        self.reader = None
        self.env = {}
        self.figures = {}

    # Start and end ------------------------------------------------------------

    def start(self):
        for tool in ("Xvfb", "xdotool", "import", "setxkbmap"):
            if not shutil.which(tool):
                raise HarnessError("missing tool: " + tool)
        # Beside the template, so its files can be linked: a temporary folder
        # may lie on another file system.
        beside = os.path.dirname(self.prefix_template) if self.prefix_template else None
        self.workdir = tempfile.mkdtemp(prefix="koerper-wine-", dir=beside)
        display = self._start_xvfb()
        prefix = os.path.join(self.workdir, "prefix")
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("WINE", "LC_", "XDG_", "DBUS_", "WAYLAND"))}
        env.update(DISPLAY=display, HOME=self.workdir, WINEPREFIX=prefix, WINEARCH="win64",
                   WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d",
                   LANG=self.lang, LC_ALL=self.lang)
        env.pop("XAUTHORITY", None)
        self.env = env
        # A German keyboard: the umlauts are keys of their own, so xdotool
        # need not remap a key while Wine reads the map.
        if self.keyboard:
            subprocess.run(["setxkbmap", "-layout", self.keyboard], env=env, check=True,
                           capture_output=True, timeout=TIMEOUT)
        started = time.monotonic()
        if self.prefix_template:
            copy_prefix(self.prefix_template, prefix)
        else:
            self._make_prefix()
        self.figures["prefix_s"] = time.monotonic() - started
        # One server for the whole session, so each program starts quickly.
        with open(os.path.join(self.workdir, "wineserver.log"), "wb") as log:
            self.wineserver = spawn([self.wineserver_exe, "-f", "-p"], env=env,
                                    stdin=subprocess.DEVNULL, stdout=log, stderr=log)
        started = time.monotonic()
        self.reader = Reader(self, self.reader_exe)
        self.reader.ask("dump", timeout=60)
        self.figures["reader_start_s"] = time.monotonic() - started

    def _start_xvfb(self):
        read_fd, write_fd = os.pipe()
        try:
            with open(os.path.join(self.workdir, "xvfb.log"), "wb") as log:
                self.xvfb = spawn(
                    ["Xvfb", "-displayfd", str(write_fd), "-screen", "0",
                     "%dx%dx24" % SCREEN, "-nolisten", "tcp", "-noreset"],
                    pass_fds=(write_fd,), stdin=subprocess.DEVNULL,
                    stdout=subprocess.DEVNULL, stderr=log)
            os.close(write_fd)
            return ":" + _read_line_from_fd(read_fd, TIMEOUT)
        finally:
            os.close(read_fd)

    def _make_prefix(self):
        here = os.path.dirname(os.path.abspath(__file__))
        subprocess.run([os.path.join(here, "wine.sh"), "prefix", self.env["WINEPREFIX"]],
                       env=self.env, check=True, timeout=180)

    def stop(self):
        if self.reader:
            self.reader.stop()
            self.reader = None
        if self.workdir and self.env:
            subprocess.run([self.wineserver_exe, "-k"], env=self.env, capture_output=True,
                           timeout=30)
        _stop_group(self.wineserver)
        _stop_group(self.xvfb)
        if self.workdir:
            shutil.rmtree(self.workdir, ignore_errors=True)
            self.workdir = None

    # Windows programs ---------------------------------------------------------

    def wine(self, *args, timeout=TIMEOUT, lang=None):
        """Runs a Windows program to its end; the CompletedProcess."""
        env = dict(self.env)
        if lang:
            env.update(LANG=lang, LC_ALL=lang)
        return subprocess.run([self.wine64, *map(str, args)], env=env, cwd=self.workdir,
                              capture_output=True, timeout=timeout)

    def launch(self, exe, args=(), lang=None, name=None, show=None):
        """Starts a Windows program; name is the program file whose windows
        count as its own, when exe is a launcher such as start. With a show
        request (SW_...) the reader starts it, in the session's language."""
        return WineProgram(self, exe, args, lang, name, show)

    @staticmethod
    def windows_path(path):
        """A Unix path as the Windows programs see it (drive Z: is /)."""
        if len(path) > 1 and path[1] == ":":
            return path
        return "Z:" + os.path.abspath(path).replace("/", "\\")

    def unix_path(self, windows_path):
        """Where a path of drive C: lies in the prefix."""
        drive, _, rest = windows_path.partition(":")
        if drive.upper() != "C":
            raise HarnessError("not on drive C: " + windows_path)
        return os.path.join(self.env["WINEPREFIX"], "drive_c", *rest.strip("\\").split("\\"))

    # Reading ------------------------------------------------------------------

    def dump(self):
        """Everything the reader sees: {'foreground', 'windows', 'threads'}."""
        return self.reader.ask("dump")

    def windows(self, exe=None, visible=True):
        """Top-level windows, of one program file (by name) if given."""
        found = []
        for window in self.dump()["windows"]:
            if exe and window["exe"].lower() != exe.lower():
                continue
            if visible and not window["visible"]:
                continue
            found.append(window)
        return found

    def taskbar(self):
        """The virtual desktop's taskbar: its window, whose children are the
        Start button followed by one button for each program entry."""
        for window in self.windows("explorer.exe"):
            if window["class"] == "Shell_TrayWnd":
                return window
        return None

    def taskbar_entries(self):
        """The taskbar's visible program buttons, left to right."""
        bar = self.taskbar()
        if not bar:
            return []
        buttons = [c for c in bar["children"] if c["class"] == "Button" and c["visible"]]
        return sorted(buttons, key=lambda b: b["rect"][0])[1:]

    def close_window(self, hwnd):
        return self.reader.ask("close %d" % hwnd)["ok"]

    def post(self, hwnd, message, wparam=0, lparam=0):
        return self.reader.ask("post %d %d %d %d" % (hwnd, message, wparam, lparam))["ok"]

    # The system's announcements ---------------------------------------------

    def set_decimal(self, symbol):
        """Changes the user's decimal symbol and announces it as the regional
        settings do."""
        result = self.wine("reg", "add", r"HKCU\Control Panel\International", "/v", "sDecimal",
                           "/d", symbol, "/f")
        if result.returncode != 0:
            raise HarnessError("reg add sDecimal failed")
        return self.setting_changed("intl")

    def setting_changed(self, section="intl"):
        return self.reader.ask("settingchange " + section)["ok"]

    def taskbar_created(self):
        return self.reader.ask("taskbarcreated")["ok"]

    def decimal_of_new_process(self, lang=None):
        """LOCALE_SDECIMAL as a program started now sees it, under the
        session's language or lang."""
        result = self.wine(self.reader_exe, "decimal", lang=lang)
        return json.loads(result.stdout.decode())["decimal"]

    # Input --------------------------------------------------------------------

    def xdo(self, *args):
        # The X tools need a UTF-8 locale that exists on every machine.
        env = dict(self.env, LANG="C.UTF-8", LC_ALL="C.UTF-8")
        result = subprocess.run(["xdotool", *map(str, args)], env=env,
                                capture_output=True, timeout=TIMEOUT)
        if result.returncode != 0:
            raise HarnessError("xdotool %s: %s" % (" ".join(map(str, args)),
                                                   result.stderr.decode(errors="replace")))
        return result.stdout.decode()

    def key(self, *keys):
        self.xdo("key", "--delay", "30", *keys)

    def type(self, text):
        self.xdo("type", "--delay", "30", "--", text)

    def hold_clipboard(self, text, attempts=3):
        """An xclip that owns the X clipboard with text, returned once a
        program in the prefix reads that text from the clipboard. When a
        program that owned the clipboard has just ended, Wine may keep
        serving its older text while the X clipboard already holds the new
        one: so the prefix empties the clipboard first, and the text is put
        on it again until the prefix reads it. This is the harness's own
        clipboard; the paste into the program is still made once
        (paste_into)."""
        env = dict(self.env, LANG="C.UTF-8", LC_ALL="C.UTF-8")
        seen = None
        for _ in range(attempts):
            # Owned by the prefix first, and empty: Wine then gives the
            # clipboard up to the X owner that comes next, and takes its text.
            self.reader.ask("emptyclipboard")
            wait_until(lambda: not self.reader.ask("clipboard")["text"], TIMEOUT / 3)
            holder = hold_clipboard(env, text)
            if wait_until(lambda: self.reader.ask("clipboard")["text"] == text, TIMEOUT / 3):
                return holder
            seen = self.reader.ask("clipboard")["text"]
            holder.kill()
            holder.wait()
        raise HarnessError("the clipboard does not hold the text to paste inside the prefix: "
                           + describe_text(seen, text))

    def paste_into(self, click, read, text, timeout=4 * TIMEOUT):
        """Replaces the text of a one-line field by pasting text, which the
        clipboard must hold already: click() puts the caret into the field,
        read() gives its text. Wine fetches the text from X when a program
        asks for it, a long one slowly, and gives an older text until it has
        seen the clipboard's new owner: so the paste waits until a program
        in the prefix reads the whole text from the clipboard, and is made
        once."""
        held = wait_until(lambda: self.reader.ask("clipboard", timeout)["text"] == text, timeout)
        if not held:
            raise HarnessError("the clipboard does not hold the text to paste inside the prefix: "
                               + describe_text(self.reader.ask("clipboard", timeout)["text"],
                                               text))
        click()
        self.key("End", "shift+Home", "ctrl+v")
        if not wait_until(lambda: read() == text, timeout):
            raise HarnessError("the pasted text did not arrive whole: the field holds "
                               + describe_text(read(), text))

    def move(self, x, y):
        self.xdo("mousemove", x, y)

    def click(self, x, y, button=1):
        # mousedown/mouseup do without the pause that "click" adds.
        self.xdo("mousemove", x, y, "mousedown", button, "mouseup", button)

    def screenshot(self, path):
        subprocess.run(["import", "-window", "root", path], env=self.env, capture_output=True,
                       timeout=TIMEOUT)


def describe_text(got, wanted):
    """What a text holds beside the one wanted: its length and where the
    two part."""
    if got is None:
        return "no text (%d characters wanted)" % len(wanted)
    common = 0
    while common < min(len(got), len(wanted)) and got[common] == wanted[common]:
        common += 1
    return "%d of %d characters, the same up to %d: %r instead of %r" % (
        len(got), len(wanted), common, got[common:common + 20], wanted[common:common + 20])


def message_box(window):
    """The parts of a system message box: caption, text, buttons, icon."""
    text, buttons, icon = None, [], False
    for child in window["children"]:
        if child["class"].lower() == "static":
            style = int(child["style"], 16)
            if (style & SS_TYPEMASK) == SS_ICON or child["id"] == BOX_ICON_ID:
                icon = True
            elif child["id"] == BOX_TEXT_ID:
                text = child["text"]
        elif child["class"].lower() == "button":
            buttons.append(child["text"])
    return {"hwnd": window["hwnd"], "caption": window["text"], "text": text,
            "buttons": buttons, "icon": icon, "owner": window["owner"],
            "enabled": window["enabled"], "rect": window["rect"]}


class WineProgram:
    """One running Windows program, started through wine64."""

    def __init__(self, session, exe, args=(), lang=None, name=None, show=None):
        self.session = session
        self.exe_name = name or os.path.basename(exe.replace("\\", "/"))
        self.log_path = os.path.join(session.workdir, self.exe_name + ".log")
        self.log = open(self.log_path, "wb")
        self.started = time.monotonic()
        self.pid = None
        self.proc = None
        self.exit_code = None
        self.startup_s = None
        if show is not None:
            # Through the reader, which passes the show request on.
            words = [session.windows_path(exe) if os.path.exists(exe) else exe, *map(str, args)]
            line = " ".join('"%s"' % w if " " in w else w for w in words)
            answer = session.reader.ask("start %d %s" % (show, line))
            if "pid" not in answer:
                raise HarnessError("could not start %s: %s" % (exe, answer))
            self.pid = answer["pid"]
            return
        env = dict(session.env)
        # Wine's own errors in the program's log, which a failure report shows.
        env["WINEDEBUG"] = "-all,err+all"
        if lang:
            env.update(LANG=lang, LC_ALL=lang)
        if os.path.exists(exe):
            exe = os.path.abspath(exe)
        self.proc = spawn([session.wine64, exe, *map(str, args)], env=env, cwd=session.workdir,
                          stdin=subprocess.DEVNULL, stdout=self.log, stderr=subprocess.STDOUT)

    # Windows ------------------------------------------------------------------

    def windows(self, visible=True):
        return [w for w in self.session.windows(self.exe_name, visible)
                if self.pid is None or w["pid"] == self.pid]

    def wait_window(self, caption=None, cls=None, timeout=TIMEOUT):
        """Waits for a visible top-level window of the program; returns it."""
        def find():
            if not self.running():
                raise HarnessError("%s ended with code %s before its window showed:\n%s"
                                   % (self.exe_name, self.wait_exit(0), self.output()))
            for window in self.windows():
                if caption is not None and window["text"] != caption:
                    continue
                if cls is not None and window["class"] != cls:
                    continue
                return window
            return None
        window = wait_until(find, timeout)
        if not window:
            raise HarnessError("no window %r of class %r appeared" % (caption, cls))
        if self.startup_s is None:
            self.startup_s = time.monotonic() - self.started
        self.pid = window["pid"]
        return window

    def window(self, hwnd):
        """The current state of one of the program's top-level windows."""
        for window in self.windows(visible=False):
            if window["hwnd"] == hwnd:
                return window
        return None

    @staticmethod
    def child(window, cls=None, text=None, id=None):
        for child in window["children"]:
            if cls is not None and child["class"].lower() != cls.lower():
                continue
            if text is not None and child["text"] != text:
                continue
            if id is not None and child["id"] != id:
                continue
            return child
        raise HarnessError("no child %s/%r/%s in %r" % (cls, text, id, window["text"]))

    def focus(self):
        """(window, child) holding the keyboard focus of the program's thread;
        child is None when a top-level window itself has it."""
        dump = self.session.dump()
        windows = [w for w in dump["windows"] if w["pid"] == self.pid]
        focus = None
        for info in dump["threads"].values():
            if info and info["focus"] and any(w["hwnd"] == info["active"] for w in windows):
                focus = info["focus"]
        for window in windows:
            if window["hwnd"] == focus:
                return window, None
            for child in window["children"]:
                if child["hwnd"] == focus:
                    return window, child
        return None, None

    def boxes(self):
        return [message_box(w) for w in self.windows() if w["class"] == BOX_CLASS]

    def wait_box(self, timeout=TIMEOUT):
        boxes = wait_until(self.boxes, timeout)
        if not boxes:
            raise HarnessError("no message box appeared")
        return boxes[0]

    def wait_no_box(self, timeout=TIMEOUT):
        return wait_until(lambda: not self.boxes(), timeout)

    # Input --------------------------------------------------------------------

    def point_into(self, window):
        """Keys go to the X window under the pointer, so it rests on the
        window's client area first."""
        x, y, w, h = window["client"]
        self.session.move(x + w - 4, y + h - 4)

    def click_child(self, child):
        x, y, w, h = child["rect"]
        self.session.click(x + w // 2, y + h // 2)

    # End ----------------------------------------------------------------------

    def running(self):
        if self.proc is None:
            return self.wait_exit(0) is None
        return self.proc.poll() is None

    def wait_exit(self, timeout=TIMEOUT):
        """The exit code, None if the program still runs after timeout."""
        if self.proc is not None:
            try:
                return self.proc.wait(timeout)
            except subprocess.TimeoutExpired:
                return None
        if self.exit_code is None:
            answer = self.session.reader.ask("wait %d %d" % (self.pid, timeout * 1000),
                                             timeout=timeout + TIMEOUT)
            self.exit_code = answer.get("exit")
        return self.exit_code

    def stop(self):
        if self.proc is not None:
            _stop_group(self.proc)
        elif self.exit_code is None and self.session.reader:
            self.session.reader.ask("kill %d" % self.pid)
        self.log.close()

    def output(self):
        self.log.flush()
        with open(self.log_path, "rb") as f:
            return f.read().decode(errors="replace")
