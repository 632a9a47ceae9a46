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

namespace {

// Whether a text laid out in lines fits, and how much room it takes.
struct Lines {
    bool complete = true; // all of the text is in lines that fit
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

// Measures texts as the box lays them out, `width` by `height` at most.
class LayoutMeasure final : public BoxMeasure {
  public:
    LayoutMeasure(QTextLayout& layout, int width, int height)
        : layout_(layout), width_(width), height_(height)
    {
    }

    bool Fits(std::u16string_view text) const override
    {
        layout_.setText(ForLayout(ToQString(text)));
        return LayOut(layout_, width_, height_).complete;
    }
    std::size_t Capacity() const override
    {
        const QFontMetrics metrics(layout_.font());
        const int lines = height_ / std::max(metrics.lineSpacing(), 1) + 1;
        return static_cast<std::size_t>(lines) *
               static_cast<std::size_t>(width_ / std::max(metrics.averageCharWidth(), 1) + 1);
    }

  private:
    QTextLayout& layout_;
    int width_, height_;
};

// The message, wrapped so that no part of it is cut off at the box's edge.
class MessageText : public QLabel {
  public:
    explicit MessageText(QWidget* parent) : QLabel(parent) { setTextFormat(Qt::PlainText); }

    // Shows what the error box shows of `message` within `maxWidth` by `maxHeight`.
    void SetMessage(const QString& message, int maxWidth, int maxHeight)
    {
        maxWidth = std::max(maxWidth, 1);
        layout_.setFont(font());
        const QString shown = ToQString(
            ShownMessage(FromQString(message), LayoutMeasure(layout_, maxWidth, maxHeight)));
        layout_.setText(ForLayout(shown));
        setText(shown);
        size_ = LayOut(layout_, maxWidth, maxHeight).size;
        updateGeometry();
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
    QTextLayout layout_;
    QSize size_;
};

// What every box shows alike, made once for the application and kept with
// it: made anew for each box, each icon would leave its drawn picture in the
// toolkit's cache under a key that no later box asks for.
class BoxLook : public QObject {
  public:
    static const BoxLook& For(QWidget* box)
    {
        static QPointer<BoxLook> look;
        if (!look)
            look = new BoxLook(box);
        return *look;
    }

    int iconSize;
    QPixmap stop;
    QString okText;
    QIcon okIcon;

  private:
    explicit BoxLook(QWidget* box) : QObject(QCoreApplication::instance())
    {
        QStyle* style = box->style();
        iconSize = style->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, box);
        stop = style->standardIcon(QStyle::SP_MessageBoxCritical, nullptr, box)
                   .pixmap(QSize(iconSize, iconSize));
        // The toolkit's own OK, in the user's language, and its icon where
        // the style gives buttons one.
        const QDialogButtonBox standard(QDialogButtonBox::Ok);
        const QPushButton* button = standard.button(QDialogButtonBox::Ok);
        okText = button->text();
        okIcon = button->icon();
    }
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

        const BoxLook& look = BoxLook::For(this);
        const int iconSize = look.iconSize;
        auto* icon = new QLabel(this);
        icon->setPixmap(look.stop);
        auto* text = new MessageText(this);
        text->setObjectName(QStringLiteral("message"));
        auto* buttons = new QDialogButtonBox(this);
        QPushButton* ok = buttons->addButton(look.okText, QDialogButtonBox::AcceptRole);
        ok->setIcon(look.okIcon);
        ok->setDefault(true);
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
