#include "WebPictures.h"

#include "Xpm.h"

#include <span>

// The pictures are compiled in, so start-up reads no files.
#include "../pictures/close.xpm"
#include "../pictures/ignore.xpm"
#include "../pictures/retry.xpm"

namespace {

GlyphPixels MakeGlyph(std::span<const char* const> lines)
{
    const xpm::Picture strip = xpm::Parse(lines);
    // The enabled picture is the left one; its bottom-left pixel gives the
    // colour that shows the button's face.
    const xpm::Rgba background = strip.At(0, kGlyphSize - 1);
    GlyphPixels pixels{};
    std::size_t i = 0;
    for (int y = 0; y < kGlyphSize; ++y) {
        for (int x = 0; x < kGlyphSize; ++x, i += 4) {
            const xpm::Rgba& p = strip.At(x, y);
            if (p.a == 0 || p == background)
                continue;
            pixels[i] = p.r;
            pixels[i + 1] = p.g;
            pixels[i + 2] = p.b;
            pixels[i + 3] = 0xFF;
        }
    }
    return pixels;
}

} // namespace

const GlyphPixels& ButtonGlyph(TBitBtnKind kind)
{
    switch (kind) {
    case TBitBtnKind::bkRetry: {
        static const GlyphPixels glyph = MakeGlyph(retry_xpm);
        return glyph;
    }
    case TBitBtnKind::bkClose: {
        static const GlyphPixels glyph = MakeGlyph(close_xpm);
        return glyph;
    }
    case TBitBtnKind::bkIgnore:
        break;
    }
    static const GlyphPixels glyph = MakeGlyph(ignore_xpm);
    return glyph;
}
