#pragma once

// The rules behind what screen readers are told, the same on every toolkit.

#include "Keys.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

// A field's name: its label's caption as drawn, or `unlabelled` while the
// label shows nothing.
std::u16string FieldName(std::u16string_view labelCaption, std::u16string_view unlabelled);

// For each button in creation order, whether its accelerator reaches it:
// it has one and no button before it takes the same letter.
std::vector<bool> ReachingAccelerators(std::span<const AcceleratorEntry> buttons);

// The keys that press a button by its accelerator, as readers show them:
// "Alt+" and the letter in capitals; none for 0.
std::u16string ShortcutKeys(char16_t letterInCapitals);

// One thing a command has shown: a caption (no name), or a field's name and
// its text.
struct ShownText {
    std::u16string_view Name;
    std::u16string_view Text;
};

// The sentence that tells what a command has shown: each piece ended by a
// full stop unless it ends in punctuation of its own; a field that shows
// nothing is left out.
std::u16string Announcement(std::span<const ShownText> shown);
