#pragma once

// The context menu of an edit field where the program shows its own (the
// system's would speak the system's language): the system's commands and
// separators with their German texts, enabled by the system's rules.

#include <cstddef>
#include <span>
#include <string_view>

enum class FieldCommand { Undo, Cut, Copy, Paste, Delete, SelectAll };

// One line of the menu: a command with its text ("&" before the letter that
// chooses it), or a separator.
struct FieldMenuItem {
    bool separator;
    FieldCommand command;
    std::u16string_view text;
};

// Top to bottom.
std::span<const FieldMenuItem> FieldMenuItems();

// What the field offers when its menu opens.
struct FieldState {
    std::size_t length = 0;
    // The selection's ends, in either order; equal when nothing is selected.
    std::size_t selectionStart = 0, selectionEnd = 0;
    bool canUndo = false;
    bool readOnly = false;
    bool clipboardHasText = false;
};

bool FieldCommandEnabled(FieldCommand command, const FieldState& state);
