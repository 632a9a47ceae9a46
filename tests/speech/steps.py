"""What Orca must say, step by step, in one run of the Linux build.

Each step is what the user does and what Orca then says: its texts joined
by single blanks. `wanted` is what a blind user should hear. Where the
program does not say that yet, `today` holds what Orca says instead; such a
step passes only while Orca says exactly that, and fails once it says the
wanted text, so that `today` is deleted then (and the fix cannot slip back
unnoticed). `python3 test_speech.py --wanted` compares with `wanted` only.
"""

from dataclasses import dataclass


@dataclass(frozen=True)
class Step:
    name: str
    # ("start",), ("key", xdotool key, ...), ("type", text), ("close", key):
    # a key that ends the program
    do: tuple
    wanted: str
    today: str = None


def start():
    return ("start",)


def key(*keys):
    return ("key",) + keys


def type_(text):
    return ("type", text)


def tab(count=1):
    return key(*["Tab"] * count)


# Orca's words: a field is "Text", a button "Druckknopf", a box "Dialog";
# a field's text is spoken with "ausgewählt" when it is selected on entry.
STEPS = [
    Step("start: the window and the first button", start(),
         wanted="Form1. Würfel Druckknopf."),
    # The shortcuts where Orca reads them: Wo bin ich (KP_Enter) on a button.
    Step("Wo bin ich: Würfel's shortcut", key("KP_Enter"), wanted="Würfel Druckknopf. W",
         today="Würfel Druckknopf."),

    # Around with Tab and back with Shift+Tab, the fields as at start.
    Step("Tab to Zylinder", tab(), wanted="Zylinder Druckknopf."),
    Step("Tab to Kegel", tab(), wanted="Kegel Druckknopf."),
    Step("Tab to the diameter field", tab(),
         wanted="Text. Durchmesser/Länge ausgewählt.",
         today="Durchmesser/Länge ausgewählt Durchmesser/Länge Text. Durchmesser/Läng ausgewählt."),
    Step("Tab to the height field", tab(),
         wanted="Höhe Text.",
         today="Text ist nicht mehr ausgewählt. Höhe Text."),
    Step("Tab to the width field", tab(),
         wanted="Text. Breite ausgewählt.",
         today="Breite ausgewählt Breite Text. Breit ausgewählt."),
    Step("Tab to the surface result", tab(),
         wanted="Oberfläche Text.",
         today="Text ist nicht mehr ausgewählt. Oberfläche Text."),
    Step("Tab to the volume result", tab(), wanted="Volumen Text."),
    Step("Tab to Schließen", tab(), wanted="Schließen Druckknopf."),
    Step("Wo bin ich: Schließen's shortcut", key("KP_Enter"), wanted="Schließen Druckknopf. S",
         today="Schließen Druckknopf."),
    Step("Tab to Wiederholen", tab(), wanted="Wiederholen Druckknopf."),
    Step("Wo bin ich: Wiederholen has none, Alt+W is Würfel's", key("KP_Enter"),
         wanted="Wiederholen Druckknopf."),
    Step("Tab wraps to Würfel", tab(), wanted="Würfel Druckknopf."),
    Step("Shift+Tab wraps to Wiederholen", key("shift+Tab"), wanted="Wiederholen Druckknopf."),
    Step("Shift+Tab to Schließen", key("shift+Tab"), wanted="Schließen Druckknopf."),
    Step("Shift+Tab to the volume result", key("shift+Tab"), wanted="Volumen Text."),
    Step("Shift+Tab to the surface result", key("shift+Tab"), wanted="Oberfläche Text."),
    Step("Shift+Tab to the width field", key("shift+Tab"),
         wanted="Text. Breite ausgewählt.",
         today="Breite ausgewählt Breite Text. Breit ausgewählt."),
    Step("Shift+Tab to the height field", key("shift+Tab"),
         wanted="Höhe Text.",
         today="Text ist nicht mehr ausgewählt. Höhe Text."),
    Step("Shift+Tab to the diameter field", key("shift+Tab"),
         wanted="Text. Durchmesser/Länge ausgewählt.",
         today="Durchmesser/Länge ausgewählt Durchmesser/Länge Text. Durchmesser/Läng ausgewählt."),

    # A cylinder: the diameter typed over the selected text, the height,
    # and back to the diameter, where the command leaves the focus.
    Step("type the diameter", type_("12,5"), wanted="Auswahl gelöscht."),
    Step("Tab to the height field, the diameter left", tab(), wanted="Höhe Text."),
    Step("type the height", type_("7,5"), wanted=""),
    Step("Shift+Tab back to the diameter", key("shift+Tab"), wanted="Text. 12,5 ausgewählt.",
         today="12,5 ausgewählt Durchmesser/Länge Text. 12, ausgewählt."),
    Step("Alt+Z: the cylinder's results", key("alt+z"),
         wanted="Werte zur Berechnung eines Zylinders! Oberfläche 540,0. Volumen 920,4.",
         today=""),
    Step("Wo bin ich in the diameter field", key("KP_Enter"),
         wanted="Durchmesser Text. 12,5 ausgewählt.",
         today="Durchmesser/Länge Text. 12,5 ausgewählt."),
    Step("Tab to the height field", tab(), wanted="Höhe Text. 7,5 ausgewählt.",
         today="Text ist nicht mehr ausgewählt. 7,5 ausgewählt Höhe Text. 7, ausgewählt."),
    Step("Tab to the width field, labelled as not needed", tab(),
         wanted="nicht benötigt Text. 0 ausgewählt.",
         today="Text ist nicht mehr ausgewählt. 0 ausgewählt Breite Text. ausgewählt."),
    Step("Tab to the surface result, whole", tab(), wanted="Oberfläche Text. 540,0 ausgewählt.",
         today="Text ist nicht mehr ausgewählt. 540,0 ausgewählt Oberfläche Text. 540, ausgewählt."),
    Step("Tab to the volume result, whole", tab(), wanted="Volumen Text. 920,4 ausgewählt.",
         today="Text ist nicht mehr ausgewählt. 920,4 ausgewählt Volumen Text. 920, ausgewählt."),
    Step("Alt+K: the focus to the diameter, the cone's results", key("alt+k"),
         wanted="Durchmesser Text. 12,5 ausgewählt. Werte zur Berechnung eines Kegels! Oberfläche 314,4. Volumen 306,8.",
         today="Text ist nicht mehr ausgewählt. 12,5 ausgewählt Durchmesser/Länge Text. 12, ausgewählt."),
    Step("Alt+W: the cube's results", key("alt+w"),
         wanted="Werte zur Berechnung eines Würfels! Oberfläche 937,5. Volumen 1953,1.",
         today=""),
    Step("Tab to the cube's unused height, labelled as not needed", tab(),
         wanted="nicht benötigt Text. 0 ausgewählt.",
         today="Text ist nicht mehr ausgewählt. 0 ausgewählt Höhe Text. ausgewählt."),

    # A bad input and its box.
    Step("Shift+Tab to the edge length", key("shift+Tab"),
         wanted="Länge Text. 12,5 ausgewählt.",
         today="Text ist nicht mehr ausgewählt. 12,5 ausgewählt Durchmesser/Länge Text. 12, ausgewählt."),
    Step("type a word", type_("abc"), wanted="Auswahl gelöscht."),
    Step("Alt+Z: the box", key("alt+z"),
         wanted="Koerper Dialog 'abc' ist kein gültiger Gleitkommawert. OK Druckknopf."),
    Step("Return closes the box", key("Return"),
         wanted="Form1. Durchmesser Text. abc.", today="Form1. Durchmesser/Länge Text. ab."),

    # The reset, heard like the commands; then closing.
    Step("Shift+Tab to Kegel", key("shift+Tab"), wanted="Kegel Druckknopf."),
    Step("Shift+Tab to Zylinder", key("shift+Tab"), wanted="Zylinder Druckknopf."),
    Step("Shift+Tab to Würfel", key("shift+Tab"), wanted="Würfel Druckknopf."),
    Step("Shift+Tab to Wiederholen", key("shift+Tab"), wanted="Wiederholen Druckknopf."),
    Step("Space: the reset, the focus to the first field", key("space"),
         wanted="Text. Durchmesser/Länge ausgewählt. Werte eingeben Oberfläche. Volumen.",
         today="Durchmesser/Länge ausgewählt Durchmesser/Länge"),
    Step("Alt+S closes the window", ("close", "alt+s"), wanted=""),
]
