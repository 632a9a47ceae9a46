#pragma once
#include <QIcon>
#include <QPixmap>

enum class GlyphKind { Ignore, Retry, Close };

// The program's icon: the 32x32 picture, plus enlargements whose pixels stay
// square so the picture stays crisp at larger sizes.
QIcon ApplicationIcon();

// A button picture, 18x18, transparent where its background colour is.
QPixmap ButtonGlyph(GlyphKind kind);
