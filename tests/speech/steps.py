"""What Orca must say, step by step, in one run of the Linux build.

Each step is what the user does and what Orca then says: its texts joined
by single blanks. `wanted` is what a blind user should hear. Where the
program does not say that yet, `today` holds what Orca says instead; such a
step passes only while Orca says exactly that, and fails once it says the
wanted text, so that `today` is deleted then (and the fix cannot slip back
unnoticed). `test_speech.py --wanted` compares with `wanted` only.

Orca's own words: a field is "Text", a button "Druckknopf", the window
"Rahmen", a box "Dialog", an announcement "Benachrichtigung"; a field's text
is followed by "ausgewählt" when it is selected, "Auswahl gelöscht." is
said when typing replaces a selection, and "Wo bin ich" (KP_Enter) adds a
button's shortcut.
"""

from dataclasses import dataclass, replace


@dataclass(frozen=True)
class Step:
    name: str
    # ("start",), ("key", xdotool key, ...), ("type", text), ("close", key):
    # a key that ends the program
    do: tuple
    wanted: str
    today: str = None
    # Not compared: the step ends once this has been said (and Orca is quiet).
    until: str = None
    # What must be heard after `until`, among whatever else is said there.
    then: str = None


def start():
    return ("start",)


def key(*keys):
    return ("key",) + keys


def type_(text):
    return ("type", text)


def tab():
    return key("Tab")


def back():
    return key("shift+Tab")


STEPS = [
    Step("start: the window and the first button", start(),
         wanted="Form1 Rahmen. Berechnung von Oberflächen und Volumen von Körpern. "
                "Würfel Druckknopf."),
    Step("Wo bin ich: Würfel's shortcut", key("KP_Enter"),
         wanted="Würfel Druckknopf. Alt+W"),

    # Around with Tab and back with Shift+Tab, the fields as at start (the
    # labels of the first two are still empty: the fields go by their text).
    Step("Tab to Zylinder", tab(), wanted="Zylinder Druckknopf."),
    Step("Tab to Kegel", tab(), wanted="Kegel Druckknopf."),
    Step("Tab to the diameter field", tab(),
         wanted="Durchmesser/Länge Text. Durchmesser/Länge ausgewählt."),
    Step("Tab to the height field", tab(), wanted="Höhe Text."),
    Step("Tab to the width field", tab(), wanted="Breite Text. Breite ausgewählt."),
    Step("Tab to the surface result", tab(), wanted="Oberfläche Text. zeigt ein Ergebnis."),
    Step("Tab to the volume result", tab(), wanted="Volumen Text. zeigt ein Ergebnis."),
    Step("Tab to Schließen", tab(), wanted="Schließen Druckknopf."),
    Step("Wo bin ich: Schließen's shortcut", key("KP_Enter"),
         wanted="Schließen Druckknopf. Alt+S"),
    Step("Tab to Wiederholen", tab(), wanted="Wiederholen Druckknopf."),
    Step("Wo bin ich: Wiederholen has none, Alt+W is Würfel's", key("KP_Enter"),
         wanted="Wiederholen Druckknopf."),
    Step("Tab wraps to Würfel", tab(), wanted="Würfel Druckknopf."),
    Step("Shift+Tab wraps to Wiederholen", back(), wanted="Wiederholen Druckknopf."),
    Step("Shift+Tab to Schließen", back(), wanted="Schließen Druckknopf."),
    Step("Shift+Tab to the volume result", back(), wanted="Volumen Text. zeigt ein Ergebnis."),
    Step("Shift+Tab to the surface result", back(),
         wanted="Oberfläche Text. zeigt ein Ergebnis."),
    Step("Shift+Tab to the width field", back(), wanted="Breite Text. Breite ausgewählt."),
    Step("Shift+Tab to the height field", back(), wanted="Höhe Text."),
    Step("Shift+Tab to the diameter field", back(),
         wanted="Durchmesser/Länge Text. Durchmesser/Länge ausgewählt."),

    # A cylinder: the diameter typed over the selected text, the height,
    # and back to the diameter, where the command leaves the focus.
    Step("type the diameter", type_("12,5"), wanted="Auswahl gelöscht."),
    Step("Tab to the height field, the diameter left", tab(), wanted="Höhe Text."),
    Step("type the height", type_("7,5"), wanted=""),
    Step("Shift+Tab back to the diameter", back(),
         wanted="Durchmesser/Länge Text. 12,5 ausgewählt."),
    Step("Alt+Z: the cylinder's results, once", key("alt+z"),
         wanted="Benachrichtigung Werte zur Berechnung eines Zylinders! "
                "Oberfläche 540,0. Volumen 920,4."),

    # Every value whole, the names as the labels now read.
    Step("Wo bin ich in the diameter field", key("KP_Enter"),
         wanted="Durchmesser Text. 12,5 ausgewählt."),
    Step("Tab to the height field", tab(), wanted="Höhe Text. 7,5 ausgewählt."),
    Step("Tab to the width field, labelled as not needed", tab(),
         wanted="nicht benötigt Text. 0 ausgewählt."),
    Step("Tab to the surface result", tab(),
         wanted="Oberfläche Text. 540,0 ausgewählt. zeigt ein Ergebnis."),
    Step("Tab to the volume result", tab(),
         wanted="Volumen Text. 920,4 ausgewählt. zeigt ein Ergebnis."),
    # The command writes the result field that has the focus before it
    # moves the focus; Orca reports the selection the new text removed.
    Step("Alt+K: the focus to the diameter, the cone's results", key("alt+k"),
         wanted="Durchmesser Text. 12,5 ausgewählt. Benachrichtigung Werte zur Berechnung "
                "eines Kegels! Oberfläche 314,4. Volumen 306,8.",
         today="Auswahl gelöscht. Durchmesser Text. 12,5 ausgewählt. Benachrichtigung Werte "
               "zur Berechnung eines Kegels! Oberfläche 314,4. Volumen 306,8."),
    Step("Alt+W: the cube's results", key("alt+w"),
         wanted="Benachrichtigung Werte zur Berechnung eines Würfels! "
                "Oberfläche 937,5. Volumen 1953,1."),
    Step("Tab to the cube's unused height, labelled as not needed", tab(),
         wanted="nicht benötigt Text. 0 ausgewählt."),

    # A bad input and its box.
    Step("Shift+Tab to the edge length", back(), wanted="Länge Text. 12,5 ausgewählt."),
    Step("type a word", type_("abc"), wanted="Auswahl gelöscht."),
    Step("Alt+Z: the box", key("alt+z"),
         wanted="Koerper Dialog 'abc' ist kein gültiger Gleitkommawert. OK Druckknopf."),
    Step("Return closes the box, the word whole", key("Return"),
         wanted="Form1 Rahmen. Berechnung von Oberflächen und Volumen von Körpern. "
                "Durchmesser Text. abc."),

    # The reset, announced like the commands; then closing.
    Step("Shift+Tab to Kegel", back(), wanted="Kegel Druckknopf."),
    Step("Shift+Tab to Zylinder", back(), wanted="Zylinder Druckknopf."),
    Step("Shift+Tab to Würfel", back(), wanted="Würfel Druckknopf."),
    Step("Shift+Tab to Wiederholen", back(), wanted="Wiederholen Druckknopf."),
    Step("Space: the reset, the focus to the first field", key("space"),
         wanted="Durchmesser/Länge Text. Durchmesser/Länge ausgewählt. "
                "Benachrichtigung Werte eingeben."),
    Step("Alt+S closes the window", ("close", "alt+s"), wanted=""),
]


# The page in a headed Chromium and in Firefox: Orca's browser word for a field
# is "Eingabefeld" (its mode words are left out, see test_speech.py). What it
# says while the page loads depends on how fast it loads; once it has loaded
# Orca says so, counts the page's landmarks and reads where the focus is:
# Würfel alone or its line of buttons, or its way there from the headline,
# as the focus reached Orca before or after the end of loading. Where it
# does not say Würfel then, it has lost the focus. A text given per engine
# ({"chromium": ..., "firefox": ...}) is where the two engines' pages are
# read differently: Firefox reports the selection of the field left as
# gone. When the box closes, whether Orca names the main landmark on its
# way back to the field depends on where it puts its caret as the box goes:
# those steps end once the field is said, whole.
BOX = "Koerper Dialog 'abc' ist kein gültiger Gleitkommawert. OK Druckknopf."
LEFT = " Text ist nicht mehr ausgewählt."


def left(text):
    """What Orca says on a Tab out of a field whose text was selected."""
    return {"chromium": text, "firefox": text + LEFT}


PAGE_STEPS = [
    Step("open the page: the focus on Würfel heard once it has loaded", start(), wanted=None,
         until="Laden von Koerper abgeschlossen.", then="Würfel Druckknopf."),
    Step("Wo bin ich right after loading: Würfel", key("KP_Enter"),
         wanted="Würfel Druckknopf. Alt+W"),
    Step("Shift+Tab wraps to Wiederholen", back(), wanted="Wiederholen Druckknopf."),
    Step("Tab wraps to Würfel", tab(), wanted="Würfel Druckknopf."),
    Step("Tab to Zylinder", tab(), wanted="Zylinder Druckknopf."),
    Step("Tab to Kegel", tab(), wanted="Kegel Druckknopf."),
    Step("Tab to the diameter field", tab(),
         wanted="Durchmesser/Länge Eingabefeld Durchmesser/Länge ausgewählt."),
    Step("type the diameter", type_("12,5"), wanted=""),
    Step("Tab to the height field", tab(), wanted="Höhe Eingabefeld."),
    Step("type the height", type_("7,5"), wanted=""),
    Step("Shift+Tab back to the diameter", back(),
         wanted="Durchmesser/Länge Eingabefeld 12,5 ausgewählt."),
    Step("Alt+Z: the cylinder's results, once", key("alt+z"),
         wanted="Werte zur Berechnung eines Zylinders! Oberfläche 540,0. Volumen 920,4."),

    # A bad input and its box, closed each way the box has: caption, message
    # and button heard once per opening.
    Step("type a word", type_("abc"), wanted=""),
    Step("Alt+Z: the box", key("alt+z"), wanted=BOX),
    Step("Return closes the box, the word whole", key("Return"), wanted=None,
         until="Durchmesser Eingabefeld abc."),
    Step("Alt+K: the box again", key("alt+k"), wanted=BOX),
    Step("Escape closes it", key("Escape"), wanted=None, until="Durchmesser Eingabefeld abc."),

    Step("Tab to the height field", tab(), wanted="Höhe Eingabefeld 7,5 ausgewählt."),
    Step("Tab to the width field, labelled as not needed", tab(),
         wanted=left("nicht benötigt Eingabefeld 0 ausgewählt.")),
    Step("Tab to the surface result, whole", tab(),
         wanted=left("Oberfläche Eingabefeld 540,0 ausgewählt. zeigt ein Ergebnis.")),
    Step("Tab to the volume result, whole", tab(),
         wanted=left("Volumen Eingabefeld 920,4 ausgewählt. zeigt ein Ergebnis.")),
    Step("Alt+W from a result field: the box", key("alt+w"), wanted=BOX),
    Step("Space closes it, the focus back in the result field", key("space"), wanted=None,
         until="Volumen Eingabefeld 920,4"),
]


def for_engine(step, engine):
    """The step as the engine's page is read."""
    if isinstance(step.wanted, dict):
        return replace(step, wanted=step.wanted[engine])
    return step
