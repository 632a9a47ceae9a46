#pragma once

// The page's side of the backend, in Dom.js: every call that touches the
// DOM. Texts cross as UTF-16 code units with their length, so a text with
// any character, NUL included, arrives as it is.

#include <cstddef>
#include <cstdint>

extern "C" {

enum WebControlKind { kWebLabel = 0, kWebPanel = 1, kWebEdit = 2, kWebButton = 3 };

void kdom_set_title(const char16_t* title, std::size_t length);
// The form's window: its caption as the region's name.
void kdom_create_form(const char16_t* caption, std::size_t length);
// A control of the form, `id` its index; `name` its accessible name or null.
void kdom_create_control(int id, int kind, const char* objectName, const char16_t* name,
                         std::size_t nameLength, int fontHeight);
// What screen readers are told of a control: a field's name, a description
// (empty: none) and the letter that presses a button with Alt (0: none).
void kdom_set_accessibility(int id, const char16_t* name, std::size_t nameLength,
                            const char16_t* description, std::size_t descriptionLength,
                            int shortcut);
// Spoken once and politely by screen readers; the focus stays where it is.
void kdom_announce(const char16_t* text, std::size_t length);
// The 18 x 18 picture of a button, RGBA row by row.
void kdom_set_glyph(int id, const std::uint8_t* rgba);
// Whether the control comes from the page's first look, where a button
// shows its picture already.
int kdom_in_first_look(int id);
// A field's text, or a caption as drawn with its underlined character (-1:
// none).
void kdom_set_text(int id, const char16_t* text, std::size_t length, int underlined);
std::size_t kdom_text_length(int id);
void kdom_copy_text(int id, char16_t* out);
void kdom_set_bounds(int id, int left, int top, int width, int height);
void kdom_focus(int id, int selectAll);
int kdom_has_focus(int id);
int kdom_usable(int id);
int kdom_focused_control();
// Advance and line height of a text in a font of `height` pixels.
int kdom_text_width(int fontHeight, const char16_t* text, std::size_t length);
int kdom_line_height(int fontHeight);
// The window's extent, and the scales between which a touch screen fits it.
void kdom_set_extent(int width, int height, double largest, double smallest);
void kdom_show_form();
void kdom_close_form();

std::size_t kdom_decimal_symbol(char16_t* out, std::size_t capacity);
std::size_t kdom_lower_case(const char16_t* text, std::size_t length, char16_t* out);

void kdom_show_error_box(const char16_t* caption, std::size_t captionLength, const char16_t* text,
                         std::size_t textLength, int startupFailure);

// A step of the start on the page's clock (performance.mark).
void kdom_mark(const char* name);
}
