#include "ErrorDisplay.h"
#include "QtText.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Where a text laid out in lines ends, and how much room it takes.
struct Lines {
    bool complete = true;       // all of the text is in lines that fit
    std::vector<qsizetype> end; // end of each line that fits, in characters
    QSize size;
};

// Lays out `layout`'s text in lines at most `width` wide, broken at blanks
// and, inside a run longer than a line, at any character. Stops at the
// first line that would end below `maxHeight`.
Lines LayOut(QTextLayout& layout, int width, int maxHeight)
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    Lines lines;
    qreal y = 0, widest = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        if (y + line.height() > maxHeight) {
            lines.complete = false;
            break;
        }
        line.setPosition(QPointF(0, y));
        y += line.height();
        widest = std::max(widest, line.naturalTextWidth());
        lines.end.push_back(line.textStart() + line.textLength());
    }
    layout.endLayout();
    lines.size = QSize(static_cast<int>(std::ceil(widest)), static_cast<int>(std::ceil(y)));
    return lines;
}

// The text as a layout reads it: a line break in the message starts a new line.
QString ForLayout(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (QChar& c : text)
        if (c == u'\n' || c == u'\r')
            c = QChar::LineSeparator;
    return text;
}

// The first and the last `count` characters, no surrogate pair cut apart.
QString Head(const QString& text, qsizetype count)
{
    if (count > 0 && count < text.size() && text.at(count - 1).isHighSurrogate())
        --count;
    return text.left(count);
}
QString Tail(const QString& text, qsizetype count)
{
    qsizetype from = text.size() - count;
    if (from > 0 && from < text.size() && text.at(from).isLowSurrogate())
        ++from;
    return text.mid(from);
}

// The message, wrapped so that no part of it is cut off at the box's edge.
class MessageText : public QLabel {
  public:
    explicit MessageText(QWidget* parent) : QLabel(parent) { setTextFormat(Qt::PlainText); }

    // Shows the whole message when it fits into `maxWidth` by `maxHeight`;
    // else its start and its end around an ellipsis.
    void SetMessage(const QString& message, int maxWidth, int maxHeight)
    {
        maxWidth = std::max(maxWidth, 1);
        layout_.setFont(font());
        // Laying out a huge message whole would stall the program: ever
        // longer starts of it are laid out until one no longer fits or it
        // is the whole message.
        const QFontMetrics metrics(font());
        const qsizetype lines = maxHeight / std::max(metrics.lineSpacing(), 1) + 1;
        qsizetype count = lines * (maxWidth / std::max(metrics.averageCharWidth(), 1) + 1);
        Lines fitting;
        for (;; count *= 2) {
            const bool whole = count >= message.size();
            layout_.setText(ForLayout(whole ? message : message.left(count)));
            fitting = LayOut(layout_, maxWidth, maxHeight);
            if (!fitting.complete)
                break;
            if (whole) {
                Shown(message, fitting.size);
                return;
            }
        }

        // As many lines of the start as of the end.
        const std::size_t fit = fitting.end.size();
        for (count = fit >= 3 ? fitting.end[(fit - 1) / 2 - 1] : 1; count > 0;
             count = count * 3 / 4) {
            const QString shown =
                Head(message, count) + QStringLiteral(" … ") + Tail(message, count);
            if (Show(shown, maxWidth, maxHeight))
                return;
        }
        Show(QStringLiteral("…"), maxWidth, maxHeight);
    }

    QSize sizeHint() const override { return size_; }
    QSize minimumSizeHint() const override { return size_; }

  protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        layout_.draw(&painter, QPointF(0, 0));
    }

  private:
    // Shows `text` if it fits.
    bool Show(const QString& text, int maxWidth, int maxHeight)
    {
        layout_.setText(ForLayout(text));
        const Lines lines = LayOut(layout_, maxWidth, maxHeight);
        if (lines.complete)
            Shown(text, lines.size);
        return lines.complete;
    }

    // The layout holds `text` in lines that fit.
    void Shown(const QString& text, QSize size)
    {
        setText(text);
        size_ = size;
        updateGeometry();
    }

    QTextLayout layout_;
    QSize size_;
};

// The system's message box: the stop icon, the message and one OK button.
// Ctrl+C copies the whole message, also when the box shows only its ends.
class ErrorBox : public QDialog {
  public:
    ErrorBox(const QString& caption, const QString& message, QWidget* owner)
        : QDialog(owner), message_(message)
    {
        setWindowTitle(caption);
        setWindowModality(Qt::ApplicationModal);

        const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
        auto* icon = new QLabel(this);
        icon->setPixmap(style()
                            ->standardIcon(QStyle::SP_MessageBoxCritical, nullptr, this)
                            .pixmap(QSize(iconSize, iconSize)));
        auto* text = new MessageText(this);
        text->setObjectName(QStringLiteral("message"));
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
        buttons->button(QDialogButtonBox::Ok)->setDefault(true);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

        auto* grid = new QGridLayout(this);
        grid->addWidget(icon, 0, 0, Qt::AlignTop);
        grid->addWidget(text, 0, 1, Qt::AlignTop | Qt::AlignLeft);
        grid->addWidget(buttons, 1, 0, 1, 2);
        grid->setSizeConstraint(QLayout::SetFixedSize);

        // The whole box at most two thirds of the screen wide and, with
        // its title bar, no higher than the screen.
        const QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
        const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
        const QMargins margins = grid->contentsMargins();
        const int titleBar = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
        const int maxWidth = area.width() * 2 / 3 - margins.left() - margins.right() - iconSize -
                             std::max(grid->horizontalSpacing(), 0);
        const int maxHeight = area.height() - titleBar - margins.top() - margins.bottom() -
                              std::max(grid->verticalSpacing(), 0) - buttons->sizeHint().height();
        text->SetMessage(message, maxWidth, maxHeight);
    }

  protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->matches(QKeySequence::Copy)) {
            QGuiApplication::clipboard()->setText(message_);
            return;
        }
        QDialog::keyPressEvent(event);
    }

    void showEvent(QShowEvent* event) override
    {
        QDialog::showEvent(event);
        // Screen readers announce the box as an alert.
        QAccessibleEvent alert(this, QAccessible::Alert);
        QAccessible::updateAccessibility(&alert);
    }

  private:
    QString message_;
};

} // namespace

void platform::ShowErrorBox(std::u16string_view caption, std::u16string_view message, BoxKind kind)
{
    QPointer<QWidget> active =
        kind == BoxKind::ApplicationError ? QApplication::activeWindow() : nullptr;
    ErrorBox box(ToQString(caption), ToQString(message), active);
    box.exec();
    if (active)
        active->activateWindow();
}

void platform::CancelMouseCapture()
{
    if (QWidget* grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
}
