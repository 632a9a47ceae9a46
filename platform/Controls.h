#pragma once

#include "Peers.h"

#include <functional>
#include <string>
#include <string_view>

class TObject {
  public:
    virtual ~TObject() = default;
};

// A control of a form: its name, its owner and its native side.
class TControl : public TObject {
  public:
    TControl(TForm& owner, std::string name) : owner_(owner), name_(std::move(name)) {}
    TControl(const TControl&) = delete;
    TControl& operator=(const TControl&) = delete;

    const std::string& Name() const { return name_; }
    TForm& Owner() const { return owner_; }
    ControlPeer& Peer() const { return *peer_; }
    Rect BoundsRect() const { return peer_->Bounds(); }

  private:
    friend class TForm;
    TForm& owner_;
    std::string name_;
    std::unique_ptr<ControlPeer> peer_;
};

// A line of text drawn on the window's surface; always as large as its
// caption, so it grows and shrinks on its right and bottom sides.
class TLabel : public TControl {
  public:
    using TControl::TControl;
    const std::u16string& Caption() const { return caption_; }
    void SetCaption(std::u16string_view caption);
    void AdjustSize();

  private:
    std::u16string caption_;
};

// A raised rectangle with a centred caption. It takes the focus only from
// the arrow keys, never from Tab or the mouse.
class TPanel : public TControl {
  public:
    using TControl::TControl;
    const std::u16string& Caption() const { return caption_; }
    void SetCaption(std::u16string_view caption);

  private:
    std::u16string caption_;
};

// A single-line text field without a length limit of its own.
class TEdit : public TControl {
  public:
    using TControl::TControl;
    std::u16string Text() const { return Peer().Text(); }
    void SetText(std::u16string_view text);
    // Moves the focus here by command, which selects the whole text.
    void SetFocus();
};

enum class TBitBtnKind { bkIgnore, bkRetry, bkClose };

// A push button with a small picture left of its caption. Its accelerator
// is dispatched by the form, not by the toolkit.
class TBitBtn : public TControl {
  public:
    using TControl::TControl;
    TBitBtnKind Kind() const { return kind_; }
    void SetKind(TBitBtnKind kind) { kind_ = kind; }
    const std::u16string& Caption() const { return caption_; }
    void SetCaption(std::u16string_view caption);
    // The letter after a single "&" in the caption, or 0.
    char16_t Accelerator() const;

    // Runs what pressing the button means: the click handler, or closing
    // the window for bkClose. Errors end at the error display.
    std::function<void(TBitBtn*)> OnClick;
    void Press();

  private:
    TBitBtnKind kind_ = TBitBtnKind::bkIgnore;
    std::u16string caption_;
};

// The caption a button of this kind shows when it has none of its own.
std::u16string_view KindCaption(TBitBtnKind kind);
