/*
 * Decides what a key does, where the focus goes next and which button a typed letter presses, all
 * without keeping state. No control is touched here: callers pass in snapshots and get back an
 * action or an index into the list they supplied. The caption functions at the end read the same
 * "&" marks, one for drawing and one for the letter.
 */
#include "Keys.h"

KeyAction DecideKey(const KeyStroke& stroke, FocusKind focus)
{
    const bool onButtonOrPanel = focus == FocusKind::Button || focus == FocusKind::Panel;
    switch (stroke.key) {
    case Key::Tab:
    case Key::Backtab:
        if (stroke.ctrl || stroke.alt)
            return KeyAction::Swallow;
        return stroke.key == Key::Tab && !stroke.shift ? KeyAction::TabForward
                                                       : KeyAction::TabBackward;
    case Key::F4:
        return stroke.alt ? KeyAction::Close : KeyAction::Pass;
    case Key::Left:
    case Key::Up:
    case Key::Right:
    case Key::Down:
        if (stroke.alt || !onButtonOrPanel)
            return KeyAction::Pass;
        return stroke.key == Key::Right || stroke.key == Key::Down ? KeyAction::ArrowForward
                                                                   : KeyAction::ArrowBackward;
    case Key::Return:
    case Key::Enter:
        // There is no default button: Enter presses only the focused one.
        if (!stroke.shift && !stroke.ctrl && !stroke.alt && focus == FocusKind::Button)
            return KeyAction::PressFocused;
        return KeyAction::Swallow;
    case Key::Escape:
        return KeyAction::Swallow;
    case Key::Space:
        return KeyAction::Pass;
    case Key::Other:
        break;
    }
    // Ctrl is tested before Alt, so Ctrl+Alt with a character passes instead of being taken as an
    // accelerator.
    if (stroke.character == 0 || stroke.ctrl)
        return KeyAction::Pass;
    if (stroke.alt)
        return KeyAction::Accelerator;
    return onButtonOrPanel ? KeyAction::AcceleratorOrPass : KeyAction::Pass;
}

std::optional<std::size_t> NextFocus(std::span<const FocusEntry> order,
                                     std::optional<std::size_t> from, bool forward,
                                     bool tabStopsOnly)
{
    const auto count = static_cast<std::ptrdiff_t>(order.size());
    if (count == 0)
        return std::nullopt;
    // Without a current entry the start lies one step outside the list: with three entries,
    // forward goes from -1 to 0 and backward from 3 to 2.
    std::ptrdiff_t index = from ? static_cast<std::ptrdiff_t>(*from) : (forward ? -1 : count);
    for (std::ptrdiff_t step = 0; step < count; ++step) {
        // Adding count keeps the dividend from going negative: backward from 0 of 3 gives (-1 + 3)
        // % 3 = 2. A given start is itself tried last, after a full round.
        index = ((forward ? index + 1 : index - 1) + count) % count;
        const FocusEntry& entry = order[static_cast<std::size_t>(index)];
        if ((tabStopsOnly && !entry.tabStop) || !entry.usable)
            continue;
        return static_cast<std::size_t>(index);
    }
    return std::nullopt;
}

std::optional<std::size_t> AcceleratorTarget(std::span<const AcceleratorEntry> buttons,
                                             char16_t typed)
{
    for (std::size_t i = 0; i < buttons.size(); ++i)
        if (buttons[i].usable && buttons[i].accelerator != 0 && buttons[i].accelerator == typed)
            return i;
    return std::nullopt;
}

std::u16string StripAccelerator(std::u16string_view caption)
{
    std::u16string drawn;
    drawn.reserve(caption.size());
    for (std::size_t i = 0; i < caption.size(); ++i) {
        // The character after a mark is copied unexamined, so "&&" leaves one "&"; a lone "&" at
        // the very end is drawn.
        if (caption[i] == u'&' && i + 1 < caption.size())
            ++i;
        drawn += caption[i];
    }
    return drawn;
}

char16_t AcceleratorOf(std::u16string_view caption)
{
    for (std::size_t i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != u'&')
            continue;
        if (caption[i + 1] != u'&')
            return caption[i + 1];
        // Steps over the second half of "&&", so "A&&&B" yields B.
        ++i;
    }
    return 0;
}
