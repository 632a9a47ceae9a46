#pragma once

#include "Controls.h"
#include "Keys.h"

#include <memory>
#include <span>
#include <string>
#include <vector>

enum class ControlClass { TLabel, TPanel, TEdit, TBitBtn };

using TNotifyEvent = void (*)(TForm& form, TObject* sender);

// One control of a form's stored description.
struct ControlDescription {
    const char* Name;
    ControlClass Class;
    int Left, Top, Width, Height;
    int FontHeight;       // negative: character height in pixels; 0: the form's font
    const char16_t* Text; // caption or text; nullptr: none of its own
    int TabOrder;         // -1 for labels, which have none
    bool TabStop;
    TBitBtnKind Kind;     // buttons only
    TNotifyEvent OnClick; // buttons only; nullptr: none
    // What screen readers are told. A field is named by its label's caption,
    // or by AccessibleName while that label shows nothing.
    const char16_t* AccessibleName; // nullptr: the caption
    const char* LabelledBy;         // fields: the label that names it; nullptr: none
    const char16_t* Description;    // nullptr: none
    bool Announced;                 // its text is told after each command
    bool DescribesWindow;           // its caption is said with the window's title
};

struct FormDescription {
    const char16_t* Caption;
    int Left, Top, Width, Height; // outer geometry, frame included
    const char* FontName;
    int FontHeight;
    int PixelsPerInch;
    int TextHeight; // height of "0" in the form's font at PixelsPerInch
    std::span<const ControlDescription> Controls;
};

// A top-level window built from a stored description. It owns the rules
// that the window's controls rely on: tab order, arrow keys, Enter, Escape
// and accelerators offered in creation order; its backend only carries
// them out.
class TForm : public TObject {
  public:
    explicit TForm(const FormDescription& description);
    ~TForm() override;
    TForm(const TForm&) = delete;
    TForm& operator=(const TForm&) = delete;

    TControl* FindControl(std::string_view name) const;
    template <class T> T* Control(std::string_view name) const
    {
        return dynamic_cast<T*>(FindControl(name));
    }

    // The controls that can hold the focus, ordered by TabOrder.
    const std::vector<TControl*>& TabOrderList() const { return tabOrder_; }
    // Offers a character to the buttons in creation order; true if one took it.
    bool DispatchAccelerator(char16_t character);
    // What a key pressed anywhere in the window does; false when the
    // control that has the focus is to handle it itself.
    bool HandleKey(const KeyStroke& stroke);
    // Shown for the first time with no control focused: the focus goes to
    // the first tab stop.
    void FirstShown();

    // What screen readers are told about a control as the window stands.
    AccessibleFacts AccessibilityOf(const TControl& control) const;
    // Called when what the facts depend on changed (a control's caption;
    // the window shown, which decides what the keys reach): hands every
    // control's facts that changed to its native side.
    void RenewAccessibility();
    // What a command that ends now has shown: the announced controls in
    // reading order.
    std::u16string Announcement() const;
    // Called after a command ended without an error.
    void CommandEnded();

    // The scale of positions and sizes on this screen.
    int MeasuredTextHeight() const { return measured_; }
    int DesignedTextHeight() const { return designed_; }

    void Show();
    void Close();
    FormPeer& Peer() const { return *peer_; }

  private:
    void Build(const FormDescription& description);
    void MoveFocus(TControl* from, bool forward, bool tabStopsOnly);
    // The buttons' accelerators, case-folded, and whether each is usable:
    // what the keys reach and so what readers are told.
    std::vector<AcceleratorEntry> Accelerators() const;

    std::unique_ptr<FormPeer> peer_;
    std::vector<std::unique_ptr<TControl>> creationOrder_;
    std::vector<TControl*> tabOrder_;
    std::vector<TBitBtn*> buttons_; // in creation order
    std::vector<bool> tabStop_;     // parallel to tabOrder_
    struct Accessible {
        const TLabel* label = nullptr;   // a field's label
        const TControl* field = nullptr; // a label's field
        std::u16string unlabelled;
        std::u16string description;
        bool describesWindow = false;
        AccessibleFacts told; // as last handed to the native side
    };
    std::vector<Accessible> accessible_;     // parallel to creationOrder_
    std::vector<const TControl*> announced_; // in reading order
    std::size_t told_ = 0;                   // how many controls have been told anything
    bool built_ = false;
    int measured_ = 0;
    int designed_ = 0;
};

FocusKind KindOf(const TControl* control);
