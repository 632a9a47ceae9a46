#pragma once

// The main window of a widget test as the program starts it: the stored
// values at zero, Form1 made and shown, its window active. Destroyed, it
// leaves no window and no Form1 behind for the next test.

#include "Formeln.h"
#include "QtAccess.h"
#include "Unit1.h"

#include <QTest>

#include <memory>

class ShownForm1 {
  public:
    ShownForm1() : form_(Fresh())
    {
        Form1 = form_.get();
        form_->Show();
        active_ = QTest::qWaitForWindowActive(WindowOf(form_.get()));
    }
    ~ShownForm1() { Form1 = nullptr; }
    ShownForm1(const ShownForm1&) = delete;
    ShownForm1& operator=(const ShownForm1&) = delete;

    // Whether the window became active, for the test to QVERIFY.
    bool Active() const { return active_; }
    TForm1* Form() const { return form_.get(); }
    QWidget* Window() const { return WindowOf(form_.get()); }

  private:
    static std::unique_ptr<TForm1> Fresh()
    {
        Durchmesser = Hoehe = Laenge = Oberflaeche = Volumen = 0.0;
        return std::make_unique<TForm1>();
    }

    std::unique_ptr<TForm1> form_;
    bool active_ = false;
};
