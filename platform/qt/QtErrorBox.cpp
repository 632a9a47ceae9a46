#include "ErrorDisplay.h"
#include "QtText.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

namespace {
constexpr qsizetype kLongMessage = 400;
} // namespace

void platform::ShowErrorBox(std::u16string_view caption, std::u16string_view message, BoxKind kind)
{
    const QString text = ToQString(message);
    QPointer<QWidget> active =
        kind == BoxKind::ApplicationError ? QApplication::activeWindow() : nullptr;
    QMessageBox box(QMessageBox::Critical, ToQString(caption), QString(), QMessageBox::Ok, active);
    box.setTextFormat(Qt::PlainText);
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

void platform::CancelMouseCapture()
{
    if (QWidget* grabber = QWidget::mouseGrabber())
        grabber->releaseMouse();
}
