#pragma once

// The page's side of the backend, in Dom.js: every call that touches the
// DOM. Texts cross as UTF-16 code units with their length, so a text with
// any character, NUL included, arrives as it is. None of them raises an
// error of the program's (a script's own error is not one it catches), so
// a call to one needs no exception trampoline.

#include <cstddef>
#include <cstdint>

extern "C" {

enum WebControlKind { kWebLabel = 0, kWebPanel = 1, kWebEdit = 2, kWebButton = 3 };

void kdom_set_title(const char16_t* title, std::size_t length) noexcept;
// The form's window: its caption as the region's name.
void kdom_create_form(const char16_t* caption, std::size_t length) noexcept;
// A control of the form, `id` its index.
void kdom_create_control(int id, int kind, const char* objectName, int fontHeight) noexcept;
// What screen readers are told of a control, its only way there: its name,
// a description and the keys that press a button (empty: none).
void kdom_set_accessibility(int id, const char16_t* name, std::size_t nameLength,
                            const char16_t* description, std::size_t descriptionLength,
                            const char16_t* shortcut, std::size_t shortcutLength) noexcept;
// Spoken once and politely by screen readers; the focus stays where it is.
void kdom_announce(const char16_t* text, std::size_t length) noexcept;
// The 18 x 18 picture of a button, RGBA row by row.
void kdom_set_glyph(int id, const std::uint8_t* rgba) noexcept;
// Whether the control comes from the page's first look, where a button
// shows its picture already.
int kdom_in_first_look(int id) noexcept;
// A field's text, or a caption as drawn with its underlined character (-1:
// none).
void kdom_set_text(int id, const char16_t* text, std::size_t length, int underlined) noexcept;
std::size_t kdom_text_length(int id) noexcept;
void kdom_copy_text(int id, char16_t* out) noexcept;
void kdom_set_bounds(int id, int left, int top, int width, int height) noexcept;
void kdom_focus(int id, int selectAll) noexcept;
int kdom_has_focus(int id) noexcept;
int kdom_usable(int id) noexcept;
int kdom_focused_control() noexcept;
// Advance and line height of a text in a font of `height` pixels.
int kdom_text_width(int fontHeight, const char16_t* text, std::size_t length) noexcept;
int kdom_line_height(int fontHeight) noexcept;
// The window's extent, and the scales between which a touch screen fits it.
void kdom_set_extent(int width, int height, double largest, double smallest) noexcept;
void kdom_show_form() noexcept;
void kdom_close_form() noexcept;

std::size_t kdom_decimal_symbol(char16_t* out, std::size_t capacity) noexcept;
std::size_t kdom_lower_case(const char16_t* text, std::size_t length, char16_t* out) noexcept;
// One character in capitals, or itself where that is not one character.
int kdom_upper_case(int character) noexcept;

void kdom_show_error_box(const char16_t* caption, std::size_t captionLength, const char16_t* text,
                         std::size_t textLength, int startupFailure) noexcept;

// A step of the start on the page's clock (performance.mark).
void kdom_mark(const char* name) noexcept;
}
