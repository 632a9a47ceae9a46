"""What the runner asks of a build: the one place that knows a platform.

A driver starts the program the way a user would, sends it real input and
reads back what is shown. The runner (runner.py) does every waiting and
every comparison; a driver only acts and reports what it sees now.
See README.md in this folder for how to write one.
"""

# What a box shows when the program reports an error.
BOX_CAPTION = "Koerper"

# Names of the controls, the same on every build.
CONTROLS = ("Label1", "Label2", "Label3", "Label4", "Label5", "Label6", "Label7", "Label8",
            "Panel1", "Wuerfel", "Zylinder", "Kegel", "Eingabe1", "Eingabe3", "Eingabe2",
            "AusgabeFlaeche", "AusgabeVolumen", "Schliessen", "PanelEingabe", "Wiederholen")
FIELDS = ("Eingabe1", "Eingabe3", "Eingabe2", "AusgabeFlaeche", "AusgabeVolumen")


class Driver:
    """One build's desktop: started once per group of cases."""

    # The build's name as rows name it: "linux", "windows", "web".
    build = None
    # How long the runner waits for something to show, and how long for
    # something that must not happen before its absence counts.
    timeout = 15.0
    settle = 0.5

    def cannot(self):
        """{observation or action: why this build cannot}; asked after open(),
        since what can be read may depend on what could be started."""
        return {}

    def open(self, **desktop):
        """Starts the desktop for one group; desktop holds the group's wishes
        (dpi=192, window_manager=True, wayland=True), each known to the
        builds that have rows in such a group."""
        raise NotImplementedError

    # What open() started; close() stops it.
    desktop = None

    def close(self):
        if self.desktop:
            self.desktop.stop()
            self.desktop = None

    def launch(self, locale="de_DE.UTF-8", **start):
        """Starts the program and returns a Program once its window is shown
        and takes input. start holds a row's extra wishes for the start
        (args=[...], show="maximised", file_name="RECHNER.EXE", dpi=120)."""
        raise NotImplementedError

    def observe(self, what, *args):
        """What a row that starts no program (launch=False) looks at; such an
        observation starts and ends the program itself."""
        raise NotImplementedError(what)

    def report(self, program, name):
        """After a failed case: saves a screenshot named name and returns a
        text of what the screen showed; program may be None."""
        return ""

    def screenshot(self, name, program, of="window"):
        """Saves a picture for people to look at, of program's "window", its
        "box" or the whole "screen"."""


class Program:
    """The running program. Controls and keys are named as in CONTROLS and
    as xdotool names keys ("Tab", "shift+Tab", "alt+w", "Return", "space")."""

    def key(self, *keys):
        raise NotImplementedError

    def type(self, text):
        raise NotImplementedError

    def click(self, control, count=1):
        raise NotImplementedError

    def hold(self, key):
        """Presses key down and keeps it down until release(key)."""
        raise NotImplementedError

    def release(self, key):
        raise NotImplementedError

    def fill(self, texts):
        """For each field of {field: text} in order: click into it, replace
        its whole text by typing."""
        raise NotImplementedError

    def paste(self, field, text):
        """Puts text into the clipboard, clicks into field, replaces its text
        by pasting."""
        raise NotImplementedError

    def act(self, action, *args):
        """A build's own action by name ("close box", "taskbar entry", ...)."""
        raise NotImplementedError(action)

    def observe(self, what, *args):
        """What is shown now, without changing it. Every build has:
          "fields", names...  -> {field: text}
          "focus"             -> control with the keyboard focus, None if none
          "focused text"      -> text of the focused field
          "boxes"             -> [{"caption", "text", "buttons", "icon"}], open
                                 error boxes; "icon" is True when it shows one
          "running"           -> whether the program still runs
          "exit code"         -> the exit code, None while it runs
          "window"            -> {"place": [x, y, width, height], "title"}
                                 of the main window, None when not shown
        and may have its own (listed in README.md)."""
        raise NotImplementedError(what)

    def box_faults(self, box):
        """What is wrong with an open box beyond what it shows, by the build's
        own rules (an owner, a colour); [] when nothing."""
        return []

    def stop(self):
        """Ends the program if it still runs."""
        raise NotImplementedError
