#pragma once

#include "Form.h"
#include "Win32Accessible.h"

#include <windows.h>

#include <oleacc.h>

class Win32Form;

// A font of the stored description, its height following the screen's
// resolution. Fonts live as long as the program.
HFONT FontFor(const FontSpec& spec);

// What every control's native side does the same way on a child window.
// Each answers screen readers with its own name and role.
class Win32Control : public ControlPeer, public win32::AccessibleAnswers {
  public:
    Win32Control(TControl& control, Win32Form& form, HWND window, HFONT font);
    ~Win32Control() override;

    void SetBounds(const Rect& bounds) override;
    Rect Bounds() const override;
    void SetFocus(FocusReason reason) override;
    bool HasFocus() const override { return GetFocus() == window_; }
    bool Usable() const override { return IsWindowVisible(window_) && IsWindowEnabled(window_); }
    Extent MeasureText(std::u16string_view text) const override;
    // The facts as the form tells them; each change after the first is
    // announced to listening readers.
    void SetAccessibility(const AccessibleFacts& facts) override;
    const AccessibleFacts& Accessibility() const { return facts_; }
    // What a command that ended with the focus here has shown: the
    // control's description until the focus leaves it, announced as a
    // change of it.
    void Tell(std::u16string_view announcement);

    HWND Window() const { return window_; }
    HFONT Font() const { return font_; }
    static Win32Control* Of(HWND window);

    std::u16string AccessibleName() const override;
    std::u16string AccessibleDescription() const override;

  protected:
    // Messages for the control, before its class sees them; true when
    // handled.
    virtual bool Handle(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
    // Lets the window's class procedure see the messages first.
    void Subclass();
    LRESULT CallOriginal(UINT message, WPARAM wParam, LPARAM lParam);

    Win32Form& form_;
    HWND window_;

  private:
    friend LRESULT CALLBACK ControlProcedure(HWND, UINT, WPARAM, LPARAM);
    HFONT font_;
    WNDPROC original_ = nullptr;
    AccessibleFacts facts_;
    bool told_ = false;
    std::u16string announcement_;
};

class Win32Label : public Win32Control {
  public:
    Win32Label(TControl& control, Win32Form& form, HFONT font);
    void SetText(std::u16string_view text) override;
    std::u16string Text() const override { return text_; }
    long AccessibleRole() const override { return ROLE_SYSTEM_STATICTEXT; }

  private:
    std::u16string text_;
};

// Draws its raised bevel and centred caption itself; shows no focus mark.
class Win32Panel : public Win32Control {
  public:
    Win32Panel(TControl& control, Win32Form& form, HFONT font);
    void SetText(std::u16string_view text) override;
    std::u16string Text() const override { return text_; }
    long AccessibleRole() const override { return ROLE_SYSTEM_STATICTEXT; }

  protected:
    bool Handle(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

  private:
    void Paint();
    std::u16string text_;
};

// Entered by keyboard or by a command it selects its whole text; entered by
// a mouse click it does not.
class Win32Edit : public Win32Control {
  public:
    Win32Edit(TControl& control, Win32Form& form, HFONT font);
    void SetText(std::u16string_view text) override;
    std::u16string Text() const override;
    void SetFocus(FocusReason reason) override;
    long AccessibleRole() const override { return ROLE_SYSTEM_TEXT; }
    std::u16string AccessibleValue() const override { return Text(); }

  protected:
    bool Handle(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

  private:
    // The field's menu at a point of the screen, or -1 for the keyboard's.
    void ShowMenu(LPARAM where);
};

// An owner-drawn push button: its picture left of its caption, the one that
// has the focus drawn as the window's default button.
class Win32BitBtn : public Win32Control {
  public:
    Win32BitBtn(TControl& control, Win32Form& form, HFONT font, TBitBtnKind kind);
    void SetText(std::u16string_view text) override;
    std::u16string Text() const override { return text_; }
    void Draw(const DRAWITEMSTRUCT& item) const;
    long AccessibleRole() const override { return ROLE_SYSTEM_PUSHBUTTON; }
    std::u16string AccessibleShortcut() const override;
    bool DoDefaultAction() override;

  protected:
    bool Handle(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

  private:
    TBitBtnKind kind_;
    std::u16string text_;
};
