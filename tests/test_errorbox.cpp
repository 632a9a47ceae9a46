// The real error box, observed from inside its own modal loop: what it
// shows for messages from a few words to 1 MiB, its size against the
// screen's, its one button and what Ctrl+C copies.
#include "Application.h"
#include "ErrorDisplay.h"
#include "OffscreenScreen.h"
#include "QtText.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QDialog>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QTextLayout>
#include <QTimer>

#include <cmath>
#include <functional>

namespace {

constexpr int kScreenWidth = 1600, kScreenHeight = 1000;

// A rejected field text as the user sees it reported.
QString NotANumber(const QString& text)
{
    return "'" + text + QStringLiteral("' ist kein gültiger Gleitkommawert.");
}

// Words of a few letters with blanks between them.
QString Words(int length)
{
    static const QString words[] = {"Zylinder", "Kegel", "Würfel", "Höhe", "mm", "Länge"};
    QString text;
    for (int i = 0; text.size() < length; ++i)
        text += words[i % 6] + u' ';
    return text.left(length);
}

// Filled up to `length` with a run of x.
QString Filled(const QString& text, qsizetype length)
{
    return text + QString(length - text.size(), u'x');
}

struct Seen {
    bool found = false;
    QString title, shown, copied;
    QStringList buttons;
    QRect frame, text; // the box on the screen; the text's rectangle in it
    QFont font;
};

// Shows the real box and looks at it while it is open; OK closes it.
Seen ShowAndLook(const QString& message)
{
    Seen seen;
    QTimer look;
    look.setInterval(10);
    int tries = 0;
    QObject::connect(&look, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) {
            // Never hang the test run on a box that did not appear.
            if (++tries > 500)
                qFatal("no modal box appeared");
            return;
        }
        look.stop();
        seen.found = true;
        seen.title = box->windowTitle();
        seen.frame = box->frameGeometry();
        auto* label = box->findChild<QLabel*>(QStringLiteral("message"));
        if (label) {
            seen.shown = label->text();
            seen.text = QRect(label->mapTo(box, QPoint(0, 0)), label->size());
            seen.font = label->font();
        }
        const auto buttons = box->findChildren<QAbstractButton*>();
        for (const QAbstractButton* button : buttons)
            seen.buttons << button->text();
        QApplication::clipboard()->setText(QStringLiteral("<nothing copied>"));
        QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
        seen.copied = QApplication::clipboard()->text();
        if (buttons.size() == 1)
            buttons.front()->click();
        else
            box->reject();
    });
    look.start();
    // With no presenter set, the error display opens the real box.
    PresentError(u"Koerper", FromQString(message));
    return seen;
}

// The height that `text` needs in lines `width` wide, broken at blanks and
// inside over-long runs; and the widest of those lines.
QSizeF Needed(const QString& text, const QFont& font, int width)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    qreal height = 0, widest = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        height += line.height();
        widest = std::max(widest, line.naturalTextWidth());
    }
    layout.endLayout();
    return {widest, height};
}

} // namespace

class ErrorBoxTest : public QObject {
    Q_OBJECT

  private slots:
    void messages_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("whole");
        QTest::addColumn<bool>("wide"); // long enough to need the widest box

        QTest::newRow("10 characters")
            << QStringLiteral("Gleitkommaüberlauf.").left(10) << true << false;
        QTest::newRow("200 characters, words") << NotANumber(Words(200 - 36)) << true << true;
        QTest::newRow("600 digits") << NotANumber(QString(600, u'7')) << true << true;
        QTest::newRow("5,000 characters, words and runs")
            << NotANumber(Filled(Words(2000) + QString(1000, u'1') + u' ' + Words(1000), 5000 - 36))
            << true << true;
        QTest::newRow("1 MiB digits") << NotANumber(QString(1 << 20, u'9')) << false << true;
    }

    void messages()
    {
        QFETCH(QString, message);
        QFETCH(bool, whole);
        QFETCH(bool, wide);
        const Seen seen = ShowAndLook(message);
        QVERIFY(seen.found);
        QCOMPARE(seen.title, QStringLiteral("Koerper"));

        // Exactly one button, OK.
        QCOMPARE(seen.buttons, QStringList{QStringLiteral("OK")});
        // Ctrl+C copies the whole message, also where the box shows less.
        QVERIFY2(seen.copied == message, qPrintable(seen.copied.left(80)));

        if (whole) {
            QCOMPARE(seen.shown, message);
        } else {
            QVERIFY(seen.shown.size() < message.size());
            QVERIFY(seen.shown.contains(QStringLiteral(" … ")));
            const qsizetype ends = seen.shown.indexOf(u'…');
            QVERIFY(ends > 100);
            QVERIFY(message.startsWith(seen.shown.left(ends - 1)));
            QVERIFY(message.endsWith(seen.shown.mid(ends + 2)));
        }

        // At most two thirds of the screen wide, and on the screen.
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        QVERIFY2(seen.frame.width() <= screen.width() * 2 / 3,
                 qPrintable(QString::number(seen.frame.width())));
        QVERIFY(screen.contains(seen.frame));
        if (wide)
            QVERIFY(seen.frame.width() > screen.width() / 2);
        else
            QVERIFY(seen.frame.width() < screen.width() / 2);

        // Nothing is cut off: in the text's own width its lines are no wider
        // than that and take no more height than it has.
        QVERIFY(!seen.text.isEmpty());
        QVERIFY(QRect(QPoint(0, 0), seen.frame.size()).contains(seen.text));
        const QSizeF needed = Needed(seen.shown, seen.font, seen.text.width());
        QVERIFY(needed.width() <= seen.text.width());
        QVERIFY2(
            std::ceil(needed.height()) <= seen.text.height(),
            qPrintable(QStringLiteral("%1 > %2").arg(needed.height()).arg(seen.text.height())));
    }

    // The seam that the other tests answer the box through still takes it.
    void thePresenterSeamReplacesTheBox()
    {
        std::u16string caption, text;
        SetErrorPresenter([&](const std::u16string& c, const std::u16string& t) {
            caption = c;
            text = t;
        });
        PresentError(u"Koerper", u"Gleitkommaüberlauf.");
        SetErrorPresenter({});
        QCOMPARE(ToQString(caption), QStringLiteral("Koerper"));
        QCOMPARE(ToQString(text), QStringLiteral("Gleitkommaüberlauf."));
        // Cleared, the seam gives the real box again.
        const Seen seen = ShowAndLook(QStringLiteral("Zu wenig Arbeitsspeicher."));
        QVERIFY(seen.found);
    }
};

int main(int argc, char** argv)
{
    UseOffscreenScreen(kScreenWidth, kScreenHeight, 96);
    TApplication application(argc, argv);
    ErrorBoxTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_errorbox.moc"
