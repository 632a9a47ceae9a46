// What a long day leaves on the heap: the error box opened and closed, and
// the commands typed and run, a few hundred times in one process. The
// allocator's own count of bytes in use is compared before and after, so
// that pages the allocator keeps for later do not count and a leak of a
// few hundred bytes per box does. On a desktop with the accessibility bus
// (KOERPER_ON_DESKTOP, tests/e2e/on_desktop.py) the commands run once more
// with the toolkit's accessibility bridge on, each announced to it.
#include "Application.h"
#include "ErrorDisplay.h"
#include "OffscreenScreen.h"
#include "QtAccess.h"
#include "QtText.h"
#include "ShownForm1.h"
#include "Unit1.h"
#include "Zahlen.h"

#include <QAccessible>
#include <QClipboard>
#include <QDialog>
#include <QProxyStyle>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstddef>
#include <functional>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's allocator counts what it hands out (its runtime has it).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

namespace {

// Bytes the program holds from the allocator now: every block it handed
// out, from its arenas and mapped on its own (large ones).
std::size_t HeapInUse()
{
    // Deleted later is deleted now, so it does not count as held.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}

// How much more the heap holds after `cycles` runs of `cycle` than before,
// once `warmUp` runs have made what is made once.
long long Growth(const char* what, const std::function<void()>& cycle, int warmUp, int cycles)
{
    for (int i = 0; i < warmUp; ++i)
        cycle();
    const std::size_t before = HeapInUse();
    for (int i = 0; i < cycles; ++i)
        cycle();
    const std::size_t after = HeapInUse();
    qInfo("heap in use before %d %s: %zu bytes, after: %zu", cycles, what, before, after);
    return static_cast<long long>(after) - static_cast<long long>(before);
}

constexpr int kWarmUp = 30, kCycles = 300;
// Far below the old box's 1.8 KiB per box (over 500 KiB here), far above
// what a clean run moves (a few KiB either way).
constexpr long long kBound = 48 * 1024;

// The style as the toolkit gives it on X, where the buttons of dialogs have
// icons; offscreen they have none.
class DesktopStyle : public QProxyStyle {
  public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returned) const override
    {
        if (hint == SH_DialogButtonBox_ButtonsHaveIcons)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }
};

// A day's commands through the keyboard: two values typed, Alt+Z, Alt+K and
// Alt+W with their results, the reset, and a text that is no number.
void CommandsLeaveNothing()
{
    std::u16string error;
    SetErrorPresenter([&](const std::u16string&, const std::u16string& text) { error = text; });
    ShownForm1 shown;
    QVERIFY(shown.Active());
    TForm1* form = shown.Form();
    QWidget* window = shown.Window();
    auto typeInto = [](TEdit* field, const char* text) {
        QWidget* widget = WidgetOf(field);
        QTest::mouseClick(widget, Qt::LeftButton);
        QTest::keyClick(widget, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(widget, text);
    };
    auto command = [&](Qt::Key key) {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window, key,
                        Qt::AltModifier);
    };
    struct Result {
        Qt::Key key;
        std::u16string surface, volume;
    };
    const Result results[] = {{Qt::Key_Z, u"471,2", u"785,4"},
                              {Qt::Key_K, u"254,2", u"261,8"},
                              {Qt::Key_W, u"600,0", u"1000,0"}};
    int wrong = 0;
    auto cycle = [&] {
        typeInto(form->Eingabe1, "10");
        typeInto(form->Eingabe3, "10");
        for (const Result& result : results) {
            command(result.key);
            wrong += form->AusgabeFlaeche->Text() != result.surface ||
                     form->AusgabeVolumen->Text() != result.volume;
        }
        QTest::mouseClick(ButtonOf(form->BitBtnNeu), Qt::LeftButton);
        wrong += !form->AusgabeFlaeche->Text().empty() || form->Eingabe2->Text() != u"Breite";
        error.clear();
        typeInto(form->Eingabe1, "abc");
        command(Qt::Key_Z);
        wrong += error != u"'abc' ist kein gültiger Gleitkommawert.";
    };
    const long long growth = Growth("command cycles", cycle, kWarmUp, kCycles);
    SetErrorPresenter({});
    QCOMPARE(wrong, 0);
    QVERIFY2(growth < kBound, qPrintable(QString::number(growth)));
}

} // namespace

class HeapTest : public QObject {
    Q_OBJECT

  private slots:
    // As the user meets it: the box shown and painted, its message copied
    // with Ctrl+C, closed with Enter.
    void theErrorBoxLeavesNothing()
    {
        int boxes = 0, copiedRight = 0, okWithIcon = 0;
        const QString message = QStringLiteral("'abc' ist kein gültiger Gleitkommawert.");
        auto cycle = [&] {
            QTimer look;
            look.setInterval(1);
            int tries = 0;
            QObject::connect(&look, &QTimer::timeout, [&] {
                auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                if (!box || !box->isVisible() || !QTest::qWaitForWindowExposed(box)) {
                    if (++tries > 5000)
                        qFatal("no modal box appeared");
                    return;
                }
                look.stop();
                // Painted before it goes, as on a screen.
                box->repaint();
                const auto* ok = box->findChild<QPushButton*>();
                okWithIcon += ok && !ok->icon().isNull();
                QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
                copiedRight += QApplication::clipboard()->text() == message;
                QTest::keyClick(box, Qt::Key_Return);
            });
            look.start();
            PresentError(u"Koerper", FromQString(message));
            ++boxes;
        };
        const long long growth = Growth("boxes", cycle, kWarmUp, kCycles);
        QCOMPARE(copiedRight, boxes);
        QCOMPARE(okWithIcon, boxes);
        QVERIFY(!QApplication::activeModalWidget());
        QVERIFY2(growth < kBound, qPrintable(QString::number(growth)));
    }

    // A day's commands through the keyboard: two values typed, Alt+Z, Alt+K
    // and Alt+W with their results, the reset, and a text that is no number.
    void theCommandsLeaveNothing() { CommandsLeaveNothing(); }
};

// With the toolkit's accessibility bridge on, as for a screen reader's user:
// each command's announcement, and the fields' changes, go to the bridge.
// The commands are pressed by the buttons' own clicks and the values set on
// the fields, so that nothing but the bridge's path is between them.
class BridgeHeapTest : public QObject {
    Q_OBJECT

  private slots:
    void theAnnouncementsLeaveNothing()
    {
        // The bridge turns on once it has reached the accessibility bus.
        QTRY_VERIFY2_WITH_TIMEOUT(QAccessible::isActive(), "the accessibility bridge is off",
                                  15000);
        std::u16string error;
        SetErrorPresenter([&](const std::u16string&, const std::u16string& text) { error = text; });
        ShownForm1 shown;
        TForm1* form = shown.Form();
        int wrong = 0;
        auto cycle = [&] {
            form->Eingabe1->SetText(u"10");
            form->Eingabe3->SetText(u"10");
            for (TBitBtn* button :
                 {form->BitBtnZylinder, form->BitBtnKegel, form->BitBtnPyramide}) {
                ButtonOf(button)->click();
                wrong += form->Announcement().empty() || form->AusgabeVolumen->Text().empty();
            }
            ButtonOf(form->BitBtnNeu)->click();
            error.clear();
            form->Eingabe1->SetText(u"abc");
            ButtonOf(form->BitBtnZylinder)->click();
            wrong += error.empty();
        };
        const long long growth = Growth("announced command cycles", cycle, kWarmUp, kCycles);
        SetErrorPresenter({});
        QCOMPARE(wrong, 0);
        QVERIFY2(growth < kBound, qPrintable(QString::number(growth)));
    }
};

int main(int argc, char** argv)
{
    const bool onDesktop = qEnvironmentVariableIsSet("KOERPER_ON_DESKTOP");
    if (!onDesktop)
        UseOffscreenScreen(1600, 1000, 96);
    TApplication application(argc, argv);
    QApplication::setStyle(new DesktopStyle);
    DecimalSeparator = u',';
    if (onDesktop) {
        BridgeHeapTest test;
        return QTest::qExec(&test, argc, argv);
    }
    HeapTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_heap.moc"
