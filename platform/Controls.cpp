/*
 * Carries changes to controls through to their peers, and button presses to the form. Captions are
 * kept here as well as in the peer, and the owner renews its accessibility data after each change;
 * an edit's text is read from its peer.
 */
#include "Controls.h"

#include "ErrorDisplay.h"
#include "Form.h"
#include "Keys.h"

std::u16string_view KindCaption(TBitBtnKind kind)
{
    switch (kind) {
    case TBitBtnKind::bkIgnore:
        return u"&Ignorieren";
    case TBitBtnKind::bkRetry:
        return u"&Wiederholen";
    case TBitBtnKind::bkClose:
        return u"&Schließen";
    }
    return {};
}

void TLabel::SetCaption(std::u16string_view caption)
{
    if (caption == caption_)
        return;
    caption_ = caption;
    Peer().SetText(caption_);
    // Measures caption_, so the new caption must be stored first.
    AdjustSize();
    Owner().RenewAccessibility();
}

void TLabel::AdjustSize()
{
    // An empty caption still measures as one space.
    const Extent size = Peer().MeasureText(caption_.empty() ? u" " : StripAccelerator(caption_));
    // Starting from the current bounds keeps the label's left and top.
    Rect bounds = Peer().Bounds();
    bounds.Width = size.Width;
    bounds.Height = size.Height;
    Peer().SetBounds(bounds);
}

void TPanel::SetCaption(std::u16string_view caption)
{
    if (caption == caption_)
        return;
    caption_ = caption;
    Peer().SetText(caption_);
    Owner().RenewAccessibility();
}

void TEdit::SetText(std::u16string_view text)
{
    if (text == Peer().Text())
        return;
    Peer().SetText(text);
}

void TEdit::SetFocus()
{
    // Focus by command selects the whole text, so a field already focused keeps its selection.
    if (Peer().HasFocus())
        return;
    Peer().SetFocus(FocusReason::Command);
}

void TBitBtn::SetCaption(std::u16string_view caption)
{
    if (caption == caption_)
        return;
    caption_ = caption;
    Peer().SetText(caption_);
    Owner().RenewAccessibility();
}

char16_t TBitBtn::Accelerator() const
{
    return AcceleratorOf(caption_);
}

void TBitBtn::Press()
{
    if (kind_ == TBitBtnKind::bkClose) {
        Owner().Close();
        return;
    }
    if (!OnClick)
        return;
    bool ended = false;
    // RunGuarded returns normally even after a caught error; only the flag tells whether OnClick
    // finished.
    RunGuarded([this, &ended] {
        OnClick(this);
        ended = true;
    });
    // A command that failed is told by its error box instead.
    if (ended)
        Owner().CommandEnded();
}
