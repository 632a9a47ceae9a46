#pragma once

#include <QIcon>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QApplication;
class QWidget;

// The application object: the start-up settings, the title and icon, the
// main window and the message loop.
class TApplication : public QObject {
    Q_OBJECT
  public:
    // Runs the start-up: floating-point mode, error classes, decimal
    // separator, toolkit application object with title and icon.
    TApplication(int& argc, char** argv);
    ~TApplication() override;

    const QString& Title() const { return title_; }
    QWidget* MainForm() const { return mainForm_; }

    // Creates a form; the first one created becomes the main window. The
    // floating-point mode in force before is loaded again afterwards.
    template <class Form> void CreateForm(Form*& reference)
    {
        reference = new Form();
        Adopt(reference);
    }

    // Shows the main window and runs the loop until it is closed.
    int Run();

    // Reads the decimal separator from the user's locale.
    static void ReadLocaleSettings();

    static QString TitleFromPath(const QString& programPath);
    static char16_t SeparatorFrom(const QString& decimalSymbol);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Adopt(QWidget* form);

    std::unique_ptr<QApplication> app_;
    QString title_;
    QWidget* mainForm_ = nullptr;
};

extern TApplication* Application;

// The title used to caption error boxes: the application's, or the program
// file's name when no application object exists.
QString ApplicationTitle();

// The whole program: start-up, the form that createForm makes, the loop and
// the end. Returns the exit code; a failed start-up is reported in a box
// and gives 1.
int RunProgram(int argc, char** argv, const std::function<void(TApplication&)>& createForms);
