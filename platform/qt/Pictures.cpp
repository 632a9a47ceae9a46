#include "Pictures.h"

#include <QBitmap>
#include <QColor>
#include <QImage>

// The pictures are compiled in, so start-up reads no files.
#include "../pictures/close.xpm"
#include "../pictures/icon.xpm"
#include "../pictures/ignore.xpm"
#include "../pictures/retry.xpm"

namespace {

constexpr int GlyphSize = 18;

// Each strip holds the enabled picture on the left; its bottom-left pixel
// gives the colour that is to show as transparent.
QPixmap LoadGlyph(const char* const xpm[])
{
    QPixmap glyph = QPixmap(xpm).copy(0, 0, GlyphSize, GlyphSize);
    const QColor background = glyph.toImage().pixelColor(0, GlyphSize - 1);
    glyph.setMask(glyph.createMaskFromColor(background, Qt::MaskInColor));
    return glyph;
}

} // namespace

QIcon ApplicationIcon()
{
    static const QIcon icon = [] {
        const QPixmap base(icon_xpm);
        QIcon result(base);
        // Every size is sent to the X server with each window, which costs
        // start-up time; larger ones come from the installed icon theme.
        result.addPixmap(
            base.scaled(base.size() * 2, Qt::IgnoreAspectRatio, Qt::FastTransformation));
        return result;
    }();
    return icon;
}

QPixmap ButtonGlyph(GlyphKind kind)
{
    switch (kind) {
    case GlyphKind::Ignore: {
        static const QPixmap glyph = LoadGlyph(ignore_xpm);
        return glyph;
    }
    case GlyphKind::Retry: {
        static const QPixmap glyph = LoadGlyph(retry_xpm);
        return glyph;
    }
    case GlyphKind::Close: {
        static const QPixmap glyph = LoadGlyph(close_xpm);
        return glyph;
    }
    }
    return {};
}
