// The toolkit's own texts are German whatever the user's locale: the menu
// that a right click into an edit field opens, and the error box's button.
//
// Usage: toolkit_texts_test LANGUAGE [Qt Test options]; LANGUAGE is the
// language of the locale the test is run under ("de", "en").
#include "Application.h"
#include "ErrorDisplay.h"
#include "QtAccess.h"
#include "ShownForm1.h"
#include "Unit1.h"

#include <QAbstractButton>
#include <QContextMenuEvent>
#include <QDialog>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <functional>
#include <optional>

namespace {

QString language;

// Runs `open`, which opens a popup or a modal window; `look` sees that
// window, which is closed afterwards.
void WhileOpen(const std::function<void()>& open, const std::function<void(QWidget*)>& look)
{
    QTimer poll;
    bool done = false;
    int tries = 0;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* shown = QApplication::activePopupWidget();
        if (!shown)
            shown = QApplication::activeModalWidget();
        if (!shown || !shown->isVisible()) {
            if (++tries > 500)
                qFatal("nothing opened");
            return;
        }
        poll.stop();
        look(shown);
        shown->close();
        done = true;
    });
    poll.start(10);
    // A modal window returns only once closed; a popup returns at once.
    open();
    QVERIFY(QTest::qWaitFor([&] { return done; }));
}

} // namespace

class ToolkitTextsTest : public QObject {
    Q_OBJECT

    std::optional<ShownForm1> shown;
    TForm1* form = nullptr;

  private slots:
    void initTestCase()
    {
        // The run's locale is what it claims to be, so German texts below
        // come from the translation and not from the locale.
        QCOMPARE(QLocale::system().name().left(2), language);
        shown.emplace();
        form = shown->Form();
        QVERIFY(shown->Active());
    }

    void cleanupTestCase()
    {
        shown.reset();
        form = nullptr;
    }

    void theContextMenuOfAFieldIsGerman()
    {
        QLineEdit* field = EditOf(form->Eingabe1);
        QStringList texts, shortcuts;
        WhileOpen(
            [&] {
                const QPoint at(10, 10);
                QContextMenuEvent click(QContextMenuEvent::Mouse, at, field->mapToGlobal(at));
                QApplication::sendEvent(field, &click);
            },
            [&](QWidget* shown) {
                auto* menu = qobject_cast<QMenu*>(shown);
                QVERIFY(menu);
                for (const QAction* action : menu->actions()) {
                    if (action->isSeparator())
                        continue;
                    const QStringList parts = action->text().split(u'\t');
                    texts << parts.front();
                    if (parts.size() > 1)
                        shortcuts << parts.back();
                }
            });
        QCOMPARE(texts, (QStringList{"&Rückgängig", "Wieder&herstellen", "&Ausschneiden",
                                     "&Kopieren", "Einf&ügen", "Löschen", "Alles auswählen"}));
        QVERIFY(!shortcuts.isEmpty());
        for (const QString& shortcut : shortcuts)
            QVERIFY2(shortcut.startsWith(QStringLiteral("Strg+")), qPrintable(shortcut));
    }

    void theErrorBoxHasOnlyOK()
    {
        QStringList buttons;
        WhileOpen([] { PresentError(u"Koerper", std::u16string(600, u'7')); },
                  [&](QWidget* shown) {
                      for (const QAbstractButton* button : shown->findChildren<QAbstractButton*>())
                          buttons << button->text();
                  });
        QCOMPARE(buttons, QStringList{QStringLiteral("OK")});
    }
};

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: toolkit_texts_test LANGUAGE [Qt Test options]\n");
        return 2;
    }
    language = QString::fromLatin1(argv[1]);
    argv[1] = argv[0];
    --argc;
    ++argv;
    TApplication application(argc, argv);
    ToolkitTextsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_toolkit_texts.moc"
