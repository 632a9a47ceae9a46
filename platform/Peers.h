#pragma once

// What a toolkit backend provides to the neutral layer. Each backend
// implements these classes and functions once; the build decides which
// backend is compiled. Nothing here names a toolkit type.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class TApplication;
class TControl;
class TForm;
struct ControlDescription;
struct FormDescription;

struct Rect {
    int Left = 0, Top = 0, Width = 0, Height = 0;
    bool operator==(const Rect&) const = default;
};

struct Extent {
    int Width = 0, Height = 0;
    bool operator==(const Extent&) const = default;
};

// Why a control receives the focus; an edit field selects its whole text
// for all of these, unlike for a mouse click.
enum class FocusReason { Forward, Backward, Command };

// A font of the stored description: face and character height in pixels.
struct FontSpec {
    const char* Face;
    int Height; // negative: character height in pixels
};

// What screen readers are told about one control. The form works it out
// from the controls as they stand and hands it to the native side whenever
// it changes; a backend only translates it.
struct AccessibleFacts {
    // As the window shows it now, without "&": a caption, or for a field the
    // caption of the label that names it.
    std::u16string Name;
    std::u16string Description; // empty: none
    // The letter (as captioned) that presses this button with Alt; 0 when no
    // key reaches it, since an earlier button takes the same letter.
    char16_t Shortcut = 0;
    // The keys that press it as readers show them ("Alt+" and the letter in
    // capitals); empty while no key reaches it.
    std::u16string ShortcutKeys;
    const TControl* LabelledBy = nullptr; // a field: the label that names it
    const TControl* LabelFor = nullptr;   // a label: the field it names
    // Its name describes the window (a headline), said with the window's
    // title whenever the window becomes active.
    bool DescribesWindow = false;
    bool operator==(const AccessibleFacts&) const = default;
};

// The native side of one control.
class ControlPeer {
  public:
    explicit ControlPeer(TControl& control) : control_(control) {}
    virtual ~ControlPeer() = default;
    ControlPeer(const ControlPeer&) = delete;
    ControlPeer& operator=(const ControlPeer&) = delete;

    TControl& Control() const { return control_; }

    // The caption with its "&" marks as stored, or a field's text.
    virtual void SetText(std::u16string_view text) = 0;
    // A field's text as the user left it; for the others what was set.
    virtual std::u16string Text() const = 0;
    virtual void SetBounds(const Rect& bounds) = 0;
    virtual Rect Bounds() const = 0;
    virtual void SetFocus(FocusReason reason) = 0;
    virtual bool HasFocus() const = 0;
    // Visible and enabled, so it may take the focus or a key.
    virtual bool Usable() const = 0;
    // What a text measures in the control's font: advance and line height.
    virtual Extent MeasureText(std::u16string_view text) const = 0;
    // Called once the form is built and again each time the facts change.
    virtual void SetAccessibility(const AccessibleFacts& facts) = 0;

  private:
    TControl& control_;
};

// The native side of a form: its window and the controls' factory.
class FormPeer {
  public:
    virtual ~FormPeer() = default;

    virtual std::unique_ptr<ControlPeer> CreateControl(TControl& control,
                                                       const ControlDescription& description,
                                                       const FontSpec& font) = 0;
    // Height of "0" in a font, measured on this screen.
    virtual int TextHeight(const FontSpec& font) const = 0;
    // The area the controls occupy; scroll bars appear when the client area
    // is smaller.
    virtual void SetScrollExtent(const Extent& extent) = 0;
    virtual TControl* FocusedControl() const = 0;
    virtual void Show() = 0;
    virtual void Close() = 0;
    // Has screen readers speak what a command that just ended has shown,
    // once and politely, without moving the focus.
    virtual void Announce(std::u16string_view text) = 0;
};

// The native application object: the toolkit's own application and loop.
class ApplicationPeer {
  public:
    virtual ~ApplicationPeer() = default;
    virtual void SetTitle(std::u16string_view title) = 0;
    // Shows the main window and runs the loop until it is closed.
    virtual int Run(TForm* mainForm) = 0;
};

namespace platform {

std::unique_ptr<FormPeer> NewFormPeer(TForm& form, const FormDescription& description);
std::unique_ptr<ApplicationPeer> NewApplicationPeer(TApplication& application);

// False when the program cannot start here at all (no display); the
// backend has then said why.
bool CanStart();

// The full path of the program file, and the characters that separate the
// folders in it.
std::u16string ProgramPath();
std::u16string_view PathSeparators();
// Lower case and case folding by the system's rules.
std::u16string LowerCase(std::u16string_view text);
char16_t FoldCase(char16_t character);
// The letter in capitals, where the system has one of a single character.
char16_t UpperCase(char16_t character);

// The user's locale's decimal symbol, as the system gives it.
std::u16string DecimalSymbol();

// Line break used in the start-up failure text.
std::u16string_view LineBreak();

// Where a code address lies: the module's file name and the offset in it.
struct CodeLocation {
    std::u16string Module;
    std::uintptr_t Offset;
};
CodeLocation LocateCode(const void* address);

// The system's message box with the stop icon and one OK button. An
// application error is owned by the program; a start-up failure has no
// owner and is modal to the whole program.
enum class BoxKind { ApplicationError, StartupFailure };
void ShowErrorBox(std::u16string_view caption, std::u16string_view text, BoxKind kind);
// Makes whichever window holds the mouse capture let go of it.
void CancelMouseCapture();

} // namespace platform
