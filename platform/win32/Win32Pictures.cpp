/*
 * Turns the compiled-in XPM strips into 32-bit bitmaps for the buttons. GlyphBitmap picks the
 * strip by kind and has MakeGlyph convert it on the first request, then hands out the same bitmap
 * each time.
 */
#include "Win32Pictures.h"

#include "Xpm.h"

#include <span>

// The pictures are compiled in, so start-up reads no files.
#include "../pictures/close.xpm"
#include "../pictures/ignore.xpm"
#include "../pictures/retry.xpm"

namespace {

HBITMAP MakeGlyph(std::span<const char* const> lines)
{
    const xpm::Picture strip = xpm::Parse(lines);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = kGlyphSize;
    info.bmiHeader.biHeight = -kGlyphSize; // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap)
        return nullptr;
    // The enabled picture is the left one; its bottom-left pixel gives the
    // colour that shows the button's face.
    const xpm::Rgba background = strip.At(0, kGlyphSize - 1);
    // A row takes 18 * 4 = 72 bytes and needs no padding, so one pointer runs through all rows
    // from the top.
    auto* out = static_cast<std::uint32_t*>(bits);
    for (int y = 0; y < kGlyphSize; ++y) {
        for (int x = 0; x < kGlyphSize; ++x) {
            const xpm::Rgba& p = strip.At(x, y);
            // Alpha ends as 0 or 255 only, so the colours need no multiplying: red 0x12, green
            // 0x34, blue 0x56 become 0xFF123456.
            const bool clear = p.a == 0 || p == background;
            *out++ = clear ? 0U
                           : (0xFFU << 24) | (static_cast<std::uint32_t>(p.r) << 16) |
                                 (static_cast<std::uint32_t>(p.g) << 8) | p.b;
        }
    }
    return bitmap;
}

} // namespace

// Callers share the handle and must not delete it. An unknown kind gives null.
HBITMAP GlyphBitmap(TBitBtnKind kind)
{
    switch (kind) {
    case TBitBtnKind::bkIgnore: {
        static const HBITMAP glyph = MakeGlyph(ignore_xpm);
        return glyph;
    }
    case TBitBtnKind::bkRetry: {
        static const HBITMAP glyph = MakeGlyph(retry_xpm);
        return glyph;
    }
    case TBitBtnKind::bkClose: {
        static const HBITMAP glyph = MakeGlyph(close_xpm);
        return glyph;
    }
    }
    return nullptr;
}
