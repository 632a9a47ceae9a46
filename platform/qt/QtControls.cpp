#include "QtControls.h"

#include "Pictures.h"

#include <QFocusEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QStyleOptionButton>

#include <algorithm>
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

void QtLabel::SetAccessibility(const AccessibleFacts& facts)
{
    QtPeer::SetAccessibility(facts);
    setBuddy(facts.LabelFor ? dynamic_cast<QWidget*>(&facts.LabelFor->Peer()) : nullptr);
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
    // The program's own text moves the caret; a reader hears the field
    // when the focus comes to it, not where the caret went meanwhile.
    const QScopedValueRollback quiet(quiet_, true);
    setText(ToQString(text));
    // A new text is shown from its start, not scrolled to its end.
    setCursorPosition(0);
}

QRect QtEdit::CharacterRect(int offset) const
{
    // The caret tells where the text starts, scrolled as it is now.
    const QString shown = text();
    const QFontMetrics metrics(font());
    const QRect caret = cursorRect();
    const int origin = caret.center().x() - metrics.horizontalAdvance(shown.left(cursorPosition()));
    const int left = origin + metrics.horizontalAdvance(shown.left(offset));
    const int width = std::max(1, metrics.horizontalAdvance(shown.mid(offset, 1)));
    return {left, caret.top(), width, caret.height()};
}

void QtEdit::SetFocus(FocusReason reason)
{
    // Selected before the focus arrives, the whole text is there when a
    // screen reader presents the field.
    const QScopedValueRollback quiet(quiet_, true);
    SelectWhole();
    QtPeer::SetFocus(reason);
}

void QtEdit::SelectWhole()
{
    if (text().isEmpty() || selectedText().size() == text().size())
        return;
    // The reader hears the selection with the field's focus; told apart
    // as well, it would say the text twice.
    const QScopedValueRollback quiet(quiet_, true);
    selectAll();
}

void QtEdit::focusInEvent(QFocusEvent* event)
{
    // The reader presents the field, its selection and caret with the focus.
    const QScopedValueRollback quiet(quiet_, true);
    QLineEdit::focusInEvent(event);
    switch (event->reason()) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason:
    case Qt::OtherFocusReason:
        SelectWhole();
        break;
    default:
        // A mouse press places the caret itself; coming back from another
        // window keeps the selection the field had.
        break;
    }
}

void QtEdit::focusOutEvent(QFocusEvent* event)
{
    // The selection that goes with the focus is no news to a reader.
    const QScopedValueRollback quiet(quiet_, true);
    QLineEdit::focusOutEvent(event);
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
