#include "QtForm.h"

#include "QtAccessible.h"
#include "QtControls.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QScrollArea>
#include <QWindow>

namespace {

// The character a key stands for, for matching accelerators.
char16_t CharacterOf(const QKeyEvent* event)
{
    const QString text = event->text();
    if (text.size() == 1 && text.front().isPrint())
        return text.front().unicode();
    const int key = event->key();
    if (key > 0x20 && key <= 0xFF)
        return static_cast<char16_t>(key);
    return 0;
}

KeyStroke StrokeOf(const QKeyEvent* event)
{
    KeyStroke stroke;
    switch (event->key()) {
    case Qt::Key_Tab:
        stroke.key = Key::Tab;
        break;
    case Qt::Key_Backtab:
        stroke.key = Key::Backtab;
        break;
    case Qt::Key_F4:
        stroke.key = Key::F4;
        break;
    case Qt::Key_Left:
        stroke.key = Key::Left;
        break;
    case Qt::Key_Up:
        stroke.key = Key::Up;
        break;
    case Qt::Key_Right:
        stroke.key = Key::Right;
        break;
    case Qt::Key_Down:
        stroke.key = Key::Down;
        break;
    case Qt::Key_Return:
        stroke.key = Key::Return;
        break;
    case Qt::Key_Enter:
        stroke.key = Key::Enter;
        break;
    case Qt::Key_Escape:
        stroke.key = Key::Escape;
        break;
    case Qt::Key_Space:
        stroke.key = Key::Space;
        break;
    default:
        stroke.character = CharacterOf(event);
        break;
    }
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    stroke.shift = modifiers & Qt::ShiftModifier;
    stroke.ctrl = modifiers & Qt::ControlModifier;
    stroke.alt = modifiers & Qt::AltModifier;
    return stroke;
}

} // namespace

std::unique_ptr<FormPeer> platform::NewFormPeer(TForm& form, const FormDescription& description)
{
    return std::make_unique<QtFormWindow>(form, description);
}

QtFormWindow::QtFormWindow(TForm& form, const FormDescription& description)
    : QWidget(nullptr), form_(form)
{
    InstallAccessibleFactory();
    setWindowTitle(QString::fromUtf16(description.Caption));
    // The screen the window opens on decides the fonts' resolution.
    const QScreen* screen = QGuiApplication::screenAt(QPoint(description.Left, description.Top));
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    designedDpi_ = description.PixelsPerInch;
    screenDpi_ = screen ? qRound(screen->logicalDotsPerInchY()) : designedDpi_;
    setFont(
        DescriptionFont({description.FontName, description.FontHeight}, screenDpi_, designedDpi_));

    scrollArea_ = new QScrollArea(this);
    scrollArea_->setFrameShape(QFrame::NoFrame);
    scrollArea_->setWidgetResizable(true);
    scrollArea_->setFocusPolicy(Qt::NoFocus);
    canvas_ = new QWidget;
    canvas_->setAutoFillBackground(true);
    QPalette face = canvas_->palette();
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    canvas_->setPalette(face);
    scrollArea_->setWidget(canvas_);
    // Takes no room and no focus: it is there to be read.
    announcer_ = new QtAnnouncer(this);
    announcer_->setGeometry(0, 0, 0, 0);
    announcer_->setFocusPolicy(Qt::NoFocus);
    announcer_->setAttribute(Qt::WA_TransparentForMouseEvents);

    outerSize_ = QSize(description.Width, description.Height);
    move(description.Left, description.Top);
    resize(outerSize_);
    scrollArea_->setGeometry(rect());
    qApp->installEventFilter(this);
    // A control reached by the keyboard is scrolled into view.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (!now || !canvas_->isAncestorOf(now))
            return;
        // The whole control, not only a field's caret.
        const QRect bounds(now->mapTo(canvas_, QPoint(0, 0)), now->size());
        scrollArea_->ensureVisible(bounds.center().x(), bounds.center().y(), bounds.width() / 2 + 1,
                                   bounds.height() / 2 + 1);
    });
}

QtFormWindow::~QtFormWindow()
{
    qApp->removeEventFilter(this);
}

std::unique_ptr<ControlPeer>
QtFormWindow::CreateControl(TControl& control, const ControlDescription& d, const FontSpec& font)
{
    QWidget* widget = nullptr;
    ControlPeer* peer = nullptr;
    auto keep = [&](auto* made) {
        widget = made;
        peer = made;
    };
    switch (d.Class) {
    case ControlClass::TLabel:
        keep(new QtLabel(control, canvas_));
        break;
    case ControlClass::TPanel:
        keep(new QtPanel(control, canvas_));
        break;
    case ControlClass::TEdit:
        keep(new QtEdit(control, canvas_));
        break;
    case ControlClass::TBitBtn:
        keep(new QtBitBtn(control, d.Kind, canvas_));
        break;
    }
    widget->setObjectName(QString::fromLatin1(d.Name));
    if (d.FontHeight != 0)
        widget->setFont(DescriptionFont(font, screenDpi_, designedDpi_));
    return std::unique_ptr<ControlPeer>(peer);
}

int QtFormWindow::TextHeight(const FontSpec& font) const
{
    return QFontMetrics(DescriptionFont(font, screenDpi_, designedDpi_)).height();
}

void QtFormWindow::SetScrollExtent(const Extent& extent)
{
    canvas_->setMinimumSize(extent.Width, extent.Height);
}

TControl* QtFormWindow::FocusedControl() const
{
    QWidget* focus = QApplication::focusWidget();
    if (!focus || focus->window() != this)
        return nullptr;
    auto* peer = dynamic_cast<ControlPeer*>(focus);
    return peer ? &peer->Control() : nullptr;
}

bool QtFormWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (widget->window() != this)
        return false;
    // A key travels up the parents when a child ignores it; handle it once,
    // at the widget that has the focus.
    QWidget* focus = QApplication::focusWidget();
    if (focus ? widget != focus : widget != this)
        return false;
    return form_.HandleKey(StrokeOf(static_cast<QKeyEvent*>(event)));
}

void QtFormWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!shownOnce_) {
        shownOnce_ = true;
        if (!focusWidget())
            form_.FirstShown();
    }
    FitOuterSize();
}

bool QtFormWindow::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Resize:
        if (scrollArea_)
            scrollArea_->setGeometry(rect());
        FitOuterSize();
        break;
    case QEvent::Move:
        FitOuterSize();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void QtFormWindow::FitOuterSize()
{
    // The stored size includes the frame, which only the window manager
    // knows; once it reports its margins the client area is shrunk to fit.
    if (outerSizeFitted_ || !windowHandle())
        return;
    const QMargins margins = windowHandle()->frameMargins();
    if (margins.isNull())
        return;
    outerSizeFitted_ = true;
    resize(outerSize_.width() - margins.left() - margins.right(),
           outerSize_.height() - margins.top() - margins.bottom());
}

void QtFormWindow::Announce(std::u16string_view text)
{
    // A notification that shows up is what Orca speaks of a window it does
    // not have to move the focus for; the toolkit here sends a changed
    // name or description without its text, which Orca cannot speak. The
    // notification stays shown and is only told to show up: hiding and
    // showing the widget costs the toolkit memory that it keeps each time.
    announcer_->setAccessibleName(ToQString(text));
    QAccessibleEvent shown(announcer_, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
}
