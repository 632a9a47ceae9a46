#pragma once

#include "Controls.h"

#include <windows.h>

inline constexpr int kGlyphSize = 18;

// A button's picture: 18 x 18, 32 bits with premultiplied alpha, transparent
// where the strip's bottom-left colour is. It lives as long as the program.
HBITMAP GlyphBitmap(TBitBtnKind kind);
