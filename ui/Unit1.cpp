/*
 * Connects the window's buttons to the calculation. A shape's handler relabels the inputs,
 * converts and stores the fields it needs in shared variables, runs the calculation and shows
 * Oberflaeche and Volumen. That order matters, as the calculation takes no arguments and the
 * results are read back from variables.
 */
#include "Unit1.h"

#include "Formeln.h"
#include "Zahlen.h"

TForm1* Form1 = nullptr;

namespace {
// Reads a field, converts it and stores it before anything else is read.
void LiesEin(const TEdit* feld, double& ziel)
{
    // Text that is no number throws EConvertError before the store, so ziel keeps its old value.
    SpeichereEingabe(ziel, TextZuZahl(feld->Text()));
}

// Shows what was stored, never a wider intermediate, and hands the first
// field back for the next value.
void ZeigeErgebnisse(TForm1& form)
{
    form.AusgabeFlaeche->SetText(ZahlZuText(Oberflaeche));
    form.AusgabeVolumen->SetText(ZahlZuText(Volumen));
    form.Eingabe1->SetFocus();
}
} // namespace

// The base class builds all controls first, which is why the lookups by name succeed here. The
// cast is unchecked, so each type must match the description.
TForm1::TForm1()
    : TForm(Form1Description), Panel1(Control<TPanel>("Panel1")),
      BitBtnPyramide(Control<TBitBtn>("BitBtnPyramide")),
      BitBtnZylinder(Control<TBitBtn>("BitBtnZylinder")),
      BitBtnKegel(Control<TBitBtn>("BitBtnKegel")), Label1(Control<TLabel>("Label1")),
      Eingabe1(Control<TEdit>("Eingabe1")), Label2(Control<TLabel>("Label2")),
      Eingabe3(Control<TEdit>("Eingabe3")), Label3(Control<TLabel>("Label3")),
      Eingabe2(Control<TEdit>("Eingabe2")), Label4(Control<TLabel>("Label4")),
      AusgabeFlaeche(Control<TEdit>("AusgabeFlaeche")), Label5(Control<TLabel>("Label5")),
      AusgabeVolumen(Control<TEdit>("AusgabeVolumen")), Label6(Control<TLabel>("Label6")),
      Label7(Control<TLabel>("Label7")), Label8(Control<TLabel>("Label8")),
      BitBtnRechne(Control<TBitBtn>("BitBtnRechne")), PanelEingabe(Control<TPanel>("PanelEingabe")),
      BitBtnNeu(Control<TBitBtn>("BitBtnNeu"))
{
}

void TForm1::BitBtnZylinderClick(TObject*)
{
    PanelEingabe->SetCaption(u"Werte zur Berechnung eines Zylinders!");
    Label1->SetCaption(u"Durchmesser");
    Label2->SetCaption(u"nicht benötigt");
    Eingabe2->SetText(u"0");
    LiesEin(Eingabe1, Durchmesser);
    // If this field fails, Durchmesser already holds its new value, but nothing is calculated and
    // the old results stay on display.
    LiesEin(Eingabe3, Hoehe);
    BerechneZylinder();
    ZeigeErgebnisse(*this);
}

void TForm1::BitBtnKegelClick(TObject*)
{
    PanelEingabe->SetCaption(u"Werte zur Berechnung eines Kegels!");
    Label1->SetCaption(u"Durchmesser");
    Label2->SetCaption(u"nicht benötigt");
    Eingabe2->SetText(u"0");
    LiesEin(Eingabe1, Durchmesser);
    LiesEin(Eingabe3, Hoehe);
    BerechneKegel();
    ZeigeErgebnisse(*this);
}

void TForm1::BitBtnPyramideClick(TObject*)
{
    PanelEingabe->SetCaption(u"Werte zur Berechnung eines Würfels!");
    Label1->SetCaption(u"Länge");
    Label2->SetCaption(u"nicht benötigt");
    Eingabe2->SetText(u"0");
    Label3->SetCaption(u"nicht benötigt");
    Eingabe3->SetText(u"0");
    // The cube needs one length; the zeros put in the other two fields are not read.
    LiesEin(Eingabe1, Laenge);
    BerechneWuerfel();
    ZeigeErgebnisse(*this);
}

void TForm1::BitBtnNeuClick(TObject*)
{
    PanelEingabe->SetCaption(u"Werte eingeben");
    Label1->SetCaption(u"");
    // A hint, not a number: pressing a shape button before replacing it makes the conversion
    // throw. The stored values are left untouched.
    Eingabe1->SetText(u"Durchmesser/Länge");
    Label2->SetCaption(u"");
    Eingabe2->SetText(u"Breite");
    Label3->SetCaption(u"Höhe");
    Eingabe3->SetText(u"");
    AusgabeFlaeche->SetText(u"");
    AusgabeVolumen->SetText(u"");
    Eingabe1->SetFocus();
}
