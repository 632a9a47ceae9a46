#pragma once

#include "Form.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

// The application object: the start-up settings, the title and icon, the
// main window and the message loop.
class TApplication {
  public:
    // Runs the start-up: floating-point mode, error classes, decimal
    // separator, the toolkit's application object with title and icon.
    TApplication(int& argc, char** argv);
    ~TApplication();
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    const std::u16string& Title() const { return title_; }
    TForm* MainForm() const { return mainForm_; }
    int ArgumentCount() const { return argc_; }
    char** Arguments() const { return argv_; }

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

    static std::u16string TitleFromPath(std::u16string_view programPath);
    static char16_t SeparatorFrom(std::u16string_view decimalSymbol);

  private:
    void Adopt(TForm* form);

    int& argc_;
    char** argv_;
    std::unique_ptr<ApplicationPeer> peer_;
    std::u16string title_;
    TForm* mainForm_ = nullptr;
};

extern TApplication* Application;

// The title used to caption error boxes: the application's, or the program
// file's name when no application object exists.
std::u16string ApplicationTitle();

// The whole program: start-up, the form that createForms makes, the loop
// and the end. Returns the exit code; a failed start-up is reported in a
// box and gives 1.
int RunProgram(int argc, char** argv, const std::function<void(TApplication&)>& createForms);
