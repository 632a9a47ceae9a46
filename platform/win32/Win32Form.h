#pragma once

#include "ErrorDisplay.h"
#include "Exceptions.h"
#include "Form.h"

#include <windows.h>

#include <new>

// No C++ exception may unwind through a window procedure: an error that
// escapes our code there ends at the error display.
template <class F> void Guarded(F&& f) noexcept
{
    try {
        f();
    } catch (const Exception& error) {
        ShowException(error);
    } catch (const std::bad_alloc&) {
        ShowException(OutOfMemoryError());
    }
}

// The window of a form. Keys are turned into the form's rules in the
// message loop, before the control that has the focus sees them.
class Win32Form : public FormPeer {
  public:
    Win32Form(TForm& form, const FormDescription& description);
    ~Win32Form() override;
    Win32Form(const Win32Form&) = delete;
    Win32Form& operator=(const Win32Form&) = delete;

    std::unique_ptr<ControlPeer> CreateControl(TControl& control,
                                               const ControlDescription& description,
                                               const FontSpec& font) override;
    int TextHeight(const FontSpec& font) const override;
    void SetScrollExtent(const Extent& extent) override;
    TControl* FocusedControl() const override;
    void Show() override { ShowInState(SW_SHOWNORMAL); }
    void Close() override;
    void Announce(std::u16string_view) override {}

    HWND Window() const { return window_; }
    TForm& Form() const { return form_; }
    bool Usable() const { return IsWindowVisible(window_) && IsWindowEnabled(window_); }
    void ShowInState(int show);
    // The taskbar entry was restored: the window is shown again, in its
    // normal state if it was never shown.
    void RestoreFromTaskbar();
    // A control of this window received the focus.
    void NoteFocus(HWND control) { lastFocus_ = control; }

    // The keyboard pre-processing of the message loop; true when the form
    // handled the key and the message goes no further.
    static bool PreTranslate(const MSG& message);

  private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    bool IsMain() const;
    void Activated();
    void UpdateScrollBars();
    void Scroll(int bar, WPARAM request);
    void ScrollTo(int x, int y);

    TForm& form_;
    HWND window_ = nullptr;
    Extent extent_;
    int scrollX_ = 0, scrollY_ = 0;
    bool updatingScrollBars_ = false;
    bool activatedOnce_ = false;
    bool shownOnce_ = false;
    HWND lastFocus_ = nullptr;
    LONG_PTR controlCount_ = 0;
};
