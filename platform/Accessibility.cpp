/*
 * Stateless text rules for assistive technology: captions and accelerators become names, key hints
 * and reach flags, and shown texts are joined into one sentence.
 */
#include "Accessibility.h"

std::u16string FieldName(std::u16string_view labelCaption, std::u16string_view unlabelled)
{
    std::u16string drawn = StripAccelerator(labelCaption);
    return drawn.empty() ? std::u16string(unlabelled) : drawn;
}

std::vector<bool> ReachingAccelerators(std::span<const AcceleratorEntry> buttons)
{
    std::vector<bool> reached(buttons.size(), false);
    // A button without an accelerator stays false; of two that share a letter, the one whose index
    // AcceleratorTarget returns is true.
    for (std::size_t i = 0; i < buttons.size(); ++i)
        if (buttons[i].accelerator)
            reached[i] = AcceleratorTarget(buttons, buttons[i].accelerator) == i;
    return reached;
}

std::u16string ShortcutKeys(char16_t letterInCapitals)
{
    if (!letterInCapitals)
        return {};
    return u"Alt+" + std::u16string(1, letterInCapitals);
}

std::u16string Announcement(std::span<const ShownText> shown)
{
    std::u16string sentence;
    for (const ShownText& piece : shown) {
        std::u16string part;
        if (piece.Name.empty()) {
            part = piece.Text;
        } else {
            if (piece.Text.empty())
                continue;
            part.append(piece.Name).append(u" ").append(piece.Text);
        }
        // An empty unnamed caption stops here, which keeps back() valid and avoids a stray space.
        if (part.empty())
            continue;
        // "Summe" with "5" gives "Summe 5."; "Fertig!" stays as it is.
        if (const char16_t last = part.back(); last != u'.' && last != u'!' && last != u'?')
            part += u'.';
        if (!sentence.empty())
            sentence += u' ';
        sentence += part;
    }
    return sentence;
}
