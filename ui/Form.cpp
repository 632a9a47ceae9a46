/*
 * Builds a window from a table of control descriptions and routes the keyboard for it.
 * Construction creates the controls on a scrollable canvas and records them by creation order, by
 * tab order and by name. An event filter on the application then sees key presses before the
 * focused widget does and hands them to the key handler, which moves the focus, presses a button
 * or lets the key through. Showing, moving and resizing the window each retry the frame correction
 * until it has succeeded once.
 */
#include "Form.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QScrollArea>
#include <QWindow>

#include <algorithm>

namespace {

// Stands in where the description's face is not installed: its line height
// at 11 pixels is the 13 pixels the layout is drawn for, and its captions
// are about as wide as the layout expects.
constexpr const char* kFallbackFace = "DejaVu Sans Condensed";

int Scale(int value, int numerator, int denominator)
{
    if (numerator == denominator)
        return value;
    // Adding half the divisor rounds non-negative values to the nearest pixel, and the wider type
    // keeps the product from overflowing. At 15 over 13, 212 becomes (3180 + 6) / 13 = 245.
    return static_cast<int>((static_cast<long long>(value) * numerator + denominator / 2) /
                            denominator);
}

// The character a key stands for, for matching accelerators.
QChar CharacterOf(const QKeyEvent* event)
{
    const QString text = event->text();
    if (text.size() == 1 && text.front().isPrint())
        return text.front();
    // With Ctrl or Alt held the text can be empty or a control character, so the key code steps
    // in. Qt's codes from 0x21 to 0xFF match Latin-1, with letters in upper case.
    const int key = event->key();
    if (key > 0x20 && key <= 0xFF)
        return QChar(key);
    return {};
}

bool IsButtonOrPanel(const QWidget* widget)
{
    return qobject_cast<const TBitBtn*>(widget) || qobject_cast<const TPanel*>(widget);
}

} // namespace

QFont TForm::DescriptionFont(const char* name, int fontHeight)
{
    QFont font;
    font.setFamilies({QString::fromLatin1(name), QString::fromLatin1(kFallbackFace)});
    // Heights are negative pixel counts: -16 asks for 16 pixels. Build never passes a control's 0
    // here.
    font.setPixelSize(-fontHeight);
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    return font;
}

TForm::TForm(const FormDescription& description) : QWidget(nullptr)
{
    Build(description);
    // Filtering the application, not the form, catches keys on their way to any child. The
    // QApplication must therefore exist before the form does.
    qApp->installEventFilter(this);
}

TForm::~TForm()
{
    qApp->removeEventFilter(this);
}

void TForm::Build(const FormDescription& description)
{
    setWindowTitle(QString::fromUtf16(description.Caption));
    const QFont formFont = DescriptionFont(description.FontName, description.FontHeight);
    setFont(formFont);

    // Positions are given for a screen on which "0" is TextHeight high.
    const int measured = QFontMetrics(formFont).height();
    const int designed = description.TextHeight;

    scrollArea_ = new QScrollArea(this);
    scrollArea_->setFrameShape(QFrame::NoFrame);
    scrollArea_->setWidgetResizable(true);
    scrollArea_->setFocusPolicy(Qt::NoFocus);
    canvas_ = new QWidget;
    canvas_->setAutoFillBackground(true);
    QPalette face = canvas_->palette();
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    canvas_->setPalette(face);
    // The scroll area takes ownership of the canvas, and with it of the controls.
    scrollArea_->setWidget(canvas_);

    QRect extent;
    struct Tabbed {
        int order;
        QWidget* control;
        bool stop;
    };
    std::vector<Tabbed> tabbed;
    for (const ControlDescription& d : description.Controls) {
        QWidget* control = nullptr;
        const QString text = d.Text ? QString::fromUtf16(d.Text) : QString();
        switch (d.Class) {
        case ControlClass::TLabel: {
            auto* label = new TLabel(canvas_);
            label->SetCaption(text);
            control = label;
            break;
        }
        case ControlClass::TPanel: {
            auto* panel = new TPanel(canvas_);
            panel->SetCaption(text);
            control = panel;
            break;
        }
        case ControlClass::TEdit: {
            auto* edit = new TEdit(canvas_);
            edit->SetText(text);
            control = edit;
            break;
        }
        case ControlClass::TBitBtn: {
            auto* button = new TBitBtn(canvas_);
            button->SetKind(d.Kind);
            // A null text takes the caption of the kind, while an empty one stays empty.
            button->SetCaption(d.Text ? text : KindCaption(d.Kind));
            if (d.OnClick) {
                // Copied so that the closure does not refer to the description once Build has
                // returned.
                const TNotifyEvent handler = d.OnClick;
                button->OnClick = [this, handler](TBitBtn* sender) { handler(*this, sender); };
            }
            control = button;
            break;
        }
        }
        control->setObjectName(QString::fromLatin1(d.Name));
        if (d.AccessibleName)
            control->setAccessibleName(QString::fromUtf16(d.AccessibleName));
        if (d.FontHeight != 0)
            control->setFont(DescriptionFont(description.FontName, d.FontHeight));
        const QRect geometry(Scale(d.Left, measured, designed), Scale(d.Top, measured, designed),
                             Scale(d.Width, measured, designed),
                             Scale(d.Height, measured, designed));
        control->setGeometry(geometry);
        extent |= geometry;
        creationOrder_.push_back(control);
        // A repeated name replaces the earlier entry here, though both controls stay in
        // creationOrder_.
        byName_.insert(QByteArray(d.Name), control);
        if (d.TabOrder >= 0)
            tabbed.push_back({d.TabOrder, control, d.TabStop});
    }

    // Stable, so controls that share a TabOrder keep their creation order.
    std::stable_sort(tabbed.begin(), tabbed.end(),
                     [](const Tabbed& a, const Tabbed& b) { return a.order < b.order; });
    for (const Tabbed& entry : tabbed) {
        tabOrder_.push_back(entry.control);
        tabStop_.push_back(entry.stop);
    }

    // Labels take the size of their captions once everything exists.
    for (QWidget* control : creationOrder_)
        if (auto* label = qobject_cast<TLabel*>(control))
            label->AdjustSize();

    // Scroll bars appear only when the client area is smaller than what the
    // controls occupy.
    canvas_->setMinimumSize(extent.right() + 1, extent.bottom() + 1);

    // The window's own size is not scaled as the controls are; if a larger font makes them outgrow
    // it, the scroll bars take over.
    outerSize_ = QSize(description.Width, description.Height);
    move(description.Left, description.Top);
    resize(outerSize_);
    scrollArea_->setGeometry(rect());
}

QWidget* TForm::FindControl(const char* name) const
{
    return byName_.value(QByteArray(name), nullptr);
}

bool TForm::DispatchAccelerator(QChar character)
{
    // Both sides are case-folded, so a typed w finds the accelerator W. The first visible, enabled
    // button wins, and a later one with the same letter is reached only while the earlier is
    // hidden or disabled.
    const QString typed = QString(character).toCaseFolded();
    for (QWidget* control : creationOrder_) {
        auto* button = qobject_cast<TBitBtn*>(control);
        if (!button || !button->isVisible() || !button->isEnabled())
            continue;
        const QChar accelerator = button->Accelerator();
        if (!accelerator.isNull() && QString(accelerator).toCaseFolded() == typed) {
            button->Press();
            return true;
        }
    }
    return false;
}

void TForm::MoveFocus(QWidget* from, bool forward, bool tabStopsOnly)
{
    const auto count = static_cast<std::ptrdiff_t>(tabOrder_.size());
    if (count == 0)
        return;
    const auto at = std::find(tabOrder_.begin(), tabOrder_.end(), from);
    // A widget outside the list starts just beyond one end, so the first step lands on the first
    // or last entry.
    std::ptrdiff_t index = at == tabOrder_.end() ? (forward ? -1 : count) : at - tabOrder_.begin();
    for (std::ptrdiff_t step = 0; step < count; ++step) {
        // Adding count keeps the remainder non-negative. With 12 entries, going back from 0 gives
        // (-1 + 12) % 12 = 11, and going forward from 11 gives 0. After count steps without a
        // candidate the focus stays where it was.
        index = ((forward ? index + 1 : index - 1) + count) % count;
        QWidget* candidate = tabOrder_[static_cast<std::size_t>(index)];
        if (tabStopsOnly && !tabStop_[static_cast<std::size_t>(index)])
            continue;
        // Asks whether the control would show along with the form, so a form still hidden does not
        // rule it out.
        if (!candidate->isVisibleTo(this) || !candidate->isEnabled())
            continue;
        candidate->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return;
    }
}

// True swallows the key; false lets the focused widget have it.
bool TForm::HandleKey(QKeyEvent* event)
{
    QWidget* focus = QApplication::focusWidget();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const bool alt = modifiers & Qt::AltModifier;
    const bool ctrl = modifiers & Qt::ControlModifier;
    const bool shift = modifiers & Qt::ShiftModifier;
    const int key = event->key();

    switch (key) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        if (!ctrl && !alt)
            MoveFocus(focus, key == Qt::Key_Tab && !shift, true);
        return true;
    case Qt::Key_F4:
        if (alt) {
            close();
            return true;
        }
        return false;
    case Qt::Key_Left:
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Down:
        // Edit fields keep the arrows for their caret. From a button or panel the arrows also
        // reach entries that Tab skips.
        if (alt || !IsButtonOrPanel(focus))
            return false;
        MoveFocus(focus, key == Qt::Key_Right || key == Qt::Key_Down, false);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // There is no default button: Enter presses only the focused one.
        if (!shift && !ctrl && !alt)
            if (auto* button = qobject_cast<TBitBtn*>(focus))
                button->Press();
        return true;
    case Qt::Key_Escape:
        return true;
    // Decided before the Alt branch below, which would otherwise swallow Alt+Space.
    case Qt::Key_Space:
        return false;
    default:
        break;
    }

    const QChar character = CharacterOf(event);
    // Ctrl combinations go to the widget, which keeps shortcuts such as copy and paste working in
    // fields, and AltGr characters where the platform reports AltGr as Ctrl+Alt.
    if (character.isNull() || ctrl)
        return false;
    // Swallowed even when no button takes the letter.
    if (alt) {
        DispatchAccelerator(character);
        return true;
    }
    // Without Alt a letter counts as an accelerator only on a button or panel; in a field it has
    // to be typed.
    if (IsButtonOrPanel(focus))
        return DispatchAccelerator(character);
    return false;
}

bool TForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (widget->window() != this)
        return false;
    // A key travels up the parents when a child ignores it; handle it once,
    // at the widget that has the focus.
    QWidget* focus = QApplication::focusWidget();
    // When nothing has the focus, the form itself stands in for the focused widget.
    if (focus ? widget != focus : widget != this)
        return false;
    return HandleKey(static_cast<QKeyEvent*>(event));
}

void TForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!shownOnce_) {
        shownOnce_ = true;
        // Leaves a focus chosen before the first show alone; otherwise the first tab stop gets it.
        if (!focusWidget())
            MoveFocus(nullptr, true, true);
    }
    FitOuterSize();
}

bool TForm::event(QEvent* event)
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

void TForm::FitOuterSize()
{
    // The stored size includes the frame, which only the window manager
    // knows; once it reports its margins the client area is shrunk to fit.
    if (outerSizeFitted_ || !windowHandle())
        return;
    const QMargins margins = windowHandle()->frameMargins();
    if (margins.isNull())
        return;
    // Set before resizing, because the resize event calls this method again, and so that later
    // resizing by the user stands. A width of 964 with margins of 8 on each side leaves a client
    // width of 948.
    outerSizeFitted_ = true;
    resize(outerSize_.width() - margins.left() - margins.right(),
           outerSize_.height() - margins.top() - margins.bottom());
}
