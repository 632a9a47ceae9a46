#include "Controls.h"

#include "ErrorDisplay.h"
#include "Pictures.h"

#include <QFocusEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QStyleOptionButton>

#include <limits>

QString StripAccelerator(const QString& caption)
{
    QString drawn;
    drawn.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == u'&' && i + 1 < caption.size())
            ++i;
        drawn += caption[i];
    }
    return drawn;
}

TLabel::TLabel(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setAutoFillBackground(false);
    setFocusPolicy(Qt::NoFocus);
}

void TLabel::SetCaption(const QString& caption)
{
    if (caption == caption_)
        return;
    caption_ = caption;
    setText(StripAccelerator(caption));
    AdjustSize();
}

void TLabel::AdjustSize()
{
    // An empty caption still measures as one space.
    const QString measured = caption_.isEmpty() ? QStringLiteral(" ") : StripAccelerator(caption_);
    const QFontMetrics metrics(font());
    setFixedSize(metrics.horizontalAdvance(measured), metrics.height());
}

TPanel::TPanel(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

void TPanel::SetCaption(const QString& caption)
{
    if (caption == caption_)
        return;
    caption_ = caption;
    setAccessibleName(StripAccelerator(caption));
    update();
}

void TPanel::paintEvent(QPaintEvent*)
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
    painter.drawText(QRect(0, top, width(), lineHeight), Qt::AlignHCenter | Qt::AlignTop,
                     StripAccelerator(caption_));
}

TEdit::TEdit(QWidget* parent) : QLineEdit(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    // The field itself limits nothing; the toolkit's default would cut a
    // pasted text at 32767 characters.
    setMaxLength(std::numeric_limits<int>::max());
}

void TEdit::SetText(const QString& text)
{
    if (text == this->text())
        return;
    setText(text);
    // A new text is shown from its start, not scrolled to its end.
    setCursorPosition(0);
}

void TEdit::SetFocus()
{
    if (hasFocus())
        return;
    setFocus(Qt::OtherFocusReason);
}

void TEdit::focusInEvent(QFocusEvent* event)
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

TBitBtn::TBitBtn(QWidget* parent) : QPushButton(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAutoDefault(false);
    setIconSize(QSize(18, 18));
    connect(this, &QAbstractButton::clicked, this, [this] { Press(); });
}

QString KindCaption(TBitBtnKind kind)
{
    switch (kind) {
    case TBitBtnKind::bkIgnore:
        return QStringLiteral("&Ignorieren");
    case TBitBtnKind::bkRetry:
        return QStringLiteral("&Wiederholen");
    case TBitBtnKind::bkClose:
        return QStringLiteral("&Schließen");
    }
    return {};
}

void TBitBtn::SetKind(TBitBtnKind kind)
{
    kind_ = kind;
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
}

void TBitBtn::SetCaption(const QString& caption)
{
    if (caption == text())
        return;
    setText(caption);
    // The form dispatches accelerators itself; the toolkit's mnemonic would
    // treat two buttons sharing a letter as ambiguous and click neither.
    setShortcut(QKeySequence());
}

QChar TBitBtn::Accelerator() const
{
    const QString caption = text();
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != u'&')
            continue;
        if (caption[i + 1] != u'&')
            return caption[i + 1];
        ++i;
    }
    return {};
}

void TBitBtn::Press()
{
    if (kind_ == TBitBtnKind::bkClose) {
        window()->close();
        return;
    }
    if (OnClick)
        RunGuarded([this] { OnClick(this); });
}

void TBitBtn::initStyleOption(QStyleOptionButton* option) const
{
    QPushButton::initStyleOption(option);
    // The button that has the focus is drawn as the window's default button.
    if (hasFocus())
        option->features |= QStyleOptionButton::DefaultButton;
}
