#pragma once

// What a control tells screen readers through Active Accessibility: the
// system's standard object for its window, with the name, role, value and
// shortcut this program knows better than the system's guesses.

#include <windows.h>

#include <string>

namespace win32 {

struct AccessibleAnswers {
    virtual ~AccessibleAnswers() = default;
    virtual long AccessibleRole() const = 0;
    virtual std::u16string AccessibleName() const = 0;
    // Empty where the standard object's answer stands.
    virtual std::u16string AccessibleValue() const { return {}; }
    virtual std::u16string AccessibleDescription() const { return {}; }
    // Empty where no key reaches the control: the standard object would
    // take the "&" of its window text for one.
    virtual std::u16string AccessibleShortcut() const { return {}; }
    // A push button's default action; false where there is none.
    virtual bool DoDefaultAction() { return false; }
};

// The answer to WM_GETOBJECT for the window's client object, where the
// window's answers are found through find(window); 0 for every other
// object, which the system then answers itself. oleacc.dll is loaded the
// first time a reader asks, so a program nobody reads does not pay for it.
LRESULT AnswerGetObject(HWND window, WPARAM flags, LPARAM object,
                        AccessibleAnswers* (*find)(HWND window));

// Tells listening readers that the client object's name, description,
// value or shortcut changed.
void AnnounceNameChange(HWND window);
void AnnounceDescriptionChange(HWND window);
void AnnounceValueChange(HWND window);
void AnnounceShortcutChange(HWND window);

} // namespace win32
