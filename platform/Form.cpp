/*
 * Builds a window and its controls from a stored description, then carries keys, focus and
 * screen-reader facts between them and the native side. Build fills lists that share the same
 * controls: creationOrder_ owns them and accessible_ runs parallel to it, while tabOrder_ and
 * buttons_ hold plain pointers. Keys enter through HandleKey, which leaves the decision to
 * DecideKey and then moves the focus, presses a button or closes the window. Screen-reader facts
 * are computed afresh from the controls and sent on only where they differ from those last sent.
 */
#include "Form.h"

#include "Accessibility.h"
#include "Layout.h"

#include <algorithm>

FocusKind KindOf(const TControl* control)
{
    if (!control)
        return FocusKind::None;
    if (dynamic_cast<const TBitBtn*>(control))
        return FocusKind::Button;
    if (dynamic_cast<const TPanel*>(control))
        return FocusKind::Panel;
    if (dynamic_cast<const TEdit*>(control))
        return FocusKind::Field;
    return FocusKind::None;
}

// The peer exists before Build runs, because Build measures fonts and creates controls through it.
// It receives the form while the members declared after peer_ are still unconstructed.
TForm::TForm(const FormDescription& description) : peer_(platform::NewFormPeer(*this, description))
{
    Build(description);
}

TForm::~TForm()
{
    // The controls' native sides go before the window that holds them.
    creationOrder_.clear();
    peer_.reset();
}

void TForm::Build(const FormDescription& description)
{
    const FontSpec formFont{description.FontName, description.FontHeight};
    measured_ = peer_->TextHeight(formFont);
    designed_ = description.TextHeight;

    struct Tabbed {
        int order;
        TControl* control;
        bool stop;
    };
    std::vector<Tabbed> tabbed;
    std::vector<Rect> bounds;
    struct Announced {
        int top, left;
        const TControl* control;
    };
    std::vector<Announced> announced;
    for (const ControlDescription& d : description.Controls) {
        std::unique_ptr<TControl> control;
        switch (d.Class) {
        case ControlClass::TLabel:
            control = std::make_unique<TLabel>(*this, d.Name);
            break;
        case ControlClass::TPanel:
            control = std::make_unique<TPanel>(*this, d.Name);
            break;
        case ControlClass::TEdit:
            control = std::make_unique<TEdit>(*this, d.Name);
            break;
        case ControlClass::TBitBtn:
            control = std::make_unique<TBitBtn>(*this, d.Name);
            break;
        }
        const FontSpec font =
            d.FontHeight != 0 ? FontSpec{description.FontName, d.FontHeight} : formFont;
        control->peer_ = peer_->CreateControl(*control, d, font);
        const Rect geometry = ScaleBounds({d.Left, d.Top, d.Width, d.Height}, measured_, designed_);
        control->peer_->SetBounds(geometry);
        bounds.push_back(geometry);

        const std::u16string_view text = d.Text ? std::u16string_view(d.Text) : u"";
        if (auto* label = dynamic_cast<TLabel*>(control.get())) {
            label->SetCaption(text);
        } else if (auto* panel = dynamic_cast<TPanel*>(control.get())) {
            panel->SetCaption(text);
        } else if (auto* edit = dynamic_cast<TEdit*>(control.get())) {
            edit->SetText(text);
        } else if (auto* button = dynamic_cast<TBitBtn*>(control.get())) {
            buttons_.push_back(button);
            button->SetKind(d.Kind);
            // Only a null Text falls back to the caption of the kind; an empty string in the
            // description stays an empty caption.
            button->SetCaption(d.Text ? text : KindCaption(d.Kind));
            if (d.OnClick) {
                const TNotifyEvent handler = d.OnClick;
                // The plain function gets the form as its first argument. The captured this stays
                // valid because the form owns the button and can be neither copied nor moved.
                button->OnClick = [this, handler](TBitBtn* sender) { handler(*this, sender); };
            }
        }
        if (d.TabOrder >= 0)
            tabbed.push_back({d.TabOrder, control.get(), d.TabStop});
        if (d.Announced)
            announced.push_back({d.Top, d.Left, control.get()});
        // Added in step with creationOrder_, so that one index serves both. The reference is used
        // up before the next emplace_back can move the elements.
        Accessible& told = accessible_.emplace_back();
        told.unlabelled = d.AccessibleName ? d.AccessibleName : u"";
        told.description = d.Description ? d.Description : u"";
        told.describesWindow = d.DescribesWindow;
        creationOrder_.push_back(std::move(control));
    }

    // A label named by a field knows it too; both are the window's own.
    for (std::size_t i = 0; i < creationOrder_.size(); ++i) {
        // This needs a second pass, since a field may be described before its label. Index i fits
        // the description too, because each entry there made exactly one control.
        const char* labelName = description.Controls[i].LabelledBy;
        if (!labelName)
            continue;
        const auto* label = dynamic_cast<const TLabel*>(FindControl(labelName));
        if (!label)
            continue;
        accessible_[i].label = label;
        // If several fields name one label, the last of them in creation order becomes its field.
        for (std::size_t j = 0; j < creationOrder_.size(); ++j)
            if (creationOrder_[j].get() == label)
                accessible_[j].field = creationOrder_[i].get();
    }
    // Top counts first, then left: (40, 10), (8, 200), (8, 10) become (8, 10), (8, 200), (40, 10).
    std::stable_sort(announced.begin(), announced.end(),
                     [](const Announced& a, const Announced& b) {
                         return a.top != b.top ? a.top < b.top : a.left < b.left;
                     });
    for (const Announced& entry : announced)
        announced_.push_back(entry.control);

    // The sort is stable, so controls with the same TabOrder stay in creation order.
    std::stable_sort(tabbed.begin(), tabbed.end(),
                     [](const Tabbed& a, const Tabbed& b) { return a.order < b.order; });
    for (const Tabbed& entry : tabbed) {
        tabOrder_.push_back(entry.control);
        tabStop_.push_back(entry.stop);
    }

    // Labels take the size of their captions once everything exists.
    for (const auto& control : creationOrder_)
        if (auto* label = dynamic_cast<TLabel*>(control.get()))
            label->AdjustSize();

    peer_->SetScrollExtent(OccupiedExtent(bounds));
    // Until this is set RenewAccessibility returns at once, so a call during the build does not
    // work on half-filled lists. The call below then gives each control its first facts.
    built_ = true;
    RenewAccessibility();
}

AccessibleFacts TForm::AccessibilityOf(const TControl& control) const
{
    std::size_t at = 0;
    while (at < creationOrder_.size() && creationOrder_[at].get() != &control)
        ++at;
    if (at == creationOrder_.size())
        return {};
    const Accessible& source = accessible_[at];
    AccessibleFacts facts;
    facts.Description = source.description;
    facts.LabelledBy = source.label;
    facts.LabelFor = source.field;
    facts.DescribesWindow = source.describesWindow;
    if (const auto* label = dynamic_cast<const TLabel*>(&control)) {
        facts.Name = StripAccelerator(label->Caption());
    } else if (const auto* panel = dynamic_cast<const TPanel*>(&control)) {
        facts.Name = StripAccelerator(panel->Caption());
    } else if (dynamic_cast<const TEdit*>(&control)) {
        facts.Name = FieldName(source.label ? source.label->Caption() : u"", source.unlabelled);
    } else if (const auto* button = dynamic_cast<const TBitBtn*>(&control)) {
        facts.Name = StripAccelerator(button->Caption());
        // The search succeeds for each button of this form, since Build enters every TBitBtn in
        // buttons_. Accelerators() keeps that order, so the index fits its result as well.
        const auto index = std::find(buttons_.begin(), buttons_.end(), button) - buttons_.begin();
        if (ReachingAccelerators(Accelerators())[static_cast<std::size_t>(index)]) {
            facts.Shortcut = button->Accelerator();
            facts.ShortcutKeys = ShortcutKeys(platform::UpperCase(facts.Shortcut));
        }
    }
    return facts;
}

void TForm::RenewAccessibility()
{
    if (!built_)
        return;
    for (std::size_t i = 0; i < creationOrder_.size(); ++i) {
        AccessibleFacts facts = AccessibilityOf(*creationOrder_[i]);
        // Facts that happen to equal the default ones must still be sent once: told_ is 0 until
        // the first pass ends, so that pass skips nothing.
        if (facts == accessible_[i].told && i < told_)
            continue;
        accessible_[i].told = std::move(facts);
        creationOrder_[i]->Peer().SetAccessibility(accessible_[i].told);
    }
    told_ = creationOrder_.size();
}

std::u16string TForm::Announcement() const
{
    std::vector<std::u16string> names;
    std::vector<std::u16string> texts;
    for (const TControl* control : announced_) {
        if (const auto* edit = dynamic_cast<const TEdit*>(control)) {
            names.push_back(AccessibilityOf(*edit).Name);
            texts.push_back(edit->Text());
        } else {
            names.emplace_back();
            texts.push_back(AccessibilityOf(*control).Name);
        }
    }
    std::vector<ShownText> shown;
    // Entries are made only once both vectors have stopped growing, so a view of one of their
    // strings stays valid through the call.
    for (std::size_t i = 0; i < names.size(); ++i)
        shown.push_back({names[i], texts[i]});
    return ::Announcement(shown);
}

void TForm::CommandEnded()
{
    const std::u16string text = Announcement();
    if (!text.empty())
        peer_->Announce(text);
}

TControl* TForm::FindControl(std::string_view name) const
{
    for (const auto& control : creationOrder_)
        if (control->Name() == name)
            return control.get();
    return nullptr;
}

// Gives one entry for each button in the order of buttons_, even for one without an accelerator;
// leaving one out would shift the indices that DispatchAccelerator and AccessibilityOf use.
// Usability is asked anew on each call.
std::vector<AcceleratorEntry> TForm::Accelerators() const
{
    std::vector<AcceleratorEntry> entries;
    entries.reserve(buttons_.size());
    for (const TBitBtn* button : buttons_) {
        const char16_t accelerator = button->Accelerator();
        entries.push_back(
            {accelerator ? platform::FoldCase(accelerator) : char16_t{0}, button->Peer().Usable()});
    }
    return entries;
}

bool TForm::DispatchAccelerator(char16_t character)
{
    const auto target = AcceleratorTarget(Accelerators(), platform::FoldCase(character));
    if (!target)
        return false;
    buttons_[*target]->Press();
    return true;
}

// A null `from`, or a control outside the tab order, leaves the start empty, so NextFocus begins
// at the first entry going forward or the last going backward. If no entry qualifies, the focus
// stays where it is.
void TForm::MoveFocus(TControl* from, bool forward, bool tabStopsOnly)
{
    std::vector<FocusEntry> entries;
    entries.reserve(tabOrder_.size());
    for (std::size_t i = 0; i < tabOrder_.size(); ++i)
        entries.push_back({tabStop_[i], tabOrder_[i]->Peer().Usable()});
    std::optional<std::size_t> at;
    if (const auto it = std::find(tabOrder_.begin(), tabOrder_.end(), from); it != tabOrder_.end())
        at = static_cast<std::size_t>(it - tabOrder_.begin());
    if (const auto next = NextFocus(entries, at, forward, tabStopsOnly))
        tabOrder_[*next]->Peer().SetFocus(forward ? FocusReason::Forward : FocusReason::Backward);
}

bool TForm::HandleKey(const KeyStroke& stroke)
{
    TControl* focus = peer_->FocusedControl();
    const KeyAction action = DecideKey(stroke, KindOf(focus));
    switch (action) {
    case KeyAction::Pass:
        return false;
    case KeyAction::Swallow:
        return true;
    case KeyAction::TabForward:
    case KeyAction::TabBackward:
        MoveFocus(focus, action == KeyAction::TabForward, true);
        return true;
    case KeyAction::ArrowForward:
    case KeyAction::ArrowBackward:
        MoveFocus(focus, action == KeyAction::ArrowForward, false);
        return true;
    case KeyAction::PressFocused:
        // DecideKey answers PressFocused only for FocusKind::Button, and KindOf gives that only
        // for a TBitBtn, so focus is not null here and the cast holds.
        static_cast<TBitBtn*>(focus)->Press();
        return true;
    case KeyAction::Close:
        Close();
        return true;
    case KeyAction::Accelerator:
        DispatchAccelerator(stroke.character);
        return true;
    case KeyAction::AcceleratorOrPass:
        return DispatchAccelerator(stroke.character);
    }
    return false;
}

void TForm::FirstShown()
{
    MoveFocus(nullptr, true, true);
}

void TForm::Show()
{
    peer_->Show();
    // This follows the peer's Show, because Usable() depends on visibility and so may change which
    // accelerators reach a button.
    RenewAccessibility();
}

void TForm::Close()
{
    peer_->Close();
}
