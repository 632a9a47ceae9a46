#pragma once

#include "Controls.h"

#include <array>
#include <cstdint>

inline constexpr int kGlyphSize = 18;
using GlyphPixels = std::array<std::uint8_t, kGlyphSize * kGlyphSize * 4>;

// A button's picture from the XPM data: RGBA, transparent where its
// background colour is.
const GlyphPixels& ButtonGlyph(TBitBtnKind kind);
