/*
 * Gives the window's controls typed pointers, looked up by name during construction and owned by
 * the Qt widget tree, so they must not be deleted through this class.
 */
#pragma once

#include "Form.h"

// The program's one window.
class TForm1 : public TForm {
  public:
    TForm1();

    TPanel* Panel1;
    TBitBtn* BitBtnPyramide;
    TBitBtn* BitBtnZylinder;
    TBitBtn* BitBtnKegel;
    TLabel* Label1;
    TEdit* Eingabe1;
    TLabel* Label2;
    TEdit* Eingabe3;
    TLabel* Label3;
    TEdit* Eingabe2;
    TLabel* Label4;
    TEdit* AusgabeFlaeche;
    TLabel* Label5;
    TEdit* AusgabeVolumen;
    TLabel* Label6;
    TLabel* Label7;
    TLabel* Label8;
    TBitBtn* BitBtnRechne;
    TPanel* PanelEingabe;
    TBitBtn* BitBtnNeu;

    // The handlers are public because the description names them as template arguments.
    void BitBtnZylinderClick(TObject* Sender);
    void BitBtnKegelClick(TObject* Sender);
    void BitBtnPyramideClick(TObject* Sender);
    void BitBtnNeuClick(TObject* Sender);
};

extern TForm1* Form1;

// The window's stored description.
extern const FormDescription Form1Description;
