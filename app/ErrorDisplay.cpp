/*
 * Turns errors into text and shows them to the user. RunGuarded catches what a handler throws and
 * passes it to ShowException, which releases the mouse, completes the text and calls PresentError.
 * PresentError hands caption and text to the installed presenter, and opens a message box only
 * when none is set.
 */
#include "ErrorDisplay.h"

#include "Application.h"
#include "Controls.h"
#include "Exceptions.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <new>

namespace {
constexpr qsizetype kLongMessage = 400;

ErrorPresenter& Presenter()
{
    static ErrorPresenter presenter;
    return presenter;
}
} // namespace

QString WithFullStop(const QString& message)
{
    // '!' (0x21) lies below '.' (0x2E) and '?' (0x3F) above it, so "Halt!" stays as it is while
    // "Wirklich?" becomes "Wirklich?.".
    if (!message.isEmpty() && message.back().unicode() > u'.')
        return message + u'.';
    return message;
}

QString StartupFailureText(const Exception& error, const QString& moduleName, std::uintptr_t offset)
{
    const QString message = ToQString(error.Message());
    // Unlike in WithFullStop, only a final full stop prevents the added one, so "Halt!" becomes
    // "Halt!." here.
    const bool needsStop = !message.isEmpty() && !message.endsWith(u'.');
    // The low 32 bits of the offset are printed as eight upper-case hex digits, 0x1a2b as
    // 00001A2B. One arg call with all the texts replaces the markers in a single pass, so a "%1"
    // inside the message is left alone.
    return QStringLiteral("Exception %1 in Modul %2 bei %3.\n%4%5\n")
        .arg(QString::fromLatin1(error.ClassName()), moduleName,
             QStringLiteral("%1")
                 .arg(static_cast<qulonglong>(offset & 0xFFFFFFFFU), 8, 16, QLatin1Char('0'))
                 .toUpper(),
             message, needsStop ? QStringLiteral(".") : QString());
}

void SetErrorPresenter(ErrorPresenter presenter)
{
    Presenter() = std::move(presenter);
}

void PresentError(const QString& caption, const QString& text)
{
    if (Presenter()) {
        Presenter()(caption, text);
        return;
    }
    // QPointer turns null if the window is deleted while the box runs its own event loop, so the
    // check after exec does not touch a dead widget.
    QPointer<QWidget> active = QApplication::activeWindow();
    QMessageBox box(QMessageBox::Critical, caption, QString(), QMessageBox::Ok, active);
    box.setTextFormat(Qt::PlainText);
    // A text of 400 characters is shown whole; one of 401 is cut to its first 200 and last 100.
    if (text.size() <= kLongMessage) {
        box.setText(text);
    } else {
        // Laying out a huge text would stall the program; the box shows its
        // ends and keeps the whole message under "Details".
        box.setText(text.left(kLongMessage / 2) + QStringLiteral(" … ") +
                    text.right(kLongMessage / 4));
        box.setDetailedText(text);
    }
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
    if (active)
        active->activateWindow();
}

void ShowException(const Exception& error)
{
    // A button held down by the mouse is released before the box appears.
    if (QWidget* grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
    PresentError(ApplicationTitle(), WithFullStop(ToQString(error.Message())));
}

void RunGuarded(const std::function<void()>& handler) noexcept
{
    // An exception of another type meets noexcept and ends the program through std::terminate.
    try {
        handler();
    } catch (const Exception& error) {
        ShowException(error);
    } catch (const std::bad_alloc&) {
        ShowException(OutOfMemoryError());
    }
}
