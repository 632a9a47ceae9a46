"""Drives the real Koerper executable in an X server of its own.

Input goes in as real X events (xdotool); what the window shows is read
back as a user could: through the clipboard, window properties and, where
the accessibility bus can be started, through AT-SPI.
"""

import ctypes
import os
import select
import shutil
import signal
import subprocess
import tempfile
import time

import atspi

# Outer geometry of the main window on the screen.
WINDOW = (444, 225, 964, 656)

# Client-area rectangles (x, y, width, height) of the controls.
CONTROLS = {
    "Panel1": (200, 48, 633, 81),
    "PanelEingabe": (104, 160, 569, 33),
    "Eingabe1": (208, 208, 153, 28),
    "Eingabe2": (584, 208, 121, 28),
    "Eingabe3": (208, 264, 121, 28),
    "Zylinder": (104, 328, 113, 41),
    "Kegel": (240, 328, 113, 41),
    "Wuerfel": (376, 328, 113, 41),
    "Wiederholen": (696, 328, 113, 41),
    "AusgabeFlaeche": (232, 424, 121, 28),
    "AusgabeVolumen": (552, 424, 121, 28),
    "Schliessen": (624, 512, 169, 33),
}
FIELDS = ("Eingabe1", "Eingabe3", "Eingabe2", "AusgabeFlaeche", "AusgabeVolumen")

# A spot of the client area where no control lies.
IDLE_SPOT = (30, 600)

BOX_TITLE = "Koerper"
# How long anything the program is asked to do may take to show: waits end
# as soon as it shows, so only a failure waits this long.
TIMEOUT = 30.0
# How long a copy may take before the copied selection counts as empty;
# only a read of nothing waits this long.
EMPTY_WAIT = 5.0
# How long a forbidden reaction is given at least to show before its absence
# counts; the runner waits longer where the program answered slowly.
SETTLE = 1.0
# The keyboard of a German user: every character of the cases has a key of
# its own, so xdotool never changes the map under the program.
KEYBOARD = "de"


class HarnessError(Exception):
    pass


def set_keyboard(env, layout=KEYBOARD):
    """Gives the X server of env the keyboard layout; before any client
    starts, so that every one reads this map. Needs a server started with
    -noreset, which would otherwise drop the map with the last client."""
    subprocess.run(["setxkbmap", "-layout", layout], env=env, check=True,
                   capture_output=True, timeout=TIMEOUT)


def wait_until(predicate, timeout=TIMEOUT, interval=0.02):
    """Polls predicate until it returns something true; returns its last value."""
    end = time.monotonic() + timeout
    while True:
        value = predicate()
        if value or time.monotonic() >= end:
            return value
        time.sleep(interval)


def _read_line_from_fd(fd, timeout):
    data = b""
    end = time.monotonic() + timeout
    while not data.endswith(b"\n"):
        left = end - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            raise HarnessError("no answer on the start-up pipe")
        chunk = os.read(fd, 256)
        if not chunk:
            raise HarnessError("start-up pipe closed early")
        data += chunk
    return data.decode().strip()


def _die_with_parent():
    """Child side of Popen: end when the test process ends, however it ends."""
    os.setsid()
    try:
        ctypes.CDLL(None, use_errno=True).prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG
    except (OSError, AttributeError):
        pass


def spawn(args, **kw):
    """Popen in a process group of its own that does not outlive the tests."""
    return subprocess.Popen(args, preexec_fn=_die_with_parent, **kw)


def _stop_group(proc, grace=3.0):
    if proc is None or proc.poll() is not None:
        return
    try:
        os.killpg(proc.pid, signal.SIGTERM)
    except ProcessLookupError:
        return
    try:
        proc.wait(grace)
    except subprocess.TimeoutExpired:
        try:
            os.killpg(proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        proc.wait(grace)


_RUNNING = []


def stop_all():
    """Stops every desktop still running, as after an interrupted run."""
    for desktop in list(_RUNNING):
        desktop.stop()


class Desktop:
    """Xvfb and, when available, a D-Bus session with the accessibility bus,
    with a scratch directory of their own."""

    def __init__(self, window_manager=False, dpi=None):
        self.window_manager = window_manager
        self.dpi = dpi
        self.wm = None
        self.workdir = None
        self.xvfb = None
        self.dbus = None
        self.a11y = None
        self.a11y_problem = None
        self.env = {}

    def start(self):
        for tool in ("Xvfb", "xdotool", "xclip", "xwininfo", "import", "setxkbmap", "xmodmap"):
            if not shutil.which(tool):
                raise HarnessError("missing tool: " + tool)
        self.workdir = tempfile.mkdtemp(prefix="koerper-e2e-")
        _RUNNING.append(self)
        read_fd, write_fd = os.pipe()
        try:
            with open(os.path.join(self.workdir, "xvfb.log"), "wb") as log:
                self.xvfb = spawn(
                    ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1600x1000x24",
                     "-nolisten", "tcp", "-noreset"],
                    pass_fds=(write_fd,), stdin=subprocess.DEVNULL,
                    stdout=subprocess.DEVNULL, stderr=log)
            os.close(write_fd)
            display = ":" + _read_line_from_fd(read_fd, TIMEOUT)
        finally:
            os.close(read_fd)
        runtime = os.path.join(self.workdir, "runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("QT_", "WAYLAND", "DBUS_", "AT_SPI", "LC_", "XDG_"))}
        env.update(DISPLAY=display, XDG_RUNTIME_DIR=runtime, HOME=self.workdir,
                   QT_QPA_PLATFORM="xcb", LANG="C.UTF-8", LC_ALL="C.UTF-8")
        env.pop("XAUTHORITY", None)
        self.env = env
        set_keyboard(env)
        if self.dpi:
            # The resolution desktops announce in the root window's resources.
            subprocess.run(["xrdb", "-nocpp", "-merge"], input=b"Xft.dpi: %d\n" % self.dpi,
                           env=env, check=True, timeout=TIMEOUT)
        self._start_a11y()
        if self.window_manager:
            self._start_window_manager()

    def _start_window_manager(self):
        if not shutil.which("openbox"):
            raise HarnessError("missing tool: openbox")
        with open(os.path.join(self.workdir, "openbox.log"), "wb") as log:
            self.wm = spawn(["openbox", "--sm-disable"], env=self.env,
                            stdin=subprocess.DEVNULL, stdout=log, stderr=log)
        # The manager announces itself on the root window once it runs.
        wait_until(lambda: b"_NET_SUPPORTING_WM_CHECK(WINDOW)" in self.run(
            "xprop", "-root", "_NET_SUPPORTING_WM_CHECK", check=False).stdout)

    def _start_a11y(self):
        if not shutil.which("dbus-daemon"):
            self.a11y_problem = "dbus-daemon not found (Debian packages dbus-daemon, at-spi2-core)"
            return
        read_fd, write_fd = os.pipe()
        try:
            with open(os.path.join(self.workdir, "dbus.log"), "wb") as log:
                self.dbus = spawn(
                    ["dbus-daemon", "--session", "--nofork", "--print-address=%d" % write_fd],
                    pass_fds=(write_fd,), env=self.env, stdin=subprocess.DEVNULL,
                    stdout=subprocess.DEVNULL, stderr=log)
            os.close(write_fd)
            address = _read_line_from_fd(read_fd, TIMEOUT)
        finally:
            os.close(read_fd)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address
        try:
            self.a11y = atspi.Atspi(address)
        except (OSError, atspi.DBusError) as error:
            self.a11y_problem = ("accessibility bus unavailable (%s); is at-spi2-core installed?"
                                 % error)
            self.a11y = None

    def stop(self):
        if self.a11y:
            self.a11y.close()
            self.a11y = None
        # The session bus' group holds the bus launcher and registry too.
        _stop_group(self.wm)
        _stop_group(self.dbus)
        _stop_group(self.xvfb)
        if self in _RUNNING:
            _RUNNING.remove(self)
        if self.workdir:
            shutil.rmtree(self.workdir, ignore_errors=True)
            self.workdir = None

    def has_pointer(self):
        """Whether the display has a pointer that xdotool can move."""
        return True

    def run(self, *args, check=True, timeout=TIMEOUT):
        result = subprocess.run(list(map(str, args)), env=self.env, capture_output=True,
                                timeout=timeout)
        if check and result.returncode != 0:
            raise HarnessError("%s failed: %s" % (" ".join(map(str, args)),
                                                  result.stderr.decode(errors="replace")))
        return result

    def xdo(self, *args, **kw):
        return self.run("xdotool", *args, **kw).stdout.decode()

    def screenshot(self, path, window="root"):
        self.run("import", "-window", window, path, check=False)

    def windows_named(self, name):
        result = self.run("xdotool", "search", "--onlyvisible", "--name",
                          "^%s$" % name, check=False)
        return [int(w) for w in result.stdout.split()]

    # Clipboard -----------------------------------------------------------

    def _hold_clipboard(self, text):
        """An xclip that owns the clipboard until someone else copies."""
        holder = subprocess.Popen(
            ["xclip", "-selection", "clipboard", "-t", "UTF8_STRING", "-quiet"],
            env=self.env, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        holder.stdin.write(text.encode())
        holder.stdin.close()
        if not wait_until(lambda: self.clipboard() == text):
            holder.kill()
            raise HarnessError("could not put a marker into the clipboard")
        return holder

    def clipboard(self):
        result = self.run("xclip", "-o", "-selection", "clipboard", "-t", "UTF8_STRING",
                          check=False)
        if result.returncode != 0:
            return None
        return result.stdout.decode(errors="replace")

    def copy_with(self, *xdo_args):
        """Runs xdotool with the given actions (which should copy) and
        returns what arrived in the clipboard, "" if nothing did."""
        marker = "<<nothing copied %d>>" % time.monotonic_ns()
        holder = self._hold_clipboard(marker)

        def copied():
            text = self.clipboard()
            return None if text == marker else text
        try:
            self.xdo(*xdo_args)
            return wait_until(copied, EMPTY_WAIT) or ""
        finally:
            if holder.poll() is None:
                holder.kill()
            holder.wait()


class WestonDesktop(Desktop):
    """A headless Wayland compositor (weston) that offers X11 through XWayland,
    with the accessibility bus. It has no input devices: programs are driven
    through AT-SPI, and X tools only read."""

    def __init__(self):
        super().__init__()
        self.weston = None
        self.socket = "koerper-wayland-%d" % os.getpid()

    def start(self):
        for tool in ("weston", "Xwayland", "xdotool", "xprop", "xwininfo"):
            if not shutil.which(tool):
                raise HarnessError("missing tool: " + tool)
        self.workdir = tempfile.mkdtemp(prefix="koerper-wayland-")
        _RUNNING.append(self)
        runtime = os.path.join(self.workdir, "runtime")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        env = {k: v for k, v in os.environ.items()
               if not k.startswith(("QT_", "WAYLAND", "DBUS_", "AT_SPI", "LC_", "XDG_",
                                    "DISPLAY"))}
        env.update(XDG_RUNTIME_DIR=runtime, HOME=self.workdir, LANG="C.UTF-8", LC_ALL="C.UTF-8")
        env.pop("XAUTHORITY", None)
        log_path = os.path.join(self.workdir, "weston.log")
        with open(os.path.join(self.workdir, "weston.out"), "wb") as out:
            self.weston = spawn(["weston", "--backend=headless-backend.so", "--xwayland",
                                 "--width=1600", "--height=1000", "--idle-time=0",
                                 "--socket=" + self.socket, "--log=" + log_path],
                                env=env, stdin=subprocess.DEVNULL, stdout=out, stderr=out)

        def x_display():
            if self.weston.poll() is not None:
                raise HarnessError("weston ended with code %s" % self.weston.returncode)
            try:
                with open(log_path, errors="replace") as log:
                    for line in log:
                        if "xserver listening on display" in line:
                            return line.rsplit(" ", 1)[-1].strip()
            except FileNotFoundError:
                pass
            return None
        display = wait_until(x_display)
        if not display:
            raise HarnessError("weston offered no X display")
        env.update(WAYLAND_DISPLAY=self.socket, DISPLAY=display)
        self.env = env
        self._start_a11y()

    def stop(self):
        _stop_group(self.weston)
        super().stop()

    def has_pointer(self):
        # Moving XWayland's pointer without a seat ends the X server.
        return False

    def screenshot(self, path, window="root"):
        if window != "root":
            super().screenshot(path, window)


class App:
    """One running Koerper with its main window."""

    def __init__(self, desktop, exe, lang, log_path, args=()):
        self.desktop = desktop
        env = dict(desktop.env, LANG=lang, LC_ALL=lang,
                   QT_ACCESSIBILITY="1", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        self.log_path = log_path
        self.log = open(log_path, "wb")
        self.proc = spawn([exe, *args], env=env, cwd=desktop.workdir,
                          stdin=subprocess.DEVNULL, stdout=self.log, stderr=subprocess.STDOUT)
        self.wid = None
        self.origin = None
        self.node = None

    # Start and end --------------------------------------------------------

    def wait_for_window(self):
        def find():
            if self.proc.poll() is not None:
                raise HarnessError("Koerper ended during start-up with code %s:\n%s"
                                   % (self.proc.returncode, self.output()))
            wins = self.desktop.windows_named("Form1")
            return wins[0] if wins else None
        self.wid = wait_until(find)
        if not self.wid:
            raise HarnessError("no visible window 'Form1' appeared")
        self.origin = self.geometry()[:2]
        return self.wid

    def focus(self):
        """Gives the window the keyboard focus, as a window manager would."""
        if self.desktop.has_pointer():
            x, y = self.point(*IDLE_SPOT)
            self.desktop.xdo("mousemove", x, y)
            self.desktop.xdo("windowfocus", "--sync", self.wid)
        if self.desktop.a11y:
            self.node = wait_until(lambda: self.desktop.a11y.application("Koerper"))

    def running(self):
        return self.proc.poll() is None

    def wait_exit(self, timeout=TIMEOUT):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            return None

    def stop(self):
        _stop_group(self.proc)
        self.log.close()

    def output(self):
        self.log.flush()
        with open(self.log_path, "rb") as f:
            return f.read().decode(errors="replace")

    # Geometry --------------------------------------------------------------

    def geometry(self):
        """(x, y, width, height, map state) of the main window, from xwininfo."""
        out = self.desktop.run("xwininfo", "-id", self.wid).stdout.decode()
        values = {}
        for line in out.splitlines():
            key, _, value = line.strip().partition(":")
            values[key] = value.strip()
        return (int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]),
                int(values["Width"]), int(values["Height"]), values["Map State"])

    def point(self, cx, cy):
        return self.origin[0] + cx, self.origin[1] + cy

    def centre(self, control):
        x, y, w, h = CONTROLS[control]
        return self.point(x + w // 2, y + h // 2)

    # Input -----------------------------------------------------------------

    def key(self, *keys):
        self.desktop.xdo("key", "--delay", "30", *keys)

    def type(self, text):
        self.desktop.xdo("type", "--delay", "30", "--", text)

    def click(self, control, repeat=1):
        x, y = self.centre(control)
        args = ["mousemove", x, y, "click"]
        if repeat > 1:
            args += ["--repeat", repeat, "--delay", "60"]
        self.desktop.xdo(*args, 1)

    def enter_text(self, control, text):
        """Clicks into a field and replaces its text by typing."""
        x, y = self.centre(control)
        self.desktop.xdo("mousemove", x, y, "click", 1, "key", "ctrl+a")
        if text:
            self.type(text)
        else:
            self.key("BackSpace")

    def fill(self, **texts):
        for control, text in texts.items():
            self.enter_text(control, text)

    # Reading ---------------------------------------------------------------

    def read(self, control):
        """Clicks into a field, selects all and copies it (moves the focus)."""
        x, y = self.centre(control)
        return self.desktop.copy_with("mousemove", x, y, "click", 1,
                                      "key", "--delay", "30", "ctrl+a", "ctrl+c")

    def read_focused(self):
        """Copies the text of the focused field without moving the focus;
        "" when the focus is not on a field with text."""
        return self.desktop.copy_with("key", "--delay", "30", "ctrl+a", "ctrl+c")

    def read_fields(self, *names):
        return {name: self.read(name) for name in names or FIELDS}

    # Message boxes ---------------------------------------------------------

    def boxes(self):
        return self.desktop.windows_named(BOX_TITLE)

    def wait_box(self, timeout=TIMEOUT):
        return wait_until(self.boxes, timeout)

    def wait_no_box(self, timeout=TIMEOUT):
        return wait_until(lambda: not self.boxes(), timeout)

    # Accessibility ----------------------------------------------------------

    def _windows(self):
        if not self.node:
            return []
        try:
            return self.node.children()
        except atspi.DBusError:
            return []

    def focused_control(self):
        """Name of the control of the main window with the keyboard focus,
        from AT-SPI; "" when none of them has it, None without AT-SPI."""
        if not self.desktop.a11y:
            return None
        try:
            for window in self._windows():
                if window.accessible_name != "Form1":
                    continue
                for node, _ in window.walk():
                    if atspi.STATE_FOCUSED in node.states():
                        return self._control_at(node.extents())
        except atspi.DBusError:
            pass  # an object went away while being read; the caller asks again
        return ""

    def _control_at(self, extents):
        x, y = extents[:2]
        cx, cy = x - self.origin[0], y - self.origin[1]
        for name, (bx, by, _, _) in CONTROLS.items():
            if (cx, cy) == (bx, by):
                return name
        return "other control at %d,%d" % (cx, cy)

    def wait_focus(self, control, timeout=TIMEOUT):
        """Waits until AT-SPI reports the focus on control; returns where it is."""
        last = [None]

        def check():
            last[0] = self.focused_control()
            return last[0] == control or last[0] is None
        wait_until(check, timeout)
        return last[0]

    def box_content(self):
        """{'caption', 'text', 'buttons', 'icon'} of the open message box, via
        AT-SPI; None without AT-SPI or without a box."""
        if not self.desktop.a11y:
            return None
        try:
            for window in self._windows():
                if not any(kind in window.role for kind in ("alert", "dialog")):
                    continue
                content = {"caption": window.accessible_name, "text": None, "buttons": [],
                           "icon": None}
                for node, _ in window.walk():
                    role = node.role
                    if role == "label" and content["text"] is None:
                        content["text"] = node.accessible_name
                    elif role == "push button":
                        content["buttons"].append(node.accessible_name)
                    elif role in ("graphic", "icon", "image"):
                        content["icon"] = node.extents()
                return content
        except atspi.DBusError:
            pass
        return None

    def wait_box_content(self, timeout=TIMEOUT):
        def complete():
            content = self.box_content()
            return content if content and content["text"] is not None else None
        return wait_until(complete, timeout)

    def reddish_share(self, extents):
        """Share of clearly red pixels inside a screen rectangle."""
        x, y, w, h = extents
        result = self.desktop.run("import", "-window", "root", "-crop",
                                  "%dx%d+%d+%d" % (w, h, x, y), "+repage", "-depth", "8",
                                  "rgb:-", check=False)
        data = result.stdout
        pixels = len(data) // 3
        if not pixels:
            return 0.0
        red = sum(1 for i in range(0, pixels * 3, 3)
                  if data[i] > 170 and data[i + 1] < 100 and data[i + 2] < 100)
        return red / pixels

    def describe(self):
        """What the window shows, for a failure report; reads only through
        AT-SPI so that it changes nothing."""
        lines = ["program running: %s" % ("yes" if self.running() else
                                           "no, exit code %s" % self.proc.returncode),
                 "windows named %r: %d" % (BOX_TITLE, len(self.boxes()))]
        if not self.desktop.a11y:
            # Without AT-SPI only the fields can be read, by clicking into them.
            if self.running() and not self.boxes():
                try:
                    for name, text in self.read_fields().items():
                        lines.append("  %s: %r" % (name, text))
                except (HarnessError, subprocess.SubprocessError) as error:
                    lines.append("(fields not readable: %s)" % error)
            return "\n".join(lines)
        try:
            for window in self._windows():
                lines.append("%s %r" % (window.role, window.accessible_name))
                for node, depth in window.walk():
                    if depth == 0:
                        continue
                    text, name = node.text(), node.accessible_name
                    if not name and text is None:
                        continue
                    where = ""
                    if window.accessible_name == "Form1" and node.role in ("text",
                                                                          "push button"):
                        where = " at " + self._control_at(node.extents())
                    shown = " text=%r" % text if text is not None else ""
                    mark = " [focus]" if atspi.STATE_FOCUSED in node.states() else ""
                    lines.append("  %s %r%s%s%s" % (node.role, name, shown, where, mark))
        except (atspi.DBusError, OSError) as error:
            lines.append("(AT-SPI: %s)" % error)
        return "\n".join(lines)
