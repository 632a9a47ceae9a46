"""The Linux build's driver for the case table: the Qt program in an Xvfb of
its own (under openbox, or in weston through XWayland, where a group asks),
driven by xdotool, read back through AT-SPI, the clipboard and the X tools.
"""

import os
import subprocess
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "cases"))

import atspi  # noqa: E402
import driver  # noqa: E402
import harness  # noqa: E402
from harness import App, Desktop, wait_until  # noqa: E402
from xinput import XInput  # noqa: E402

# Where the labels stand in the client area; they grow to the right.
LABELS = {(96, 212): "Label1", (456, 212): "Label2", (104, 268): "Label3",
          (112, 428): "Label4", (432, 428): "Label5", (368, 212): "Label6",
          (720, 212): "Label7", (344, 268): "Label8"}
# The panels' captions are read as text too.
PANELS = {tuple(harness.CONTROLS[name][:2]) for name in ("Panel1", "PanelEingabe")}
RELATION_LABELLED_BY = 2
SELECTION_EVENT = ("object:text-selection-changed", "org.a11y.atspi.Event.Object",
                   "TextSelectionChanged")
MENU_EVENT = ("object:state-changed:showing", "org.a11y.atspi.Event.Object", "StateChanged")


class LinuxDriver(driver.Driver):
    build = "linux"
    timeout = harness.TIMEOUT
    settle = harness.SETTLE

    def __init__(self, exe, artifacts, require_atspi=False):
        self.exe, self.artifacts, self.require_atspi = exe, artifacts, require_atspi
        self.desktop = None
        self.wishes = {}

    def open(self, dpi=None, window_manager=False, wayland=False):
        self.wishes = dict(dpi=dpi, window_manager=window_manager, wayland=wayland)
        if wayland:
            self.desktop = harness.WestonDesktop()
        else:
            self.desktop = Desktop(window_manager=window_manager, dpi=dpi)
        self.desktop.start()
        if not self.desktop.a11y:
            message = "AT-SPI: %s" % self.desktop.a11y_problem
            if self.require_atspi:
                raise harness.HarnessError(message)
            print(message, file=sys.stderr)
        else:
            self.desktop.a11y.listen(*MENU_EVENT)
            self.desktop.a11y.listen(*SELECTION_EVENT)
        os.makedirs(self.artifacts, exist_ok=True)

    def cannot(self):
        cannot = {
            "main window enabled": "a Qt box blocks the window without disabling it",
            "window state": "no window manager keeps a window state",
            "window menu close": "the window menu is the window manager's, not read back",
            "taskbar entry close": "no taskbar on this desktop",
        }
        if not self.desktop.a11y:
            why = "no accessibility bus: " + str(self.desktop.a11y_problem)
            for what in ("focus", "boxes", "menu", "sizes", "scroll bars", "labels",
                         "text via AT-SPI", "screen reader", "announcement", "attribute runs",
                         "selection changes told",
                         "command by AT-SPI", "start as a Wayland client"):
                cannot[what] = why
        if not self.wishes["window_manager"]:
            for what in ("frame", "close box"):
                cannot[what] = "no window manager draws a frame in this group"
        return cannot

    def launch(self, locale="de_DE.UTF-8", args=()):
        log = os.path.join(self.desktop.workdir, "koerper.log")
        app = App(self.desktop, self.exe, locale, log, args)
        program = LinuxProgram(self, app)
        try:
            app.wait_for_window()
            app.focus()
        except BaseException:
            program.stop()
            raise
        return program

    def observe(self, what, *args):
        if what == "start without a display":
            return self._start_without_display()
        if what == "start as a Wayland client":
            return self._start_as_wayland_client()
        raise NotImplementedError(what)

    def _start_without_display(self):
        """For each way of lacking a display: the exit code, the number of
        lines said and whether they name xvfb-run."""
        bare = {k: v for k, v in self.desktop.env.items()
                if k not in ("DISPLAY", "QT_QPA_PLATFORM")}
        outcomes = []
        for display, wayland in ((None, None), (":9999", None), (None, "koerper-nothing"),
                                 (":9999", "koerper-nothing")):
            env = dict(bare)
            if display:
                env["DISPLAY"] = display
            if wayland:
                env["WAYLAND_DISPLAY"] = wayland
            result = subprocess.run([self.exe], env=env, capture_output=True, timeout=30)
            message = result.stderr.decode(errors="replace").strip()
            outcomes.append({"exit code": result.returncode, "lines": len(message.splitlines()),
                             "names xvfb-run": "xvfb-run" in message})
        return outcomes

    def _start_as_wayland_client(self):
        """Started with QT_QPA_PLATFORM=wayland: whether it still runs after a
        while, shows up on the accessibility bus, and put a window on X."""
        env = dict(self.desktop.env, QT_QPA_PLATFORM="wayland", LANG="de_DE.UTF-8",
                   LC_ALL="de_DE.UTF-8", QT_ACCESSIBILITY="1",
                   QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        log_path = os.path.join(self.desktop.workdir, "wayland.log")
        with open(log_path, "wb") as log:
            proc = harness.spawn([self.exe], env=env, stdin=subprocess.DEVNULL, stdout=log,
                                 stderr=subprocess.STDOUT)
        try:
            # Up once it is on the bus; then given the settle time to fail.
            on_bus = bool(wait_until(lambda: proc.poll() is not None or
                                     self.desktop.a11y.application("Koerper")))
            wait_until(lambda: proc.poll() is not None, self.settle)
            seen = {"runs": proc.poll() is None,
                    "on the accessibility bus": on_bus and proc.poll() is None,
                    "X window": bool(self.desktop.windows_named("Form1"))}
        finally:
            harness._stop_group(proc)
        if not seen["runs"]:
            with open(log_path, errors="replace") as said:
                print("Koerper as a Wayland client said:\n" + said.read(), file=sys.stderr)
        return seen

    def report(self, program, name):
        shot = os.path.join(self.artifacts, name + ".png")
        self.desktop.screenshot(shot)
        if program is None:
            return "screenshot " + shot
        app = program.app
        return ("screenshot %s\n%s\n--- program output:\n%s"
                % (shot, app.describe(), app.output()))

    def screenshot(self, name, program, of="window"):
        path = os.path.join(self.artifacts, name + ".png")
        if of == "window":
            self.desktop.screenshot(path, str(program.app.wid))
        elif of == "box":
            self.desktop.screenshot(path, str(program.app.boxes()[0]))
        else:
            self.desktop.screenshot(path)


class LinuxProgram(XInput, driver.Program):
    def __init__(self, linux, app):
        self.linux, self.app, self.desktop = linux, app, linux.desktop
        self.x = linux.desktop
        self.selections_told = []

    def click(self, control, count=1):
        self.app.click(control, count)

    def fill(self, texts):
        for field, text in texts.items():
            # Clicked into, emptied, typed into.
            self.app.enter_text(field, "")
            self.type(text)

    def paste(self, field, text):
        # Typing that much would take minutes.
        holder = self.desktop._hold_clipboard(text)
        try:
            x, y = self.app.centre(field)
            self.desktop.xdo("mousemove", x, y, "click", 1, "key", "--delay", "30",
                             "ctrl+a", "ctrl+v")
            # Pasting asks the holder for the text: wait until it arrived.
            wait_until(lambda: self.app.read_focused() == text)
        finally:
            holder.kill()
            holder.wait()

    def act(self, action, *args):
        if action == "close box":
            x, y, width, _, (_, top) = self._frame_extents()
            # The close box is the last button at the right end of the title bar.
            self.desktop.xdo("mousemove", x + width - 10, y + top // 2, "click", 1)
        elif action == "command by AT-SPI":
            role, name, command = args
            node = self._node(role, name)
            if command == "press":
                node.do_action("Press")
            else:
                node.set_text(command)
        else:
            raise NotImplementedError(action)

    # Reading --------------------------------------------------------------

    def observe(self, what, *args):
        return getattr(self, "_" + what.lower().replace(" ", "_").replace("-", "_"))(*args)

    def _fields(self, *names):
        if not self.desktop.a11y:
            # Clicks into each field to copy its text: moves the focus.
            return self.app.read_fields(*names)
        texts = {}
        for node, control in self._form_nodes("text"):
            if control in names:
                texts[control] = node.text()
        return {name: texts.get(name) for name in names}

    def _form_nodes(self, role):
        """(node, control) of the main window's objects of a role."""
        found = []
        try:
            for window in self.app._windows():
                if window.accessible_name != "Form1":
                    continue
                for node, _ in window.walk():
                    if node.role == role:
                        found.append((node, self.app._control_at(node.extents())))
        except atspi.DBusError:
            pass  # an object went away while being read; the runner asks again
        return found

    def _node(self, role, name):
        for window in self.app._windows():
            for node, _ in window.walk():
                if node.role == role and node.accessible_name == name:
                    return node
        raise harness.HarnessError("no %s %r through AT-SPI" % (role, name))

    def _focus(self):
        return self.app.focused_control() or None

    def _focused_text(self):
        return self.app.read_focused()

    def caret_text(self):
        for node, _ in self._form_nodes("text"):
            try:
                if atspi.STATE_FOCUSED in node.states():
                    return node.text()
            except atspi.DBusError:
                pass
        return None

    def _boxes(self):
        count = len(self.app.boxes())
        if not count:
            return []
        content = self.app.box_content() or {"caption": harness.BOX_TITLE}
        first = dict(content, icon=bool(content.get("icon")), extents=content.get("icon"),
                     rect=self._box_rect())
        return [first] + [{"caption": harness.BOX_TITLE}] * (count - 1)

    def box_faults(self, box):
        # The error icon is the red one.
        if box.get("extents") and self.app.reddish_share(box["extents"]) <= 0.2:
            return ["the icon is not red"]
        return []

    def _box_rect(self):
        """[x, y, width, height] of the box on the screen, None when gone."""
        boxes = self.app.boxes()
        result = self.desktop.run("xwininfo", "-id", boxes[0], check=False) if boxes else None
        if not result or result.returncode != 0:
            return None
        values = dict(line.strip().partition(":")[::2] for line in
                      result.stdout.decode().splitlines() if ":" in line)
        return [int(values[key]) for key in ("Absolute upper-left X", "Absolute upper-left Y",
                                             "Width", "Height")]

    def _box_width(self):
        rect = self._box_rect()
        return rect and rect[2]

    def _box_copy(self):
        """What Ctrl+C in the box puts into the clipboard."""
        return self.desktop.copy_with("key", "ctrl+c")

    def _running(self):
        return self.app.running()

    def _exit_code(self):
        return self.app.proc.poll()

    def _window(self):
        if not self.desktop.windows_named("Form1"):
            return None
        x, y, width, height, state = self.app.geometry()
        if state != "IsViewable":
            return None
        return {"place": [x, y, width, height],
                "title": self.desktop.xdo("getwindowname", self.app.wid).strip()}

    def _frame_extents(self):
        """Outer (x, y, width, height) of the window, frame included, and
        the frame's (left, top)."""
        out = self.desktop.run("xprop", "-id", self.app.wid,
                               "_NET_FRAME_EXTENTS").stdout.decode()
        left, right, top, bottom = (int(v) for v in out.split("=")[1].split(","))
        x, y, width, height, _ = self.app.geometry()
        return x - left, y - top, width + left + right, height + top + bottom, (left, top)

    def _frame(self):
        x, y, width, height, (_, top) = self._frame_extents()
        return {"outer": [x, y, width, height], "title bar": top > 0}

    def _menu(self, field):
        """The items of the menu a right click into field opens."""
        x, y = self.app.centre(field)
        self.desktop.xdo("mousemove", x, y, "click", 3)

        def popup(node):
            try:
                return node.name == self.app.node.name and node.role == "popup menu"
            except atspi.DBusError:
                return False  # gone already
        menu = self.desktop.a11y.shown_object(popup, self.linux.timeout)
        if menu is None:
            return None
        return [node.accessible_name.split("\t")[0] for node, _ in menu.walk()
                if node.role == "menu item"]

    def _labels(self):
        """{label: {"rect": [x, y, width, height] in the client area, "text"}}."""
        labels = {}
        try:
            for window in self.app._windows():
                if window.accessible_name != "Form1":
                    continue
                for node, _ in window.walk():
                    if node.role != "label":
                        continue
                    x, y, width, height = node.extents()
                    x, y = x - self.app.origin[0], y - self.app.origin[1]
                    if (x, y) in PANELS:
                        continue
                    name = LABELS.get((x, y), "label at %d,%d" % (x, y))
                    labels[name] = {"rect": [x, y, width, height], "text": node.accessible_name}
        except atspi.DBusError:
            return None
        return labels

    def _sizes(self):
        """{accessible name: (width, height)} of the fields and buttons."""
        sizes = {}
        for window in self.app._windows():
            for node, _ in window.walk():
                if node.role in ("text", "push button"):
                    sizes[node.accessible_name] = list(node.extents()[2:])
        return sizes

    def _main_nodes(self):
        """(node, control or label name) of everything in the main window."""
        for window in self.app._windows():
            if window.accessible_name != "Form1":
                continue
            yield window, "window"
            for node, depth in window.walk():
                if depth:
                    x, y = node.extents()[:2]
                    place = (x - self.app.origin[0], y - self.app.origin[1])
                    yield node, LABELS.get(place) or self.app._control_at(node.extents())

    def _screen_reader(self):
        """{control: [role, name, description, key binding, labelled by]} for
        the window and its controls, as a screen reader reads them."""
        seen, paths = {}, {}
        try:
            nodes = list(self._main_nodes())
            for node, name in nodes:
                paths[node.path] = name
            for node, name in nodes:
                if name.startswith("other control") or name.startswith("Label"):
                    continue
                try:
                    binding = node._call("org.a11y.atspi.Action", "GetKeyBinding", "i", (0,))[0]
                except atspi.DBusError:
                    binding = ""
                labelled = [paths.get(path, path) for kind, targets in
                            node._call(atspi.ACC, "GetRelationSet")[0]
                            if kind == RELATION_LABELLED_BY for _, path in targets]
                seen[name] = [node.role, node.accessible_name, node.prop(atspi.ACC, "Description"),
                              binding, labelled[0] if labelled else None]
        except atspi.DBusError:
            return None
        return seen

    def _selection_changes_told(self):
        """The fields, in order, whose selection changes reached the
        accessibility bus since the start."""
        bus = self.desktop.a11y.bus
        while True:
            # A moment to read what has arrived on the bus meanwhile.
            signal = bus.take_signal(lambda sender, path, iface, member, values:
                                     member == SELECTION_EVENT[2], 0.05)
            if signal is None:
                return list(self.selections_told)
            try:
                field = self.app._control_at(atspi.Node(bus, signal[0], signal[1]).extents())
            except atspi.DBusError:
                continue  # an earlier program's
            self.selections_told.append(field)

    def _announcement(self):
        """What the window's notification says, None without one."""
        try:
            for window in self.app._windows():
                for node, _ in window.walk():
                    if node.role == "notification" and atspi.STATE_SHOWING in node.states():
                        return node.accessible_name
        except atspi.DBusError:
            pass
        return None

    def _attribute_runs(self):
        """{field: the distinct [start, end] of the text attribute runs at
        every offset of its text, the end included}."""
        runs = {}
        try:
            for node, name in self._main_nodes():
                if node.role != "text":
                    continue
                length = len(node.text())
                runs[name] = sorted({tuple(node._call("org.a11y.atspi.Text", "GetAttributeRun",
                                                      "ib", (offset, False))[1:])
                                     for offset in range(length + 1)})
                runs[name] = [list(run) for run in runs[name]]
        except atspi.DBusError:
            return None
        return runs

    def _scroll_bars(self):
        shown = {"horizontal": False, "vertical": False}
        for window in self.app._windows():
            for node, _ in window.walk():
                if node.role == "scroll bar" and atspi.STATE_SHOWING in node.states():
                    _, _, width, height = node.extents()
                    shown["horizontal" if width > height else "vertical"] = True
        return shown

    def _windows_left(self):
        return len(self.desktop.windows_named("Form1")) + len(self.app.boxes())

    def _size_hints(self):
        return self.desktop.run("xprop", "-id", self.app.wid, "WM_NORMAL_HINTS").stdout.decode()

    def _text_via_at_spi(self, name):
        return self._node("text", name).text()

    def stop(self):
        self.app.stop()
