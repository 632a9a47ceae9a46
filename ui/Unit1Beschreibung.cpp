/*
 * Holds the window's layout as constant data, which the form's constructor turns into widgets. Row
 * order is creation order, while the tab order is a separate number: Eingabe3 has 5 and Eingabe2
 * has 6, so Tab visits them in that sequence. The names are also lookup keys for the window class,
 * so renaming a row without changing its lookup there leaves that member null. A button with a
 * null text gets its caption from its kind.
 */
#include "Unit1.h"

namespace {

// Turns a member function into a plain function that fits TNotifyEvent. The handler is a template
// argument, so each one yields a function of its own and no state has to be stored. The cast is
// unchecked: a description that uses these entries may only build a TForm1.
template <void (TForm1::*Handler)(TObject*)> void Call(TForm& form, TObject* sender)
{
    (static_cast<TForm1&>(form).*Handler)(sender);
}

using enum ControlClass;
using enum TBitBtnKind;

// Creation order; it also decides which button an accelerator reaches.
constexpr ControlDescription controls[] = {
    // Name, class, Left, Top, Width, Height, Font.Height, text, TabOrder, TabStop, Kind, OnClick,
    // accessible name (for fields while their label shows nothing), the label that names a field,
    // description, told after each command, describes the window
    {"Label1", TLabel, 96, 212, 4, 20, -16, u"", -1, false, bkIgnore, nullptr, nullptr, nullptr,
     nullptr, false, false},
    {"Label2", TLabel, 456, 212, 4, 20, -16, u"", -1, false, bkIgnore, nullptr, nullptr, nullptr,
     nullptr, false, false},
    {"Label3", TLabel, 104, 268, 39, 20, -16, u"Höhe", -1, false, bkIgnore, nullptr, nullptr,
     nullptr, nullptr, false, false},
    {"Label4", TLabel, 112, 428, 78, 20, -16, u"Oberfläche", -1, false, bkIgnore, nullptr, nullptr,
     nullptr, nullptr, false, false},
    {"Label5", TLabel, 432, 428, 63, 20, -16, u"Volumen", -1, false, bkIgnore, nullptr, nullptr,
     nullptr, nullptr, false, false},
    {"Label6", TLabel, 368, 212, 26, 20, -16, u"mm", -1, false, bkIgnore, nullptr, nullptr, nullptr,
     nullptr, false, false},
    {"Label7", TLabel, 720, 212, 26, 20, -16, u"mm", -1, false, bkIgnore, nullptr, nullptr, nullptr,
     nullptr, false, false},
    {"Label8", TLabel, 344, 268, 26, 20, -16, u"mm", -1, false, bkIgnore, nullptr, nullptr, nullptr,
     nullptr, false, false},
    {"Panel1", TPanel, 200, 48, 633, 81, -24, u"Berechnung von Oberflächen und Volumen von Körpern",
     0, false, bkIgnore, nullptr, nullptr, nullptr, nullptr, false, true},
    {"BitBtnPyramide", TBitBtn, 376, 328, 113, 41, -13, u"&Würfel", 1, true, bkIgnore,
     &Call<&TForm1::BitBtnPyramideClick>, nullptr, nullptr, nullptr, false, false},
    {"BitBtnZylinder", TBitBtn, 104, 328, 113, 41, -13, u"&Zylinder", 2, true, bkIgnore,
     &Call<&TForm1::BitBtnZylinderClick>, nullptr, nullptr, nullptr, false, false},
    {"BitBtnKegel", TBitBtn, 240, 328, 113, 41, -13, u"&Kegel", 3, true, bkIgnore,
     &Call<&TForm1::BitBtnKegelClick>, nullptr, nullptr, nullptr, false, false},
    {"Eingabe1", TEdit, 208, 208, 153, 28, -16, u"Durchmesser/Länge", 4, true, bkIgnore, nullptr,
     u"Durchmesser/Länge", "Label1", nullptr, false, false},
    {"Eingabe3", TEdit, 208, 264, 121, 28, -16, u"", 5, true, bkIgnore, nullptr, u"Höhe", "Label3",
     nullptr, false, false},
    {"Eingabe2", TEdit, 584, 208, 121, 28, -16, u"Breite", 6, true, bkIgnore, nullptr, u"Breite",
     "Label2", nullptr, false, false},
    {"AusgabeFlaeche", TEdit, 232, 424, 121, 28, -16, u"", 7, true, bkIgnore, nullptr,
     u"Oberfläche", "Label4", u"zeigt ein Ergebnis", true, false},
    {"AusgabeVolumen", TEdit, 552, 424, 121, 28, -16, u"", 8, true, bkIgnore, nullptr, u"Volumen",
     "Label5", u"zeigt ein Ergebnis", true, false},
    {"BitBtnRechne", TBitBtn, 624, 512, 169, 33, -16, nullptr, 9, true, bkClose, nullptr, nullptr,
     nullptr, nullptr, false, false},
    {"PanelEingabe", TPanel, 104, 160, 569, 33, -13, u"Bitte Werte eingeben!", 10, false, bkIgnore,
     nullptr, nullptr, nullptr, nullptr, true, false},
    {"BitBtnNeu", TBitBtn, 696, 328, 113, 41, 0, nullptr, 11, true, bkRetry,
     &Call<&TForm1::BitBtnNeuClick>, nullptr, nullptr, nullptr, false, false},
};

} // namespace

// The 964 by 656 pixels include the window frame. The 13 is the divisor for every control's
// geometry: if the font in use measures 13, positions stay as written, and if it measures 15, a
// Left of 208 becomes 240. The controls are referred to, not copied, which works because the array
// lives as long as the program.
const FormDescription Form1Description = {
    u"Form1", 444, 225, 964, 656, "MS Sans Serif", -11, 96, 13, controls,
};
