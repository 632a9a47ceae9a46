/*
 * Holds the fixed lines of an edit field's context menu and decides, from a snapshot of the field,
 * which commands are enabled. The two functions share no state: the caller takes a command from a
 * line and asks about it with a FieldState.
 */
#include "FieldMenu.h"

#include <array>

namespace {

// A separator's command is a mere filler, Undo in the second line and SelectAll in the seventh, so
// look at separator before using command.
constexpr std::array<FieldMenuItem, 8> kItems{{
    {false, FieldCommand::Undo, u"&Rückgängig"},
    {true, FieldCommand::Undo, u""},
    {false, FieldCommand::Cut, u"&Ausschneiden"},
    {false, FieldCommand::Copy, u"&Kopieren"},
    {false, FieldCommand::Paste, u"E&infügen"},
    {false, FieldCommand::Delete, u"&Löschen"},
    {true, FieldCommand::SelectAll, u""},
    {false, FieldCommand::SelectAll, u"Alles &markieren"},
}};

} // namespace

std::span<const FieldMenuItem> FieldMenuItems()
{
    return kItems;
}

bool FieldCommandEnabled(FieldCommand command, const FieldState& state)
{
    const bool selected = state.selectionStart != state.selectionEnd;
    // With length 5, both 0 to 5 and 5 to 0 count as whole.
    const bool whole = (state.selectionStart == 0 && state.selectionEnd == state.length) ||
                       (state.selectionEnd == 0 && state.selectionStart == state.length);
    // A read-only field still lets its text be selected and copied.
    switch (command) {
    case FieldCommand::Undo:
        return state.canUndo && !state.readOnly;
    case FieldCommand::Cut:
    case FieldCommand::Delete:
        return selected && !state.readOnly;
    case FieldCommand::Copy:
        return selected;
    case FieldCommand::Paste:
        return state.clipboardHasText && !state.readOnly;
    case FieldCommand::SelectAll:
        return state.length > 0 && !whole;
    }
    return false;
}
