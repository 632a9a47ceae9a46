"""The end-to-end cases of every build, as data.

A row is Case(group, name, step, ...): what the user does and what must be
seen, in order. Steps are made by the functions below; the runner
(runner.py) carries them out through a build's driver (driver.py).
"""

GERMAN = "de_DE.UTF-8"
NOT_A_NUMBER = "'%s' ist kein gültiger Gleitkommawert."
OVERFLOW = "Gleitkommaüberlauf."
START_TEXT = "Durchmesser/Länge"
# Outer place and size of the main window on a 1600 x 1000 screen.
WINDOW = [444, 225, 964, 656]

# Every build the table knows; a row without builds= is a case of each.
BUILDS = ("linux", "windows", "web")

# The desktop each group wants from a driver's open().
GROUPS = {
    "Lifecycle": {},
    "Results": {},
    "Errors": {},
    "Locale": {},
    "Keyboard": {},
    "WindowManager": {"window_manager": True},
    "WindowState": {},
    "Resolution": {"dpi": 192},
    "Wayland": {"wayland": True},
    "Touch": {},
}


class Case:
    def __init__(self, group, name, *steps, builds=BUILDS, locale=GERMAN, start=None,
                 launch=True):
        assert group in GROUPS, group
        self.group, self.name, self.steps = group, name, steps
        self.builds = tuple(builds)
        self.locale = locale
        # Extra wishes for the start (args, show, file_name, dpi), see Driver.launch.
        self.start = start or {}
        # Without launch the runner starts nothing: the steps do.
        self.launch = launch

    def needs(self):
        """The observations and actions the case cannot do without."""
        needed = set()
        for step in _flat(self.steps):
            kind = step[0]
            if kind in ("see", "check", "steady", "act", "keep", "compare"):
                needed.add(step[1])
            elif kind in ("box", "dismiss", "boxes"):
                needed.add("boxes")
            elif kind == "ends":
                needed.update(("exit code", "window"))
            elif kind == "paste":
                needed.add("paste")
        return needed


class PerBuild(dict):
    """What is seen where the builds differ, {build: expected}: a row compares
    with the entry of the build it runs on."""


def for_build(step, build):
    """step with each PerBuild in it replaced by build's entry."""
    return tuple(part[build] if isinstance(part, PerBuild)
                 else for_build(part, build) if isinstance(part, tuple) else part
                 for part in step)


def _flat(steps):
    for step in steps:
        if step[0] != "maybe":
            yield step


# Doing --------------------------------------------------------------------

def key(*keys):
    return ("key", keys)


def type_(text):
    return ("type", text)


def click(control, count=1):
    return ("click", control, count)


def hold(name):
    return ("hold", name)


def release(name):
    return ("release", name)


def fill(**texts):
    return ("fill", texts)


def paste(field, text):
    return ("paste", field, text)


def act(action, *args):
    """A build's own action, done by its driver; a build without it skips the case."""
    return ("act", action, args)


def screenshot(name, of="window"):
    """A picture for people to look at: of "window", "box" or "screen"."""
    return ("screenshot", name, of)


# Seeing -------------------------------------------------------------------

def see(what, expected, *args, timeout=None):
    """observe(what, *args) becomes expected within timeout (the driver's)."""
    return ("see", what, args, expected, timeout)


def check(what, predicate, *args, timeout=None):
    """predicate(observe(what, *args)) becomes true; predicate's docstring
    says what it wants, for the failure message."""
    return ("check", what, args, predicate, timeout)


def keep(what, *args):
    """Remembers observe(what, *args) for compare()."""
    return ("keep", what, args)


def compare(what, predicate, *args):
    """predicate(kept, observe(what, *args)) becomes true, kept being what
    keep(what) remembered."""
    return ("compare", what, args, predicate)


def steady(what, expected, *args):
    """observe(what, *args) is expected and stays so for the settle time."""
    return ("steady", what, args, expected)


def fields(**texts):
    return see("fields", texts, *texts)


def focus(control):
    return see("focus", control)


def focused_text(text):
    return see("focused text", text)


def running():
    return see("running", True)


def box(text, caption=None):
    """Exactly one error box, showing text, its caption (the program's
    name unless given), the button OK and an icon."""
    return ("box", text, caption)


def no_box():
    """No box opens within the settle time."""
    return ("boxes", 0)


def one_box():
    """No second box opens within the settle time."""
    return ("boxes", 1)


def dismiss():
    """Enter closes the box; the program still runs."""
    return ("dismiss",)


def ends(code=0):
    """The program ends with code and its window is gone."""
    return ("ends", code)


def maybe(step):
    """A check only where the build can observe it; not a reason to skip."""
    return ("maybe", step)



# Shared pieces ------------------------------------------------------------

def to_first_field():
    """From the start focus (Würfel): Tab, Tab, Tab reaches Eingabe1."""
    return [key("Tab", "Tab", "Tab"), focus("Eingabe1")]


def cube_edge_by_keyboard(text):
    """Types the edge length with the keyboard only; ends on Würfel."""
    return [*to_first_field(), type_(text), key("shift+Tab", "shift+Tab", "shift+Tab"),
            focus("Wuerfel")]


def cone_by_keyboard():
    # Eingabe3 -> Eingabe1 -> Kegel
    return [*to_first_field(), type_("10"), key("Tab"), focus("Eingabe3"), type_("10"),
            key("shift+Tab", "shift+Tab"), focus("Kegel")]


def results_selected(first, area, volume, height):
    """After a command: the focus on Eingabe1 with its whole text selected,
    the results shown, no box."""
    return [focus("Eingabe1"), focused_text(first), no_box(),
            # Typing replaces the selected text.
            type_("9"),
            fields(AusgabeFlaeche=area, AusgabeVolumen=volume, Eingabe2="0", Eingabe3=height,
                   Eingabe1="9"),
            running()]


def cube(lang, text, expected):
    """The cube of one edge text under a locale: the results or a box."""
    steps = [fill(Eingabe1=text), key("alt+w")]
    if isinstance(expected, str):
        steps += [box(expected), dismiss()]
    else:
        area, volume = expected
        steps += [fields(AusgabeFlaeche=area, AusgabeVolumen=volume), no_box()]
    verdict = "no number" if isinstance(expected, str) else "a number"
    return Case("Locale", "%s is %s under %s" % (text, verdict, lang), *steps, locale=lang)


# The edit fields' menu as each build shows it: on Linux the toolkit's own in
# German (its items' accessible names); on Windows the program's own, since
# the system's speaks the system's language: the system's commands, their
# texts with the "&" before the letter that chooses them, "-" a separator.
FIELD_MENU = PerBuild(
    linux=["Rückgängig", "Wiederherstellen", "Ausschneiden", "Kopieren", "Einfügen", "Löschen",
           "Alles auswählen"],
    windows=["&Rückgängig", "-", "&Ausschneiden", "&Kopieren", "E&infügen", "&Löschen", "-",
             "Alles &markieren"])
AT_POINTER = {"at field centre": False, "at pointer": True}
AT_FIELD_CENTRE = {"at field centre": True, "at pointer": False}


def field_menu_opens(lang):
    """The Windows menu opens by a right click at the pointer, by Shift+F10
    and by the menu key at the field's centre, and leaves no menu mode behind."""
    menu = FIELD_MENU["windows"]
    return Case("Locale", "the field menu opens by mouse, Shift+F10 and the menu key under " + lang,
                click("Eingabe3"), see("menu", menu, "Eingabe3"),
                see("menu place", AT_POINTER, "Eingabe3"), key("Escape"), see("open menu", None),
                focus("Eingabe3"),
                key("shift+F10"), see("open menu", menu),
                see("menu place", AT_FIELD_CENTRE, "Eingabe3"), key("Escape"),
                see("open menu", None),
                key("Menu"), see("open menu", menu), see("menu place", AT_FIELD_CENTRE, "Eingabe3"),
                screenshot("field-menu-by-key-" + lang, of="screen"), key("Escape"),
                see("open menu", None), type_("5"), fields(Eingabe3="5"), focus("Eingabe3"),
                builds=("windows",), locale=lang)


# The ways to end the program, from the start focus (Würfel).
CLOSE_PATHS = (
    ("Alt+S", [key("alt+s")]),
    ("Alt+S in a field", [click("Eingabe3"), key("alt+s")]),
    ("a click on Schließen", [click("Schliessen")]),
    ("Enter on Schließen", [key("shift+Tab", "shift+Tab"), focus("Schliessen"), key("Return")]),
    ("Alt+F4", [key("alt+F4")]),
    ("Alt+F4 in a field", [click("Eingabe1"), key("alt+F4")]),
    ("S while a button has the focus", [key("s")]),
)


def closing(name, *steps, builds=BUILDS, group="Lifecycle"):
    return Case(group, "closing by %s ends with code 0" % name, focus("Wuerfel"), *steps,
                ends(0), builds=builds)


# Role, name, description, key binding of the first action and the label
# that names it, of the window and each control, as AT-SPI gives them.
SCREEN_READER_AT_START = {
    "window": ["frame", "Form1", "Berechnung von Oberflächen und Volumen von Körpern", "", None],
    "Panel1": ["label", "Berechnung von Oberflächen und Volumen von Körpern", "", "", None],
    "Wuerfel": ["push button", "Würfel", "", "<Alt>w", None],
    "Zylinder": ["push button", "Zylinder", "", "<Alt>z", None],
    "Kegel": ["push button", "Kegel", "", "<Alt>k", None],
    "Eingabe1": ["text", "Durchmesser/Länge", "", "", "Label1"],
    "Eingabe3": ["text", "Höhe", "", "", "Label3"],
    "Eingabe2": ["text", "Breite", "", "", "Label2"],
    "AusgabeFlaeche": ["text", "Oberfläche", "zeigt ein Ergebnis", "", "Label4"],
    "AusgabeVolumen": ["text", "Volumen", "zeigt ein Ergebnis", "", "Label5"],
    "Schliessen": ["push button", "Schließen", "", "<Alt>s", None],
    "PanelEingabe": ["label", "Bitte Werte eingeben!", "", "", None],
    # Alt+W presses Würfel.
    "Wiederholen": ["push button", "Wiederholen", "", "", None],
}


def between(low, high):
    def predicate(value):
        return value is not None and low <= value <= high
    predicate.__doc__ = "from %d to %d" % (low, high)
    return predicate


def scaled_192(width, height):
    return [(width * 25 + 6) // 13, (height * 25 + 6) // 13]


def contains(expected):
    def predicate(value):
        return bool(value) and all(value.get(k) == v for k, v in expected.items())
    predicate.__doc__ = "holding %r" % (expected,)
    return predicate


def contains_text(*parts):
    def predicate(value):
        return bool(value) and all(part in value for part in parts)
    predicate.__doc__ = "a text holding %r" % (parts,)
    return predicate


def sized(width, height):
    def predicate(window):
        return bool(window) and window["place"][2:] == [width, height]
    predicate.__doc__ = "a shown window of %d x %d" % (width, height)
    return predicate


def every(expected):
    def predicate(values):
        return bool(values) and all(v == expected for v in values)
    predicate.__doc__ = "every one %r" % (expected,)
    return predicate


def tab_walk():
    steps = [focus("Wuerfel")]
    for stop in ("Zylinder", "Kegel"):
        steps += [key("Tab"), focus(stop)]
    # Each field is entered with its text selected: typing replaces it.
    for stop, text in (("Eingabe1", "10"), ("Eingabe3", "010"), ("Eingabe2", "7"),
                       ("AusgabeFlaeche", "a"), ("AusgabeVolumen", "b")):
        steps += [key("Tab"), focus(stop), type_(text), focused_text(text)]
    # Enter and Escape in a field press nothing.
    steps += [key("Return", "Escape"), no_box(), focused_text("b"),
              fields(Eingabe1="10", Eingabe3="010", Eingabe2="7", AusgabeFlaeche="a",
                     AusgabeVolumen="b")]
    # On round to Zylinder.
    steps += [focus("AusgabeVolumen")]
    for stop in ("Schliessen", "Wiederholen", "Wuerfel", "Zylinder"):
        steps += [key("Tab"), focus(stop)]
    steps += [key("Return"), focus("Eingabe1"),
              fields(AusgabeFlaeche="471,2", AusgabeVolumen="785,4", Eingabe2="0",
                     Eingabe3="010", Eingabe1="10")]
    return steps


# The Windows program's controls at the start: class, client-area place and
# text. The labels have the size of their captions in "MS Sans Serif" 12 pt;
# the empty ones are one space wide.
WIN32_START = {name: {"class": cls, "rect": rect, "text": text} for name, cls, rect, text in (
    ("Label1", "Static", [96, 212, 4, 20], ""),
    ("Label2", "Static", [456, 212, 4, 20], ""),
    ("Label3", "Static", [104, 268, 39, 20], "Höhe"),
    ("Label4", "Static", [112, 428, 78, 20], "Oberfläche"),
    ("Label5", "Static", [432, 428, 63, 20], "Volumen"),
    ("Label6", "Static", [368, 212, 26, 20], "mm"),
    ("Label7", "Static", [720, 212, 26, 20], "mm"),
    ("Label8", "Static", [344, 268, 26, 20], "mm"),
    ("Panel1", "TPanel", [200, 48, 633, 81], "Berechnung von Oberflächen und Volumen von Körpern"),
    ("Wuerfel", "Button", [376, 328, 113, 41], "&Würfel"),
    ("Zylinder", "Button", [104, 328, 113, 41], "&Zylinder"),
    ("Kegel", "Button", [240, 328, 113, 41], "&Kegel"),
    ("Eingabe1", "Edit", [208, 208, 153, 28], START_TEXT),
    ("Eingabe3", "Edit", [208, 264, 121, 28], ""),
    ("Eingabe2", "Edit", [584, 208, 121, 28], "Breite"),
    ("AusgabeFlaeche", "Edit", [232, 424, 121, 28], ""),
    ("AusgabeVolumen", "Edit", [552, 424, 121, 28], ""),
    ("Schliessen", "Button", [624, 512, 169, 33], "&Schließen"),
    ("PanelEingabe", "TPanel", [104, 160, 569, 33], "Bitte Werte eingeben!"),
    ("Wiederholen", "Button", [696, 328, 113, 41], "&Wiederholen"),
)}

# A page that breaks none of its policy's rules (what the site's files say
# is checked once, by tests/web/test_site.py).
POLICY_KEPT = {"violations": []}

WORDS = " ".join("Wort%d" % (i % 10) for i in range(100))
UNBROKEN = "7" * 300 + "x" + "8" * 299
PASTED = "1" * 32768 + "x" + "2" * 32767


def contains_controls(**expected):
    return contains(expected)


def labels_grown(start, now):
    """Label1 "Durchmesser", Label2 "nicht benötigt", grown to the right from where they
    stood (96, 212 and 456, 212), as high as before"""
    return all(now[name]["text"] == text and now[name]["rect"][:2] == place
               and start[name]["rect"][:2] == place
               and now[name]["rect"][2] > start[name]["rect"][2]
               and now[name]["rect"][3] == start[name]["rect"][3]
               for name, text, place in (("Label1", "Durchmesser", [96, 212]),
                                         ("Label2", "nicht benötigt", [456, 212])))


def labels_as_at_start(start, now):
    """every label as at the start"""
    return now == start


def _scaled_120(value):
    return (value * 16 + 13 // 2) // 13


def scaled_120(controls):
    """every control at its place scaled by 16/13; the labels at their scaled
    place, higher than before in the larger font"""
    for name, start in WIN32_START.items():
        got = controls[name]["rect"]
        if start["class"] == "Static":
            if got[:2] != [_scaled_120(v) for v in start["rect"][:2]] or \
                    got[3] <= start["rect"][3]:
                return False
        elif got != [_scaled_120(v) for v in start["rect"]]:
            return False
    return True


def at_stored_places(controls):
    """every control at its stored rectangle within 1 px (the labels, sized
    by their captions, at their stored place)"""
    for name, start in WIN32_START.items():
        got = controls.get(name, {}).get("rect")
        wanted = start["rect"][:2] if start["class"] == "Static" else start["rect"]
        if not got or any(abs(g - w) > 1 for g, w in zip(got, wanted)):
            return False
    return True


# The extent the controls occupy, and touch screens in CSS pixels with their
# pixel ratio (width, height, ratio).
EXTENT = (833, 545)
DEVICES = {"phone": (412, 915, 2.625), "phone, landscape": (915, 412, 2.625),
           "tablet": (820, 1180, 2), "tablet, landscape": (1180, 820, 2)}


def fitted_scale(width, height):
    """the largest scale at which the window fits a touch screen's room:
    never above 1:1 and never below 3/8, where the page scrolls instead"""
    return max(min(1, width / EXTENT[0], height / EXTENT[1]), 3 / 8)


def whole_at_the_fitted_scale(fit):
    """the page unscrolled, every control inside the room, at its stored
    rectangle times the largest scale that shows the window whole (never
    above 1:1) within 1 px (the labels, sized by their captions, at their
    stored place times the scale)"""
    width, height = fit["room"]
    scale = fitted_scale(width, height)
    if fit["scrolls"]:
        return False
    for name, start in WIN32_START.items():
        got = fit["controls"].get(name)
        wanted = [v * scale for v in start["rect"]]
        if start["class"] == "Static":
            got, wanted = got and got[:2], wanted[:2]
        if not got or any(abs(g - w) > 1 for g, w in zip(got, wanted)):
            return False
        rect = fit["controls"][name]
        if rect[0] + rect[2] > width + 0.5 or rect[1] + rect[3] > height + 0.5:
            return False
    return True


def box_whole(fit):
    """the box open and whole inside the room"""
    box, (width, height) = fit["box"], fit["room"]
    return bool(box) and box[0] >= 0 and box[1] >= 0 and box[0] + box[2] <= width and \
        box[1] + box[3] <= height


def caret_where_tapped(selection):
    """a caret inside the field's text, no selection: not the whole text
    selected, as entering by keyboard does"""
    return bool(selection) and 0 < selection[0] == selection[1] < selection[2]


def enlarged(zoom):
    """the visual viewport zoomed in by more than half"""
    return zoom > 1.5


def moved_together(controls):
    """Panel1 scrolled left of 200, Eingabe1 by the same"""
    shift = 200 - controls["Panel1"]["rect"][0]
    return shift > 0 and controls["Eingabe1"]["rect"][0] == 208 - shift


def squeezed(text):
    """A text without its blanks: a box may add some where it breaks a long
    run of characters without one."""
    return text.replace(" ", "")


def by_its_ends(message):
    def predicate(boxes):
        if not boxes or " … " not in (boxes[0].get("text") or ""):
            return False
        head, tail = (squeezed(part) for part in boxes[0]["text"].split(" … ", 1))
        # As much of the start as of the end, each more than a little; on the
        # screen, where the build reads where the box is.
        x, y, width, height = boxes[0].get("rect") or [0, 0, 0, 0]
        return (abs(len(head) - len(tail)) <= message.count(" ") and len(head) > 40
                and squeezed(message).startswith(head) and squeezed(message).endswith(tail)
                and x >= 0 and y >= 0 and x + width <= 1600 and y + height <= 1000)
    predicate.__doc__ = ("a box showing as much of the start as of the end of the message, "
                         "on the screen")
    return predicate


def whole_broken(message):
    def predicate(boxes):
        return (len(boxes) == 1 and boxes[0].get("text") is not None
                and boxes[0]["text"].count(" ") > message.count(" ")
                and squeezed(boxes[0]["text"]) == squeezed(message))
    predicate.__doc__ = "a box showing the whole message, blanks added inside its long runs"
    return predicate


def one_of_texts(field, *texts):
    def predicate(values):
        return values.get(field) in texts
    predicate.__doc__ = "%s one of %r" % (field, texts)
    return predicate


# The cases ----------------------------------------------------------------

CASES = [
    # Lifecycle
    Case("Lifecycle", "start shows the window with the focus on Würfel",
         see("window", {"place": WINDOW, "title": "Form1"}), maybe(see("window state", "normal")),
         # At its stored size the window has nothing to scroll.
         see("scroll bars", {"horizontal": False, "vertical": False}), focus("Wuerfel"),
         screenshot("Form1"),
         # Enter presses the focused button: the cube on the start texts.
         key("Return"), box(NOT_A_NUMBER % START_TEXT), dismiss(), focus("Wuerfel"),
         key("alt+s"), ends(0)),
    Case("Lifecycle", "arguments are ignored",
         see("window", {"place": WINDOW, "title": "Form1"}), key("alt+s"), ends(0),
         start={"args": ["-platform", "offscreen", "-geometry", "100x100+0+0", "-reverse"]}),
    Case("Lifecycle", "without a display the program ends with code 1 and one line",
         check("start without a display", every({"exit code": 1, "lines": 1,
                                                 "names xvfb-run": True})),
         builds=("linux",), launch=False),
    *[closing(name, *steps) for name, steps in CLOSE_PATHS],

    # The page: it shows in the browser's window, so its start and end are
    # seen in the page itself.
    Case("Lifecycle", "the page shows Form1 in German with the focus on Würfel",
         see("page", "ready"), see("title", "Koerper"), see("page language", "de"),
         focus("Wuerfel"), screenshot("page"),
         key("Return"), box(NOT_A_NUMBER % START_TEXT), dismiss(), focus("Wuerfel"),
         key("alt+s"), see("page", "ended"), builds=("web",)),
    *[Case("Lifecycle", "closing by %s ends the page" % name, focus("Wuerfel"), *steps,
           see("page", "ended"), see("focus", None), builds=("web",))
      for name, steps in CLOSE_PATHS],
    *[Case("Lifecycle", "a start that fails shows Anwendungsfehler in the page" + label,
           see("start without the module", {
               "boxes": [{"caption": "Anwendungsfehler",
                          "text": "Koerper konnte nicht gestartet werden.",
                          "buttons": ["OK"], "icon": True}],
               "after OK": "ended"}, file),
           builds=("web",), launch=False)
      for label, file in (("", "Koerper.wasm"), (" also without its script", "Koerper.js"))],
    # A file the program runs without: a content blocker's refused fonts, a
    # filter's pictures, a lost request. The face is the same face from the
    # system then, so the window keeps its measures.
    *[Case("Lifecycle", "a start without %s shows the whole window and no box" % file,
           see("page", "ready"), no_box(), focus("Wuerfel"),
           check("controls", at_stored_places), see("texts cut", []),
           fill(Eingabe1="10", Eingabe3="10"), key("alt+z"),
           fields(AusgabeFlaeche="471,2", AusgabeVolumen="785,4"),
           builds=("web",), start={"refused": [file]})
      for file in ("KoerperSans.woff2", "Form1.png", "koerper.webmanifest", "koerper-32.png")],
    Case("Lifecycle", "a reload without the network starts from the offline copy",
         act("offline reload"), see("page", "ready"), focus("Wuerfel"),
         fill(Eingabe1="10", Eingabe3="10"), key("alt+z"),
         fields(AusgabeFlaeche="471,2", AusgabeVolumen="785,4"), builds=("web",)),
    Case("Lifecycle", "controls and the box are named for screen readers as on Linux",
         see("accessible names", {
             "main": ["Form1"],
             "group": ["Berechnung von Oberflächen und Volumen von Körpern",
                       "Bitte Werte eingeben!"],
             "button": ["Würfel", "Zylinder", "Kegel", "Schließen", "Wiederholen"],
             "textbox": ["Durchmesser/Länge", "Höhe", "Breite", "Oberfläche", "Volumen"]}),
         fill(Eingabe1="abc"), key("alt+w"), box(NOT_A_NUMBER % "abc"),
         # Under the modal box nothing else is there for a screen reader.
         see("accessible names", {"dialog": [["Koerper", NOT_A_NUMBER % "abc", True]],
                                  "button": ["OK"]}),
         screenshot("box", of="box"),
         maybe(see("box copy", NOT_A_NUMBER % "abc")), dismiss(), focus("Eingabe1"),
         builds=("web",)),
    Case("Lifecycle", "after a command the fields are named by their labels as they stand",
         focus("Wuerfel"), fill(Eingabe1="10", Eingabe3="10"), key("alt+z"),
         fields(AusgabeFlaeche="471,2", AusgabeVolumen="785,4"),
         see("accessible names", {
             "main": ["Form1"],
             "group": ["Berechnung von Oberflächen und Volumen von Körpern",
                       "Werte zur Berechnung eines Zylinders!"],
             "button": ["Würfel", "Zylinder", "Kegel", "Schließen", "Wiederholen"],
             "textbox": ["Durchmesser", "Höhe", "nicht benötigt", "Oberfläche", "Volumen"]}),
         builds=("web",)),
    Case("Lifecycle", "every control at its stored place in CSS pixels",
         check("controls", at_stored_places), screenshot("places"), builds=("web",)),
    Case("Lifecycle", "below the window's extent the page scrolls",
         see("scroll bars", {"horizontal": False, "vertical": False}),
         act("viewport", 700, 450), see("scroll bars", {"horizontal": True, "vertical": True}),
         screenshot("scrolled"), act("viewport", 1600, 450),
         see("scroll bars", {"horizontal": False, "vertical": True}),
         act("viewport", 1600, 1000), see("scroll bars", {"horizontal": False, "vertical": False}),
         click("Zylinder"), box(NOT_A_NUMBER % START_TEXT), dismiss(), builds=("web",)),
    Case("Lifecycle", "the page keeps to its content security policy",
         see("content security policy", POLICY_KEPT), fill(Eingabe1="abc"), key("alt+w"),
         box(NOT_A_NUMBER % "abc"), dismiss(), fill(Eingabe1="2"), key("alt+w"),
         fields(AusgabeFlaeche="24,0"), steady("content security policy", POLICY_KEPT),
         builds=("web",)),
    Case("Lifecycle", "axe-core finds nothing on the page, nor with the box open",
         see("accessibility violations", []), fill(Eingabe1="abc"), key("alt+w"),
         box(NOT_A_NUMBER % "abc"), see("accessibility violations", []), dismiss(),
         builds=("web",)),
    Case("Locale", "a change of the browser's language is read again",
         fill(Eingabe1="2.5"), key("alt+w"), box(NOT_A_NUMBER % "2.5"), dismiss(),
         act("language", "en-US"), key("alt+w"),
         fields(AusgabeFlaeche="37.5", AusgabeVolumen="15.6"), builds=("web",)),

    # Touch: a phone and a tablet, either way round, in the browser's
    # device emulation; a finger's taps, text from a keyboard attached (keys
    # as a tablet's keyboard sends them) and from the on-screen keyboard (a
    # composition and its commit), in rows of their own.
    *(Case("Touch", "on a %s: the window whole, taps, the box" % device,
           act("device", *screen), check("fit", whole_at_the_fitted_scale),
           screenshot("touch-" + device.replace(", ", "-")),
           act("tap", "Eingabe1"), check("selection", caret_where_tapped), key("ctrl+a"),
           type_("12,5"), act("tap", "Eingabe3"), key("ctrl+a"), type_("3"),
           act("tap", "Zylinder"),
           fields(Eingabe1="12,5", Eingabe3="3", AusgabeFlaeche="363,2",
                  AusgabeVolumen="368,2"),
           act("tap", "Eingabe1"), key("ctrl+a"), type_("1,2,3"),
           act("tap", "Zylinder"), box(NOT_A_NUMBER % "1,2,3"), check("fit", box_whole),
           screenshot("touch-%s-box" % device.replace(", ", "-")),
           act("tap", "box-ok"), see("boxes", []), focus("Zylinder"),
           screenshot("touch-%s-closed" % device.replace(", ", "-")), builds=("web",))
      for device, screen in DEVICES.items()),
    *(Case("Touch", "on a %s: the on-screen keyboard's text" % device,
           act("device", *screen), act("tap", "Eingabe1"), key("ctrl+a"),
           act("keyboard text", "12,5"), act("tap", "Eingabe3"), key("ctrl+a"),
           act("keyboard text", "3"), act("tap", "Zylinder"),
           fields(Eingabe1="12,5", Eingabe3="3", AusgabeFlaeche="363,2",
                  AusgabeVolumen="368,2"),
           act("tap", "Eingabe1"), key("ctrl+a"), act("keyboard text", "1,2,3"),
           act("tap", "Zylinder"), box(NOT_A_NUMBER % "1,2,3"), builds=("web",))
      for device, screen in DEVICES.items()),
    # Taps wherever the engine has touch pointers, on any screen.
    Case("Touch", "a tap presses once and puts the caret where it touches",
         act("tap", "Eingabe1"), check("selection", caret_where_tapped), key("ctrl+a"),
         type_("12,5"), act("tap", "Eingabe3"), type_("3"), act("tap", "Zylinder"),
         fields(AusgabeFlaeche="363,2", AusgabeVolumen="368,2"), act("tap", "Eingabe1"),
         key("ctrl+a"), type_("1,2,3"), act("tap", "Kegel"),
         box(NOT_A_NUMBER % "1,2,3"), act("tap", "box-ok"), see("boxes", []), focus("Kegel"),
         builds=("web",)),
    Case("Touch", "turned, the phone fits the window again",
         act("device", *DEVICES["phone"]), check("fit", whole_at_the_fitted_scale),
         act("turn"), check("fit", whole_at_the_fitted_scale), act("turn"),
         check("fit", whole_at_the_fitted_scale), builds=("web",)),
    Case("Touch", "a pinch enlarges the fitted window",
         act("device", *DEVICES["phone"]), check("fit", whole_at_the_fitted_scale),
         act("pinch", 2), check("zoom", enlarged), check("fit", whole_at_the_fitted_scale),
         builds=("web",)),

    # Results
    Case("Results", "cylinder by mouse click",
         fill(Eingabe1="10", Eingabe3="10"), click("Zylinder"), screenshot("koerper"),
         *results_selected("10", "471,2", "785,4", "10")),
    Case("Results", "cone by Alt+K from a field",
         fill(Eingabe1="10", Eingabe3="10"), key("alt+k"),
         *results_selected("10", "254,2", "261,8", "10")),
    Case("Results", "cone by K on a button",
         *cone_by_keyboard(), key("k"), *results_selected("10", "254,2", "261,8", "10")),
    Case("Results", "cube 2 by Enter on Würfel",
         *cube_edge_by_keyboard("2"), key("Return"),
         *results_selected("2", "24,0", "8,0", "0")),
    Case("Results", "cube 2200 by Space on Würfel",
         *cube_edge_by_keyboard("2200"), key("space"),
         *results_selected("2200", "29040000,0", "1,0648E10", "0")),
    Case("Results", "cube by Alt+W from a field",
         fill(Eingabe1="-2", Eingabe3="5"), key("alt+w"),
         *results_selected("-2", "24,0", "-8,0", "0")),
    Case("Results", "cylinder by double click",
         fill(Eingabe1="10", Eingabe3="10"), click("Zylinder", 2),
         *results_selected("10", "471,2", "785,4", "10")),
    Case("Results", "the labels follow their captions",
         keep("labels"), fill(Eingabe1="10", Eingabe3="10"), key("alt+z"),
         fields(AusgabeFlaeche="471,2"), compare("labels", labels_grown), click("Wiederholen"),
         compare("labels", labels_as_at_start)),

    Case("Results", "a screen reader gets names that follow the labels, shortcuts and roles",
         see("screen reader", SCREEN_READER_AT_START),
         fill(Eingabe1="12,5", Eingabe3="2,4"), key("alt+z"),
         see("announcement", "Werte zur Berechnung eines Zylinders! Oberfläche 339,7. Volumen 294,5."),
         focus("Eingabe1"),
         see("screen reader", dict(SCREEN_READER_AT_START, **{
             "Eingabe1": ["text", "Durchmesser", "", "", "Label1"],
             "Eingabe2": ["text", "nicht benötigt", "", "", "Label2"],
             "PanelEingabe": ["label", "Werte zur Berechnung eines Zylinders!", "", "", None]})),
         key("alt+w"), see("announcement", "Werte zur Berechnung eines Würfels! Oberfläche 937,5. "
                                           "Volumen 1953,1."),
         check("screen reader", lambda seen: seen["Eingabe3"][1] == "nicht benötigt"),
         click("Wiederholen"), see("announcement", "Werte eingeben."),
         see("screen reader", dict(SCREEN_READER_AT_START, **{
             "PanelEingabe": ["label", "Werte eingeben", "", "", None]})),
         builds=("linux",)),
    Case("Results", "a screen reader's text attribute runs cover each text whole",
         fill(Eingabe1="12,5", Eingabe3="1"), key("alt+k"), fields(AusgabeFlaeche="247,0", AusgabeVolumen="40,9"),
         see("attribute runs", {"Eingabe1": [[0, 4]], "Eingabe3": [[0, 1]], "Eingabe2": [[0, 1]],
                                "AusgabeFlaeche": [[0, 5]], "AusgabeVolumen": [[0, 4]]}),
         builds=("linux",)),

    Case("Results", "a screen reader is told no selection the focus brings or takes along",
         key("Tab", "Tab", "Tab"), focus("Eingabe1"), key("Tab"), focus("Eingabe3"),
         key("shift+Tab"), focus("Eingabe1"),
         key("shift+Tab", "shift+Tab", "shift+Tab", "shift+Tab"), focus("Wiederholen"),
         key("space"), see("announcement", "Werte eingeben."), focus("Eingabe1"),
         steady("selection changes told", []),
         # What the user does with the selection is told.
         key("End"), see("selection changes told", ["Eingabe1"]),
         builds=("linux",)),

    # Errors
    Case("Errors", "the box blocks the window until dismissed",
         fill(Eingabe1="10", Eingabe3="10"), click("Zylinder"), fields(AusgabeFlaeche="471,2"),
         fill(Eingabe1="abc", Eingabe3="xyz"), key("alt+z"), box(NOT_A_NUMBER % "abc"),
         # Every window of the program but the box takes no input.
         maybe(see("main window enabled", False)),
         # None of this may reach the main window while the box is open.
         click("Zylinder"), key("alt+z", "alt+k"), click("Eingabe1"), type_("5"),
         one_box(), dismiss(),
         # The window active before is active again, its focus where it was.
         focus("Eingabe3"),
         fields(AusgabeFlaeche="471,2", AusgabeVolumen="785,4", Eingabe1="abc", Eingabe3="xyz",
                Eingabe2="0"),
         fill(Eingabe1="2"), key("alt+w"), fields(AusgabeFlaeche="24,0", AusgabeVolumen="8,0"),
         no_box()),
    Case("Errors", "the box's texts are black",
         fill(Eingabe1="abc"), key("alt+w"), box(NOT_A_NUMBER % "abc"),
         see("box text colours", {"text": "rgb(0, 0, 0)", "OK": "rgb(0, 0, 0)"}),
         screenshot("box-colours", of="box"), dismiss(), builds=("web",)),
    Case("Errors", "an overflow keeps the old results",
         fill(Eingabe1="2"), key("alt+w"), fields(AusgabeFlaeche="24,0"),
         fill(Eingabe1="1E103", Eingabe3="5", Eingabe2="7"), key("alt+w"), box(OVERFLOW),
         dismiss(),
         # The cube wrote its zeros before it failed.
         fields(AusgabeFlaeche="24,0", AusgabeVolumen="8,0", Eingabe1="1E103", Eingabe3="0",
                Eingabe2="0"),
         fill(Eingabe1="3"), key("alt+w"), fields(AusgabeFlaeche="54,0", AusgabeVolumen="27,0")),
    *[Case("Errors", "bad input: " + label, fill(**texts), key(command), box(message), dismiss(),
           fields(Eingabe2="0"))
      for label, texts, command, message in (
          ("only the first bad field is named", dict(Eingabe1="abc", Eingabe3="xyz"), "alt+z",
           NOT_A_NUMBER % "abc"),
          ("empty height", dict(Eingabe1="10", Eingabe3=""), "alt+k", NOT_A_NUMBER % ""),
          ("diameter beyond double", dict(Eingabe1="1E400", Eingabe3=""), "alt+z", OVERFLOW),
          ("exponent too long", dict(Eingabe1="1E5000"), "alt+w", NOT_A_NUMBER % "1E5000"),
          ("blank inside", dict(Eingabe1="1 0"), "alt+w", NOT_A_NUMBER % "1 0"),
          ("umlauts kept", dict(Eingabe1="Höhe"), "alt+w", NOT_A_NUMBER % "Höhe"),
          # No key of a German keyboard gives ^ alone: the driver pastes it.
          ("a character without a key", dict(Eingabe1="2^3"), "alt+w", NOT_A_NUMBER % "2^3"),
      )],

    *[Case("Errors", "a long message is shown whole and copied whole: " + label,
           paste("Eingabe1", text), focused_text(text), key("alt+w"), box(NOT_A_NUMBER % text),
           # Wider than half the screen, no wider than two thirds.
           check("box width", between(1600 // 2 + 1, 1600 * 2 // 3)),
           screenshot("box-%d" % len(NOT_A_NUMBER % text), of="box"),
           see("box copy", NOT_A_NUMBER % text), dismiss(), builds=("linux",))
      for label, text in (("600 characters without a blank", "7" * 599 + "x"),
                          ("5,000 characters",
                           ("Zylinder Kegel Würfel " * 200)[:4000] + "1" * 964))],

    # Locale
    *[cube(lang, text, expected) for lang, text, expected in (
        (GERMAN, "2,5", ("37,5", "15,6")),
        (GERMAN, "2.5", NOT_A_NUMBER % "2.5"),
        ("en_US.UTF-8", "2.5", ("37.5", "15.6")),
        ("en_US.UTF-8", "2,5", NOT_A_NUMBER % "2,5"),
        ("C.UTF-8", "2.5", ("37.5", "15.6")),
        ("C", "2.5", ("37.5", "15.6")),
        ("C", "2,5", NOT_A_NUMBER % "2,5"),
    )],
    *[Case("Locale", "cylinder under " + lang, fill(Eingabe1="10", Eingabe3="10"), key("alt+z"),
           fields(AusgabeFlaeche="471.2", AusgabeVolumen="785.4"), locale=lang)
      for lang in ("en_US.UTF-8", "C")],
    *[Case("Locale", "the menu of a field is German under " + lang,
           see("menu", FIELD_MENU, "Eingabe1"),
           screenshot("field-menu" if lang == GERMAN else "field-menu-" + lang, of="screen"),
           key("Escape"), focused_text(START_TEXT), locale=lang, builds=tuple(FIELD_MENU))
      for lang in (GERMAN, "en_US.UTF-8")],
    *[field_menu_opens(lang) for lang in (GERMAN, "en_US.UTF-8")],
    Case("Locale", "the field menu offers what can be done and does it",
         act("empty clipboard"), click("Eingabe1"),
         # Nothing to undo, nothing selected, nothing to paste.
         key("shift+F10"), see("enabled menu items", ["Alles &markieren"]),
         act("menu item", "Alles &markieren"), see("open menu", None),
         # All selected: nothing more to select; still nothing to paste.
         key("shift+F10"), see("enabled menu items", ["&Ausschneiden", "&Kopieren", "&Löschen"]),
         key("k"), see("open menu", None), fields(Eingabe1=START_TEXT),
         click("Eingabe2"), key("Menu"),
         see("enabled menu items", ["E&infügen", "Alles &markieren"]),
         act("menu item", "Alles &markieren"), see("open menu", None),
         key("Menu"), see("enabled menu items", ["&Ausschneiden", "&Kopieren", "E&infügen",
                                                 "&Löschen"]),
         key("i"), fields(Eingabe2=START_TEXT, Eingabe1=START_TEXT),
         # Now there is something to undo.
         key("Menu"),
         see("enabled menu items", ["&Rückgängig", "E&infügen", "Alles &markieren"]),
         key("r"), fields(Eingabe2="Breite"), see("open menu", None), focus("Eingabe2"),
         builds=("windows",)),
    Case("Locale", "a result field's menu cuts and deletes",
         fill(Eingabe1="2"), key("alt+w"), fields(AusgabeFlaeche="24,0", AusgabeVolumen="8,0"),
         click("AusgabeFlaeche"), see("menu", FIELD_MENU["windows"], "AusgabeFlaeche"),
         act("menu item", "Alles &markieren"), key("Menu"), act("menu item", "&Ausschneiden"),
         fields(AusgabeFlaeche=""),
         click("AusgabeVolumen"), key("Menu"), act("menu item", "Alles &markieren"),
         key("Menu"), see("open menu", FIELD_MENU["windows"]), key("l"), fields(AusgabeVolumen=""),
         # The cube's command wrote "0" into the height field; the cut text replaces it.
         click("Eingabe3"), key("Menu"), act("menu item", "Alles &markieren"), key("Menu"),
         see("enabled menu items", ["&Ausschneiden", "&Kopieren", "E&infügen", "&Löschen"]),
         key("i"), fields(Eingabe3="24,0", AusgabeFlaeche="", AusgabeVolumen=""),
         builds=("windows",)),

    # Keyboard
    Case("Keyboard", "Tab walks all stops in order", *tab_walk()),
    Case("Keyboard", "Shift+Tab walks back and W never resets",
         fill(Eingabe3="5", Eingabe1="10"),
         *[s for stop in ("Kegel", "Zylinder", "Wuerfel", "Wiederholen")
           for s in (key("shift+Tab"), focus(stop))],
         # W on the reset button's focus is still the cube's letter.
         key("w"), focus("Eingabe1"),
         fields(AusgabeFlaeche="600,0", AusgabeVolumen="1000,0", Eingabe1="10", Eingabe3="0",
                Eingabe2="0"),
         # The same way back reaches the reset button, which Enter presses.
         click("Eingabe1"), key(*["shift+Tab"] * 4), focus("Wiederholen"), key("Return"),
         focus("Eingabe1"), focused_text(START_TEXT),
         fields(Eingabe2="Breite", Eingabe3="", AusgabeFlaeche="", AusgabeVolumen="")),
    Case("Keyboard", "Space presses on release",
         *to_first_field(), type_("2"), key("shift+Tab", "shift+Tab", "shift+Tab"),
         focus("Wuerfel"), hold("space"), steady("focus", "Wuerfel"), fields(AusgabeFlaeche=""),
         release("space"), focus("Eingabe1"), fields(AusgabeFlaeche="24,0", AusgabeVolumen="8,0")),
    Case("Keyboard", "modified Enter, Escape and Ctrl+Tab do nothing",
         # One at a time: a box opened by one key could be closed by the next.
         *[s for k in ("Escape", "shift+Return", "ctrl+Return", "alt+Return", "ctrl+Tab")
           for s in (key(k), no_box(), running(), focus("Wuerfel"))],
         # The focus was on a button all along: plain Enter presses it.
         key("Return"), box(NOT_A_NUMBER % START_TEXT)),
    Case("Keyboard", "arrow keys also stop at panels",
         key("Left"), focus("Panel1"), key("Tab"), focus("Wuerfel"), key("Right"),
         focus("Zylinder"), fill(Eingabe1="10"),
         # Eingabe1 back to Schließen, then right onto the prompt panel.
         key(*["shift+Tab"] * 5), focus("Schliessen"), key("Right"), focus("PanelEingabe"),
         running(), key("Tab"), focus("Wiederholen"), key("Return"), focus("Eingabe1"),
         focused_text(START_TEXT)),
    Case("Keyboard", "a click into a field places the caret without selecting",
         click("Eingabe1"), focus("Eingabe1"), type_("x"),
         check("focused text", lambda text: text != "x" and text.replace("x", "", 1) == START_TEXT
               and "x" in text)),
    Case("Keyboard", "plain letters in a field are text",
         fill(Eingabe1="10", Eingabe3="10"), key("End"), type_("zkws"), focused_text("10zkws"),
         running(), no_box(), fields(Eingabe1="10", Eingabe2="Breite", AusgabeFlaeche="")),

    # WindowManager: the frame and close box a desktop draws around the window.
    Case("WindowManager", "the outer place includes the frame",
         see("frame", {"outer": WINDOW, "title bar": True})),
    closing("the close box", see("frame", {"outer": WINDOW, "title bar": True}),
            act("close box"), group="WindowManager"),
    closing("the window menu", act("window menu close"), group="WindowManager"),
    closing("the taskbar entry's close item", act("taskbar entry close"), group="WindowManager"),

    # Resolution: a screen of 192 dpi. The window keeps its stored place and
    # size, the controls grow by the height of "0" in the window's font (25
    # px here for 13 at 96 dpi), and scroll bars show what no longer fits.
    Case("Resolution", "at 192 dpi the window stays and the controls scale",
         see("window", {"place": WINDOW, "title": "Form1"}), screenshot("resolution-192"),
         check("sizes", contains({START_TEXT: scaled_192(153, 28), "Würfel": scaled_192(113, 41),
                                  "Schließen": scaled_192(169, 33)})),
         see("scroll bars", {"horizontal": True, "vertical": True}),
         # The keyboard reaches every control; each is scrolled into view.
         key("Tab", "Tab", "Tab"), type_("2"), key("alt+w"), key("Tab", "Tab", "Tab"),
         focused_text("24,0"), key("Tab"), focused_text("8,0"),
         screenshot("resolution-192-scrolled"), builds=("linux",)),

    # Wayland: a session that offers X11 through XWayland. The window is an
    # X11 client there, so that it can ask for its stored place; the
    # compositor has no keyboard or mouse, so commands go by AT-SPI.
    Case("Wayland", "the window is an X11 window that asks for its place",
         check("size hints", contains_text("specified location: 444, 225",
                                           "specified size: 964 by 656")),
         check("window", sized(964, 656)),
         act("command by AT-SPI", "text", START_TEXT, "2"),
         act("command by AT-SPI", "push button", "Würfel", "press"),
         see("text via AT-SPI", "24,0", "Oberfläche"), see("text via AT-SPI", "8,0", "Volumen"),
         builds=("linux",)),
    Case("Wayland", "a platform the user chose is kept",
         see("start as a Wayland client", {"runs": True, "on the accessibility bus": True,
                                           "X window": False}),
         builds=("linux",), launch=False),

    # Windows: the program file and the system around it.
    Case("Lifecycle", "every control at its place with its start text",
         see("controls", WIN32_START), screenshot("Form1", of="screen"), key("alt+s"), ends(0),
         builds=("windows",)),
    *[Case("Lifecycle", "one taskbar entry titled by the program file " + file_name,
           check("taskbar", contains({"class": "TApplication", "text": title, "owner": 0,
                                      "size": [0, 0], "unowned windows": True})),
           see("taskbar", 1, "buttons"), steady("taskbar", 1, "buttons"),
           see("window", {"place": WINDOW, "title": "Form1"}),
           key("Return"), box(NOT_A_NUMBER % START_TEXT, caption=title), dismiss(),
           key("alt+F4"), ends(0), start={"file_name": file_name}, builds=("windows",))
      for file_name, title in (("Koerper.exe", "Koerper"), ("RECHNER.V2.EXE", "Rechner"),
                               ("rechner.exe", "rechner"))],
    Case("Lifecycle", "a failed start shows the failure box, then ends with code 1",
         see("start-up failure", {
             "caption": "Anwendungsfehler", "owner": 0, "buttons": ["OK"], "icon": True,
             "text": "Exception EConvertError in Modul <Modul> bei <Adresse>.\r\n"
                     "Hauptfenster nicht erstellt.\r\n",
             "main window": False, "exit code": 1}),
         builds=("windows",), launch=False),
    Case("Errors", "a long text is shown whole where it fits",
         fill(Eingabe1=WORDS), key("alt+w"), box(NOT_A_NUMBER % WORDS), dismiss(),
         fields(Eingabe1=WORDS)),
    # The system's box breaks lines at blanks only: the backend gives a long
    # run of digits blanks where the box's lines end.
    Case("Errors", "a long text without a blank is shown whole, broken for the box",
         paste("Eingabe1", UNBROKEN), key("alt+w"),
         check("boxes", whole_broken(NOT_A_NUMBER % UNBROKEN)),
         dismiss(), fields(Eingabe1=UNBROKEN), builds=("windows",)),
    # A field has no length limit of its own; the box shows the message's
    # start and end rather than laying out all of it. (A mebibyte does not
    # cross Wine's clipboard bridge from X; the backend's own test shows the
    # box for one.)
    Case("Errors", "pasted text beyond the box is shown by its ends",
         paste("Eingabe1", PASTED), key("alt+w"),
         check("boxes", by_its_ends(NOT_A_NUMBER % PASTED), timeout=60),
         screenshot("box-by-its-ends", of="box"), dismiss(), running()),
    # The user's own symbol in the regional settings; one of two characters
    # does not fit the room for one and gives ".".
    *[Case("Locale", "the user's decimal symbol, %s: %s" % (label, cube(GERMAN, text, expected).name),
           *cube(GERMAN, text, expected).steps, start={"decimal": symbol}, builds=("windows",))
      for label, symbol, text, expected in (
          ("a hash", "#", "2#5", ("37#5", "15#6")),
          ("a hash", "#", "2,5", NOT_A_NUMBER % "2,5"),
          ("two characters", "<>", "2.5", ("37.5", "15.6")),
          ("a comma", ",", "2,5", ("37,5", "15,6")))],
    # Wine keeps a process's locale values from its first query, so a running
    # program cannot see the new symbol here; the re-read itself is checked
    # below the system call by the backend's own test.
    Case("Locale", "the settings announcement keeps the program running",
         act("decimal symbol", "#"), act("settings announcement", "intl"), act("taskbar created"),
         fill(Eingabe1="2"), key("alt+w"),
         # Wine: the old symbol; Windows: the new one.
         check("fields", one_of_texts("AusgabeFlaeche", "24,0", "24#0"), "AusgabeFlaeche"),
         no_box(), builds=("windows",)),

    # WindowState: what the launcher asks for ("start /max", "start /min"),
    # the minimise box and the taskbar entry, scroll bars on a smaller window.
    Case("WindowState", "maximised",
         see("window state", "maximised"),
         # Maximised, every control keeps its place; nothing to scroll.
         check("controls", contains_controls(Panel1=dict(WIN32_START["Panel1"]))),
         see("scroll bars", {"horizontal": False, "vertical": False}), focus("Wuerfel"),
         key("alt+s"), ends(0), start={"show": "maximised"}, builds=("windows",)),
    Case("WindowState", "minimised shows only the taskbar entry until restored",
         check("taskbar", contains({"iconic": True})), steady("hidden form", True),
         act("taskbar entry"), see("window", {"place": WINDOW, "title": "Form1"}),
         see("window state", "normal"), check("taskbar", contains({"iconic": False})),
         focus("Wuerfel"), key("alt+s"), ends(0), start={"show": "minimised"},
         builds=("windows",)),
    Case("WindowState", "the minimise box leaves the taskbar entry",
         fill(Eingabe1="2"), act("minimise box"), see("window", None),
         check("taskbar", contains({"iconic": True})), act("taskbar entry"),
         see("window", {"place": WINDOW, "title": "Form1"}),
         # The focus is where it was.
         focus("Eingabe1"), key("alt+w"), fields(AusgabeFlaeche="24,0"), builds=("windows",)),
    # At 120 dpi "0" in the window's font (8 pt, here "MS Sans Serif" at 10
    # px character height) is 16 px high instead of 13.
    Case("WindowState", "the layout scales with the screen but the window does not",
         see("window", {"place": WINDOW, "title": "Form1"}), check("controls", scaled_120),
         # The controls now reach beyond the unscaled client area.
         see("scroll bars", {"horizontal": True, "vertical": True}),
         start={"dpi": 120}, builds=("windows",)),
    Case("WindowState", "scroll bars under the controls' extent",
         # A client area one pixel narrower than the controls reach.
         act("resize", 832, 656, "width"),
         see("scroll bars", {"horizontal": True, "vertical": False}), act("scroll right"),
         # Scrolling moves all controls together.
         check("controls", moved_together), act("resize", 964, 545 - 1, "height"),
         see("scroll bars", {"horizontal": False, "vertical": True}),
         # Back at the stored size the bars go and the controls return.
         act("resize", 964, 656), see("scroll bars", {"horizontal": False, "vertical": False}),
         check("controls", contains_controls(Panel1=dict(WIN32_START["Panel1"]))),
         builds=("windows",)),
]
