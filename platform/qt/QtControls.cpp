#include "QtControls.h"

#include "Pictures.h"

#include <QFocusEvent>
#include <QPainter>
#include <QStyleOptionButton>

#include <limits>

namespace {

// Stands in where the description's face is not installed: its line height
// at 11 pixels is the 13 pixels the layout is drawn for, and its captions
// are about as wide as the layout expects.
constexpr const char* kFallbackFace = "DejaVu Sans Condensed";

} // namespace

QFont DescriptionFont(const FontSpec& spec, int screenDpi, int designedDpi)
{
    QFont font;
    font.setFamilies({QString::fromLatin1(spec.Face), QString::fromLatin1(kFallbackFace)});
    // Rounded to the nearest pixel, halves up, as the system's own scaling
    // of font heights does.
    font.setPixelSize((-spec.Height * screenDpi + designedDpi / 2) / designedDpi);
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    return font;
}

QtLabel::QtLabel(TControl& control, QWidget* parent) : QtPeer(control, parent)
{
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setAutoFillBackground(false);
    setFocusPolicy(Qt::NoFocus);
}

void QtLabel::SetText(std::u16string_view text)
{
    text_ = text;
    setText(ToQString(StripAccelerator(text)));
}

QtPanel::QtPanel(TControl& control, QWidget* parent) : QtPeer(control, parent)
{
    setFocusPolicy(Qt::NoFocus);
}

void QtPanel::SetText(std::u16string_view text)
{
    caption_ = text;
    drawn_ = ToQString(StripAccelerator(text));
    update();
}

void QtPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect frame = rect();
    painter.fillRect(frame, palette().button());

    // One-pixel raised bevel: light top and left, dark bottom and right.
    painter.setPen(palette().color(QPalette::Light));
    painter.drawLine(frame.topLeft(), frame.topRight());
    painter.drawLine(frame.topLeft(), frame.bottomLeft());
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawLine(frame.bottomLeft(), frame.bottomRight());
    painter.drawLine(frame.topRight(), frame.bottomRight());

    // A line as high as "W" is centred vertically, the odd pixel dropped.
    const QFontMetrics metrics(font());
    const int lineHeight = metrics.height();
    const int top = (height() - lineHeight) / 2;
    painter.setPen(palette().color(QPalette::ButtonText));
    painter.drawText(QRect(0, top, width(), lineHeight), Qt::AlignHCenter | Qt::AlignTop, drawn_);
}

QtEdit::QtEdit(TControl& control, QWidget* parent) : QtPeer(control, parent)
{
    setFocusPolicy(Qt::StrongFocus);
    // The field itself limits nothing; the toolkit's default would cut a
    // pasted text at 32767 characters.
    setMaxLength(std::numeric_limits<int>::max());
}

void QtEdit::SetText(std::u16string_view text)
{
    setText(ToQString(text));
    // A new text is shown from its start, not scrolled to its end.
    setCursorPosition(0);
}

void QtEdit::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    switch (event->reason()) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason:
    case Qt::OtherFocusReason:
        selectAll();
        break;
    default:
        // A mouse press places the caret itself; coming back from another
        // window keeps the selection the field had.
        break;
    }
}

QtBitBtn::QtBitBtn(TControl& control, TBitBtnKind kind, QWidget* parent) : QtPeer(control, parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAutoDefault(false);
    setIconSize(QSize(18, 18));
    switch (kind) {
    case TBitBtnKind::bkIgnore:
        setIcon(ButtonGlyph(GlyphKind::Ignore));
        break;
    case TBitBtnKind::bkRetry:
        setIcon(ButtonGlyph(GlyphKind::Retry));
        break;
    case TBitBtnKind::bkClose:
        setIcon(ButtonGlyph(GlyphKind::Close));
        break;
    }
    connect(this, &QAbstractButton::clicked, this,
            [this] { static_cast<TBitBtn&>(Control()).Press(); });
}

void QtBitBtn::SetText(std::u16string_view text)
{
    setText(ToQString(text));
    // The form dispatches accelerators itself; the toolkit's mnemonic would
    // treat two buttons sharing a letter as ambiguous and click neither.
    setShortcut(QKeySequence());
}

void QtBitBtn::initStyleOption(QStyleOptionButton* option) const
{
    QPushButton::initStyleOption(option);
    // The button that has the focus is drawn as the window's default button.
    if (hasFocus())
        option->features |= QStyleOptionButton::DefaultButton;
}
