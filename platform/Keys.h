#pragma once

// The keyboard rules of a form, the same on every toolkit: what a key does
// depends only on the key, its modifiers and what kind of control has the
// focus. A backend translates its key events into a KeyStroke and carries
// out the resulting action. Beside them, the accelerators as captions mark
// them.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

enum class Key { Other, Tab, Backtab, F4, Left, Up, Right, Down, Return, Enter, Escape, Space };

struct KeyStroke {
    Key key = Key::Other;
    char16_t character = 0; // the printable character the key stands for, or 0
    bool shift = false, ctrl = false, alt = false;
};

enum class FocusKind { None, Field, Button, Panel };

enum class KeyAction {
    Pass,              // the control that has the focus handles the key itself
    Swallow,           // nothing happens
    TabForward,        // next tab stop
    TabBackward,       // previous tab stop
    ArrowForward,      // next control in tab order, panels included
    ArrowBackward,     // previous one
    PressFocused,      // the focused button is pressed
    Close,             // the window closes
    Accelerator,       // offered to the buttons; swallowed either way
    AcceleratorOrPass, // offered to the buttons; passed on if none takes it
};

KeyAction DecideKey(const KeyStroke& stroke, FocusKind focus);

// One control in tab order.
struct FocusEntry {
    bool tabStop;
    bool usable; // visible and enabled
};

// The control that receives the focus when it moves on from `from` (none:
// from before the first or after the last), or none at all.
std::optional<std::size_t> NextFocus(std::span<const FocusEntry> order,
                                     std::optional<std::size_t> from, bool forward,
                                     bool tabStopsOnly);

// One button in creation order, with its accelerator already case-folded.
struct AcceleratorEntry {
    char16_t accelerator; // 0: none
    bool usable;
};

// The first usable button in creation order whose accelerator is `typed`
// (case-folded), or none.
std::optional<std::size_t> AcceleratorTarget(std::span<const AcceleratorEntry> buttons,
                                             char16_t typed);

// A caption's accelerator: the letter after a single "&"; "&&" draws one.
// The caption with accelerator marks removed, as it is drawn.
std::u16string StripAccelerator(std::u16string_view caption);
// The letter after a single "&", or 0.
char16_t AcceleratorOf(std::u16string_view caption);
