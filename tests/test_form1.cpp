// The main window driven through real widgets: layout, focus, keys and the
// four commands with their effect on texts, stored values and errors.
#include "Application.h"
#include "ErrorDisplay.h"
#include "FloatingPoint.h"
#include "Formeln.h"
#include "QtAccess.h"
#include "QtText.h"
#include "ShownForm1.h"
#include "Unit1.h"
#include "Zahlen.h"

#include <QAccessible>
#include <QClipboard>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWindow>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

// One report that the program handed to the presenter set in initTestCase. The texts are already
// QString, so tests can compare them directly with QCOMPARE.
struct Shown {
    QString caption, text;
};

// What reaches the toolkit's accessibility bridge while one lives, by
// object and kind; the handlers before still get every event.
class Told {
  public:
    // The order matters: the list is emptied first, so counts start at zero for this object, and
    // the handler found in place is kept so that Record can pass events on. Only one Told may live
    // at a time, since a second would store Record itself in next_ and Record would then call
    // itself without end.
    Told()
    {
        events_.clear();
        next_ = QAccessible::installUpdateHandler(&Record);
    }
    // Gives the place back to the handler that was there before. The tests therefore hold a Told
    // in a block of its own, and recording stops at the closing brace.
    ~Told() { QAccessible::installUpdateHandler(next_); }
    Told(const Told&) = delete;
    Told& operator=(const Told&) = delete;

    // Compares the object by address and the kind exactly. The result is an int because QCOMPARE
    // wants the same type on both sides and the tests compare with plain literals.
    static int Count(QObject* object, QAccessible::Event type)
    {
        return static_cast<int>(std::count(events_.begin(), events_.end(), Event{object, type}));
    }
    // Name and description changes told of any object but these.
    static int Others(std::initializer_list<QObject*> these)
    {
        // Events of other kinds, such as focus or value changes, are left out even for foreign
        // objects. With {field, label} given, a name change of a third widget counts and one of
        // the field does not.
        return static_cast<int>(std::count_if(events_.begin(), events_.end(), [&](const Event& e) {
            return (e.second == QAccessible::NameChanged ||
                    e.second == QAccessible::DescriptionChanged) &&
                   std::find(these.begin(), these.end(), e.first) == these.end();
        }));
    }

  private:
    using Event = std::pair<QObject*, QAccessible::Event>;
    // The toolkit takes a plain function pointer without user data, so this is static and writes
    // to static members. The event is noted before it is passed on, while its object and kind can
    // still be read for certain.
    static void Record(QAccessibleEvent* event)
    {
        events_.emplace_back(event->object(), event->type());
        // With no earlier handler there is nothing to pass on, and Record simply stays installed.
        if (next_) {
            next_(event);
            // The program's handler puts itself back after each event.
            QAccessible::installUpdateHandler(&Record);
        }
    }
    static inline std::vector<Event> events_;
    // Written by the constructor and read by Record and the destructor. Null means that no handler
    // was installed before.
    static inline QAccessible::UpdateHandler next_ = nullptr;
};

} // namespace

// Drives one fresh window per test. Qt Test calls initTestCase once, then for each test, and each
// row of its _data function, init, the test and cleanup. The tests set texts through the form's
// own controls, act through the widgets behind them, and compare what the form, the widgets, the
// stored values and the collected errors show afterwards. The stored values and DecimalSeparator
// live outside the form, so a test must not count on what an earlier one left there.
class Form1Test : public QObject {
    Q_OBJECT

    std::optional<ShownForm1> shown;
    // Points into the object held by shown, which owns the form. It is valid from init to cleanup
    // and must not be deleted here.
    TForm1* form = nullptr;
    // Reports since the last init, oldest first. Several tests check the size to prove that
    // exactly one report came, so nothing clears it in the middle of a test.
    std::vector<Shown> errors;

    QWidget* window() const { return WindowOf(form); }
    // Asks the form's side rather than Qt, so the answer is a control that can be compared with
    // the form's members, such as form->Eingabe1.
    const TControl* focus() const { return form->Peer().FocusedControl(); }
    // Sends press and release to the widget that has the focus, as a keyboard would, so a field
    // gets the chance to keep a letter for itself before it counts as an accelerator. With no
    // focus widget the window gets the key.
    void key(int k, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        QWidget* target = QApplication::focusWidget();
        QTest::keyClick(target ? target : window(), static_cast<Qt::Key>(k), m);
    }
    static QString Q(std::u16string_view text) { return ToQString(text); }
    static std::u16string U(const QString& text) { return FromQString(text); }
    // Mostly serves as the message of QVERIFY2, which is evaluated when there may be no report at
    // all, hence the empty text instead of a call of back() on an empty vector.
    QString lastError() const { return errors.empty() ? QString() : errors.back().text; }

  private slots:
    void initTestCase()
    {
        // Reports land in errors instead of a box that would wait for someone to close it. The
        // lambda holds this, which works because the test object in main outlives the whole run.
        SetErrorPresenter([this](const std::u16string& caption, const std::u16string& text) {
            errors.push_back({Q(caption), Q(text)});
        });
    }

    void init()
    {
        errors.clear();
        // Set again for each test because the separator is shared by the whole program and
        // separatorOfTheLocaleInForce changes it to a point. Without this line, the tests after it
        // would see "785.4" where they expect "785,4".
        DecimalSeparator = u',';
        shown.emplace();
        form = shown->Form();
        // Focus and key tests need an active window. When this check fails, Qt Test does not run
        // the test itself, so the cause is reported here and not as a puzzling focus error later.
        QVERIFY(shown->Active());
    }

    void cleanup()
    {
        // Destroys the window before the next init builds another, so two main windows never exist
        // side by side. The raw pointer is cleared with it because it would otherwise dangle.
        shown.reset();
        form = nullptr;
    }

    // --- the window as built from its description ------------------------

    void windowProperties()
    {
        QCOMPARE(window()->windowTitle(), QStringLiteral("Form1"));
        QCOMPARE(window()->frameGeometry().topLeft(), QPoint(444, 225));
        QCOMPARE(window()->frameGeometry().size(), QSize(964, 656));
        // The pixel size is what was asked of the font and the height is what the font found
        // gives. Checking both notices a substitute font of the right size but other metrics.
        QCOMPARE(QFontMetrics(window()->font()).height(), 13);
        QCOMPARE(window()->font().pixelSize(), 11);
    }

    // Supplies the rows for controls(). The columns are fetched there by name and type, while the
    // row lambda fills them by position, so its order of "<<" must match the order of the
    // addColumn calls.
    void controls_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<int>("pixelSize");
        QTest::addColumn<QString>("text");

        auto row = [](const char* name, QRect g, int px, const QString& text) {
            QTest::newRow(name) << QString::fromLatin1(name) << g << px << text;
        };
        // Captions stand here as stored, with the "&" before the accelerator letter. The
        // accessible names in namesFollowTheLabels are the same texts without it. The plain
        // literals become QString from UTF-8, so this source has to stay in that encoding.
        row("Panel1", {200, 48, 633, 81}, 24, "Berechnung von Oberflächen und Volumen von Körpern");
        row("BitBtnPyramide", {376, 328, 113, 41}, 13, "&Würfel");
        row("BitBtnZylinder", {104, 328, 113, 41}, 13, "&Zylinder");
        row("BitBtnKegel", {240, 328, 113, 41}, 13, "&Kegel");
        row("Eingabe1", {208, 208, 153, 28}, 16, "Durchmesser/Länge");
        row("Eingabe3", {208, 264, 121, 28}, 16, "");
        row("Eingabe2", {584, 208, 121, 28}, 16, "Breite");
        row("AusgabeFlaeche", {232, 424, 121, 28}, 16, "");
        row("AusgabeVolumen", {552, 424, 121, 28}, 16, "");
        row("BitBtnRechne", {624, 512, 169, 33}, 16, "&Schließen");
        row("PanelEingabe", {104, 160, 569, 33}, 13, "Bitte Werte eingeben!");
        row("BitBtnNeu", {696, 328, 113, 41}, 11, "&Wiederholen");
    }

    void controls()
    {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        QFETCH(int, pixelSize);
        QFETCH(QString, text);
        // The pointer from constData() belongs to a temporary byte array that lives until the end
        // of this statement. It is good for the call, but must not be kept in a variable.
        TControl* neutral = form->FindControl(name.toLatin1().constData());
        QWidget* control = WidgetOf(neutral);
        QVERIFY(control);
        QCOMPARE(control->geometry(), geometry);
        QCOMPARE(control->font().pixelSize(), pixelSize);
        // The three kinds of control keep their text under different members, so the row's text is
        // compared by whichever cast succeeds. A control of a fourth kind added to the table would
        // need a branch here, or its text would go unchecked.
        if (auto* edit = dynamic_cast<TEdit*>(neutral))
            QCOMPARE(Q(edit->Text()), text);
        else if (auto* panel = dynamic_cast<TPanel*>(neutral))
            QCOMPARE(Q(panel->Caption()), text);
        else if (auto* button = dynamic_cast<TBitBtn*>(neutral))
            QCOMPARE(Q(button->Caption()), text);
        QVERIFY(control->isVisible());
        QVERIFY(control->isEnabled());
    }

    void labelsTakeTheSizeOfTheirCaption_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QPoint>("position");
        QTest::addColumn<QString>("caption");
        auto row = [](const char* name, QPoint p, const QString& caption) {
            QTest::newRow(name) << QString::fromLatin1(name) << p << caption;
        };
        row("Label1", {96, 212}, "");
        row("Label2", {456, 212}, "");
        row("Label3", {104, 268}, "Höhe");
        row("Label4", {112, 428}, "Oberfläche");
        row("Label5", {432, 428}, "Volumen");
        row("Label6", {368, 212}, "mm");
        row("Label7", {720, 212}, "mm");
        row("Label8", {344, 268}, "mm");
    }

    void labelsTakeTheSizeOfTheirCaption()
    {
        QFETCH(QString, name);
        QFETCH(QPoint, position);
        QFETCH(QString, caption);
        auto* neutral = form->Control<TLabel>(name.toLatin1().constData());
        QVERIFY(neutral);
        QCOMPARE(Q(neutral->Caption()), caption);
        QWidget* label = WidgetOf(neutral);
        QCOMPARE(label->pos(), position);
        QCOMPARE(label->font().pixelSize(), 16);
        const QFontMetrics metrics(label->font());
        // A label without a caption is still as wide as one blank, so the expected width is
        // measured from " " in that case. Label1 and Label2 start out this way.
        const QString measured = caption.isEmpty() ? QStringLiteral(" ") : caption;
        QCOMPARE(label->size(), QSize(metrics.horizontalAdvance(measured), metrics.height()));
    }

    // The cylinder command fails here, as the first field still holds its name, but it has set
    // Label1 to "Durchmesser" by then. The label may grow only to the right: it starts at x = 96
    // and must end before Eingabe1 at x = 208. The reset empties the caption, and the width must
    // return to that of one blank.
    void labelGrowsToTheRightAndShrinksBack()
    {
        const QPoint origin = WidgetOf(form->Label1)->pos();
        const int empty = WidgetOf(form->Label1)->width();
        ButtonOf(form->BitBtnZylinder)->click();
        QCOMPARE(WidgetOf(form->Label1)->pos(), origin);
        QVERIFY(WidgetOf(form->Label1)->width() > empty);
        QVERIFY(WidgetOf(form->Label1)->geometry().right() < WidgetOf(form->Eingabe1)->x());
        ButtonOf(form->BitBtnNeu)->click();
        QCOMPARE(WidgetOf(form->Label1)->width(), empty);
    }

    // One direction is made too small at a time: 800 is narrower than the 964 of the described
    // window, 500 is lower than its 656. The bars change when the layout has been worked through
    // by the event loop, so QTRY_VERIFY waits instead of looking once.
    void scrollBarsAppearOnlyWhenTheClientAreaIsTooSmall()
    {
        auto* area = window()->findChild<QScrollArea*>();
        QVERIFY(area);
        QVERIFY(!area->horizontalScrollBar()->isVisible());
        QVERIFY(!area->verticalScrollBar()->isVisible());
        window()->resize(800, 656);
        QTRY_VERIFY(area->horizontalScrollBar()->isVisible());
        window()->resize(964, 500);
        QTRY_VERIFY(area->verticalScrollBar()->isVisible());
        // Growing the window moves no control.
        window()->resize(1400, 1000);
        QTRY_VERIFY(!area->verticalScrollBar()->isVisible());
        // The same position as in the controls table, now measured from the window's corner, so a
        // layout that centred or stretched the content would show.
        QCOMPARE(WidgetOf(form->BitBtnNeu)->mapTo(window(), QPoint(0, 0)), QPoint(696, 328));
    }

    // --- focus and keys ---------------------------------------------------

    void initialFocusIsOnTheCubeButton() { QCOMPARE(focus(), form->BitBtnPyramide); }

    void tabVisitsTheTabStopsInOrderAndWraps()
    {
        // Starts with the control after BitBtnPyramide, which has the focus at first, and ends
        // with that button. Ten Tabs therefore visit each stop once and prove the wrap. The two
        // panels are absent because Tab passes over them.
        const std::vector<const TControl*> order = {
            form->BitBtnZylinder, form->BitBtnKegel,    form->Eingabe1,       form->Eingabe3,
            form->Eingabe2,       form->AusgabeFlaeche, form->AusgabeVolumen, form->BitBtnRechne,
            form->BitBtnNeu,      form->BitBtnPyramide};
        for (const TControl* expected : order) {
            key(Qt::Key_Tab);
            QCOMPARE(focus(), expected);
        }
        // The forward loop ended on the last entry, so going back starts at the one before it,
        // BitBtnNeu, and ends at BitBtnZylinder. One more step after the loop has to wrap to
        // BitBtnPyramide.
        for (auto it = order.rbegin() + 1; it != order.rend(); ++it) {
            // Qt reports Shift+Tab as a key of its own, Key_Backtab, with Shift still set, so both
            // are sent.
            key(Qt::Key_Backtab, Qt::ShiftModifier);
            QCOMPARE(focus(), *it);
        }
        key(Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(focus(), form->BitBtnPyramide);
    }

    void ctrlTabDoesNothing()
    {
        key(Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(focus(), form->BitBtnPyramide);
    }

    // Right and down go one control forward, left and up one back, in the order of the rows in
    // controls_data. Unlike Tab, the arrows also stop at panels: from BitBtnRechne to
    // PanelEingabe, and from BitBtnNeu, the last control, round to Panel1.
    void arrowKeysReachThePanels_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<int>("arrow");
        QTest::addColumn<QString>("to");
        QTest::newRow("right from close") << "BitBtnRechne" << int(Qt::Key_Right) << "PanelEingabe";
        QTest::newRow("down from reset") << "BitBtnNeu" << int(Qt::Key_Down) << "Panel1";
        QTest::newRow("left from cube") << "BitBtnPyramide" << int(Qt::Key_Left) << "Panel1";
        QTest::newRow("up from cylinder")
            << "BitBtnZylinder" << int(Qt::Key_Up) << "BitBtnPyramide";
        QTest::newRow("right from cone") << "BitBtnKegel" << int(Qt::Key_Right) << "Eingabe1";
        QTest::newRow("right from a panel") << "PanelEingabe" << int(Qt::Key_Right) << "BitBtnNeu";
    }

    void arrowKeysReachThePanels()
    {
        QFETCH(QString, from);
        QFETCH(int, arrow);
        QFETCH(QString, to);
        WidgetOf(form->FindControl(from.toLatin1().constData()))->setFocus();
        key(arrow);
        QCOMPARE(focus(), form->FindControl(to.toLatin1().constData()));
    }

    // A panel is no tab stop but can hold the focus, and Tab must then continue from its place in
    // the order. PanelEingabe lies before BitBtnNeu and Panel1 before BitBtnPyramide. A search
    // that started from the beginning would give the wrong answer for the first of them.
    void tabFromAPanelGoesToTheNextTabStop()
    {
        WidgetOf(form->PanelEingabe)->setFocus();
        QCOMPARE(focus(), form->PanelEingabe);
        key(Qt::Key_Tab);
        QCOMPARE(focus(), form->BitBtnNeu);
        WidgetOf(form->Panel1)->setFocus();
        key(Qt::Key_Tab);
        QCOMPARE(focus(), form->BitBtnPyramide);
    }

    void arrowKeysInAFieldMoveTheCaret()
    {
        EditOf(form->Eingabe1)->setFocus();
        // Position 3 lies inside the text, so the arrow has room to move the caret to 4 and the
        // check does not depend on what happens at the end of a text.
        EditOf(form->Eingabe1)->setCursorPosition(3);
        key(Qt::Key_Right);
        QCOMPARE(focus(), form->Eingabe1);
        QCOMPARE(EditOf(form->Eingabe1)->cursorPosition(), 4);
    }

    void enteringAFieldByKeyboardOrCommandSelectsAll()
    {
        WidgetOf(form->BitBtnKegel)->setFocus();
        key(Qt::Key_Tab);
        QCOMPARE(focus(), form->Eingabe1);
        QCOMPARE(EditOf(form->Eingabe1)->selectedText(), QStringLiteral("Durchmesser/Länge"));
        // The reset moves the focus to the field by command.
        WidgetOf(form->BitBtnNeu)->setFocus();
        // Moving the focus away has dropped the selection. Without this check the selection found
        // after the reset could be the old one from the Tab.
        QVERIFY(!EditOf(form->Eingabe1)->hasSelectedText());
        ButtonOf(form->BitBtnNeu)->click();
        QCOMPARE(focus(), form->Eingabe1);
        QCOMPARE(EditOf(form->Eingabe1)->selectedText(), QStringLiteral("Durchmesser/Länge"));
    }

    void clickingIntoAFieldSelectsNothing()
    {
        // The field is 28 pixels high, so y = 14 hits its middle. The caret goes where the mouse
        // points, and selecting everything here, as Tab does, would undo that.
        QTest::mouseClick(WidgetOf(form->Eingabe1), Qt::LeftButton, {}, QPoint(10, 14));
        QCOMPARE(focus(), form->Eingabe1);
        QVERIFY(!EditOf(form->Eingabe1)->hasSelectedText());
    }

    // Which command a key runs shows in the prompt line.
    void keysPressButtons_data()
    {
        QTest::addColumn<QString>("focusOn");
        QTest::addColumn<int>("keyCode");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("prompt");

        // Each row starts from this prompt, so finding it again means that no command ran. The
        // commands fail on the words in the fields but set their prompt first, which makes it a
        // reliable trace. The reset would show "Werte eingeben" and so cannot be mistaken for the
        // cube.
        const QString start = "Bitte Werte eingeben!";
        const QString cube = "Werte zur Berechnung eines Würfels!";
        const QString cylinder = "Werte zur Berechnung eines Zylinders!";
        const QString cone = "Werte zur Berechnung eines Kegels!";
        // The column is declared as int, so the flags are kept as int here and turned back into
        // Qt::KeyboardModifiers in keysPressButtons.
        const int none = Qt::NoModifier;
        const int alt = Qt::AltModifier;
        auto row = [](const char* tag, const char* f, int k, int m, const QString& p) {
            QTest::newRow(tag) << QString::fromLatin1(f) << k << m << p;
        };
        row("Enter on cube", "BitBtnPyramide", Qt::Key_Return, none, cube);
        row("keypad Enter on cone", "BitBtnKegel", Qt::Key_Enter, int(Qt::KeypadModifier), cone);
        row("Space on cylinder", "BitBtnZylinder", Qt::Key_Space, none, cylinder);
        row("Shift+Enter on a button", "BitBtnPyramide", Qt::Key_Return, int(Qt::ShiftModifier),
            start);
        row("Ctrl+Enter on a button", "BitBtnPyramide", Qt::Key_Return, int(Qt::ControlModifier),
            start);
        row("Alt+Enter on a button", "BitBtnPyramide", Qt::Key_Return, alt, start);
        row("Enter in a field", "Eingabe3", Qt::Key_Return, none, start);
        row("Escape on a button", "BitBtnPyramide", Qt::Key_Escape, none, start);
        // From here on the rows are about letters. A plain letter acts as an accelerator while a
        // button or a panel has the focus, with or without Shift. In a field it needs Alt, because
        // the field takes the plain letter as text. Ctrl never triggers one in these rows.
        row("plain W on a button", "BitBtnZylinder", Qt::Key_W, none, cube);
        row("plain Z on a button", "BitBtnPyramide", Qt::Key_Z, none, cylinder);
        row("plain K on a panel", "PanelEingabe", Qt::Key_K, none, cone);
        row("Shift+K on a button", "BitBtnPyramide", Qt::Key_K, int(Qt::ShiftModifier), cone);
        // Both "&Würfel" and "&Wiederholen" claim W. The cube button comes first in the order and
        // wins, even while the reset button itself has the focus.
        row("plain W on the reset button", "BitBtnNeu", Qt::Key_W, none, cube);
        row("Alt+W in a field", "Eingabe2", Qt::Key_W, alt, cube);
        row("Alt+Z in a field", "Eingabe3", Qt::Key_Z, alt, cylinder);
        row("Alt+K on the reset button", "BitBtnNeu", Qt::Key_K, alt, cone);
        row("plain Z in a field", "Eingabe2", Qt::Key_Z, none, start);
        row("Ctrl+Z on a button", "BitBtnPyramide", Qt::Key_Z, int(Qt::ControlModifier), start);
        row("Alt+Q anywhere", "BitBtnPyramide", Qt::Key_Q, alt, start);
    }

    void keysPressButtons()
    {
        QFETCH(QString, focusOn);
        QFETCH(int, keyCode);
        QFETCH(int, modifiers);
        QFETCH(QString, prompt);
        QWidget* target = WidgetOf(form->FindControl(focusOn.toLatin1().constData()));
        target->setFocus();
        key(keyCode, Qt::KeyboardModifiers(modifiers));
        QCOMPARE(Q(form->PanelEingabe->Caption()), prompt);
    }

    // Tells apart two reasons for a change of focus. The key alone moves nothing, which shows only
    // when the command fails: with "2" the focus ends in the first field, with "abc" it stays in
    // Eingabe3.
    void anAcceleratorLeavesTheFocusWhereItWas()
    {
        EditOf(form->Eingabe3)->setFocus();
        form->Eingabe1->SetText(U("2"));
        key(Qt::Key_W, Qt::AltModifier);
        // The cube command itself moves the focus to the first field.
        QCOMPARE(Q(form->AusgabeVolumen->Text()), QStringLiteral("8,0"));
        QCOMPARE(focus(), form->Eingabe1);
        form->Eingabe1->SetText(U("abc"));
        EditOf(form->Eingabe3)->setFocus();
        key(Qt::Key_W, Qt::AltModifier);
        // errors.size() is a std::size_t, and QCOMPARE does not accept a plain int beside it,
        // hence the typed 1.
        QCOMPARE(errors.size(), std::size_t{1});
        QCOMPARE(focus(), form->Eingabe3);
    }

    void typedLettersGoIntoTheFocusedField()
    {
        EditOf(form->Eingabe3)->setFocus();
        // The three letters are accelerators of the three solids. Arriving in the field and
        // leaving the prompt unchanged shows that the field gets them first.
        QTest::keyClicks(WidgetOf(form->Eingabe3), "zwk");
        QCOMPARE(Q(form->Eingabe3->Text()), QStringLiteral("zwk"));
        QCOMPARE(Q(form->PanelEingabe->Caption()), QStringLiteral("Bitte Werte eingeben!"));
    }

    void closingEndsTheProgram_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Alt+F4") << "altf4";
        QTest::newRow("Alt+S") << "alts";
        QTest::newRow("plain S on a button") << "s";
        QTest::newRow("close button") << "click";
    }

    void closingEndsTheProgram()
    {
        QFETCH(QString, how);
        if (how == "altf4")
            key(Qt::Key_F4, Qt::AltModifier);
        else if (how == "alts")
            key(Qt::Key_S, Qt::AltModifier);
        else if (how == "s")
            key(Qt::Key_S);
        else
            QTest::mouseClick(WidgetOf(form->BitBtnRechne), Qt::LeftButton);
        // Closing the only window is what ends the loop.
        QVERIFY(!window()->isVisible());
        // The list of top-level windows can include hidden ones, so the test asks that none is
        // visible rather than that the list is empty.
        const QWindowList windows = QGuiApplication::topLevelWindows();
        QVERIFY(std::none_of(windows.begin(), windows.end(),
                             [](const QWindow* w) { return w->isVisible(); }));
        QVERIFY(errors.empty());
    }

    // --- the commands -----------------------------------------------------

    void commandsAtStartReportTheFirstField()
    {
        // A real mouse click, unlike click() on the button, also moves the focus to the button.
        // The last check needs this to show that the failed command did not move it on to the
        // first field.
        QTest::mouseClick(WidgetOf(form->BitBtnZylinder), Qt::LeftButton);
        QCOMPARE(errors.size(), std::size_t{1});
        QCOMPARE(errors[0].caption, Q(Application->Title()));
        QCOMPARE(errors[0].text,
                 QStringLiteral("'Durchmesser/Länge' ist kein gültiger Gleitkommawert."));
        QCOMPARE(Q(form->PanelEingabe->Caption()),
                 QStringLiteral("Werte zur Berechnung eines Zylinders!"));
        // Labels, prompt and the "0" in the unused second field are set before the number is read,
        // so they change although the command fails. The outputs are written last and stay empty.
        QCOMPARE(Q(form->Label1->Caption()), QStringLiteral("Durchmesser"));
        QCOMPARE(Q(form->Label2->Caption()), QStringLiteral("nicht benötigt"));
        QCOMPARE(Q(form->Eingabe2->Text()), QStringLiteral("0"));
        QCOMPARE(Q(form->AusgabeFlaeche->Text()), QString());
        QCOMPARE(Q(form->AusgabeVolumen->Text()), QString());
        // The mouse put the focus on the button; the failed command left it.
        QCOMPARE(focus(), form->BitBtnZylinder);
    }

    void results_data()
    {
        QTest::addColumn<QString>("solid");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("height");
        QTest::addColumn<QString>("surface");
        QTest::addColumn<QString>("volume");
        auto row = [](const char* tag, const char* s, const char* a, const char* h, const char* o,
                      const char* v) {
            QTest::newRow(tag) << QString(s) << QString(a) << QString(h) << QString::fromUtf8(o)
                               << QString::fromUtf8(v);
        };
        // Diameter 10 gives radius 5. Two ends of 25π and a side of 100π make 150π, or 471.24, and
        // the volume is 250π, or 785.40. One decimal is shown.
        row("cylinder 10/10", "Z", "10", "10", "471,2", "785,4");
        // Radius 5 and height 10 give a slant height of √125, about 11.18. The surface is 5π times
        // 16.18, or 254.16, and the volume a third of the cylinder's, 261.80.
        row("cone 10/10", "K", "10", "10", "254,2", "261,8");
        row("cube 2", "W", "2", "", "24,0", "8,0");
        row("cube ignores an empty height", "W", "2", "", "24,0", "8,0");
        row("zero cylinder", "Z", "0", "0", "0,0", "0,0");
        // A separator on its own reads as zero and is not rejected.
        row("zero cone", "K", ",", "0", "0,0", "0,0");
        row("zero cube", "W", "0", "xyz", "0,0", "0,0");
        row("negative cube", "W", "-2", "", "24,0", "-8,0");
        // Negative lengths are calculated like any others. The ends stay positive because the
        // radius is squared, 50π, while the side becomes -100π, so the surface is -50π, or -157.1.
        // The volume depends on the square alone and stays 785.4.
        row("negative cylinder", "Z", "-10", "10", "-157,1", "785,4");
        // The volume is -0.027, which rounds to zero at one decimal. The expected text is "0,0"
        // and not "-0,0". The surface is 0.54.
        row("tiny negative volume shows no sign", "W", "-0,3", "", "0,5", "0,0");
        // The volume 10648000000 has eleven digits before the separator and turns to exponent
        // form, while the ten digits of 8000000000 in the next row are still written out.
        row("cube 2200", "W", "2200", "", "29040000,0", "1,0648E10");
        row("cube 2000", "W", "2000", "", "24000000,0", "8000000000,0");
        // The exact volume is 1881365963.625. The text keeps ten significant digits, so the
        // fraction is rounded into the last whole digit and the decimal shown is 0.
        row("cube 1234,5", "W", "1234,5", "", "9143941,5", "1881365964,0");
        row("blanks around a number", "W", " 10 ", "", "600,0", "1000,0");
        // An "E" with no digits after it counts as exponent zero, so the side is 1.
        row("exponent without digits", "W", "1E", "", "6,0", "1,0");
    }

    void results()
    {
        QFETCH(QString, solid);
        QFETCH(QString, first);
        QFETCH(QString, height);
        QFETCH(QString, surface);
        QFETCH(QString, volume);
        form->Eingabe1->SetText(U(first));
        form->Eingabe3->SetText(U(height));
        // A value that no command would write, so the "0" expected below can come only from the
        // command. It also shows that the second field takes no part in the calculation.
        form->Eingabe2->SetText(U("999"));
        // Qt's key codes for the letters A to Z equal their upper-case character codes, so the
        // letter of the row serves directly as the key.
        key(solid.front().unicode(), Qt::AltModifier);
        QVERIFY2(errors.empty(), qPrintable(lastError()));
        QCOMPARE(Q(form->AusgabeFlaeche->Text()), surface);
        QCOMPARE(Q(form->AusgabeVolumen->Text()), volume);
        // The input must stay as typed. In the row with blanks the field still holds " 10 ",
        // blanks included, and the selection covers them too.
        QCOMPARE(Q(form->Eingabe1->Text()), first);
        QCOMPARE(Q(form->Eingabe2->Text()), QStringLiteral("0"));
        QCOMPARE(focus(), form->Eingabe1);
        QCOMPARE(EditOf(form->Eingabe1)->selectedText(), first);
    }

    void stateAfterEachCommand()
    {
        form->Eingabe1->SetText(U("10"));
        form->Eingabe3->SetText(U("10"));
        ButtonOf(form->BitBtnKegel)->click();
        QCOMPARE(Q(form->PanelEingabe->Caption()),
                 QStringLiteral("Werte zur Berechnung eines Kegels!"));
        QCOMPARE(Q(form->Label1->Caption()), QStringLiteral("Durchmesser"));
        QCOMPARE(Q(form->Label2->Caption()), QStringLiteral("nicht benötigt"));
        QCOMPARE(Q(form->Label3->Caption()), QStringLiteral("Höhe"));
        QCOMPARE(Q(form->Eingabe3->Text()), QStringLiteral("10"));

        ButtonOf(form->BitBtnPyramide)->click();
        QCOMPARE(Q(form->Label1->Caption()), QStringLiteral("Länge"));
        QCOMPARE(Q(form->Label3->Caption()), QStringLiteral("nicht benötigt"));
        QCOMPARE(Q(form->Eingabe3->Text()), QStringLiteral("0"));

        // The cube left "0" as the height; the cylinder reads it.
        ButtonOf(form->BitBtnZylinder)->click();
        // The height "0" is valid input. What remains of the cylinder are its two ends, 50π or
        // 157.1, with no volume. Its command does not write Label3, so the cube's "nicht benötigt"
        // is still there.
        QVERIFY(errors.empty());
        QCOMPARE(Q(form->Label3->Caption()), QStringLiteral("nicht benötigt"));
        QCOMPARE(Q(form->AusgabeFlaeche->Text()), QStringLiteral("157,1"));
        QCOMPARE(Q(form->AusgabeVolumen->Text()), QStringLiteral("0,0"));
        QCOMPARE(Hoehe, 0.0);

        // The reset clears the screen but not the stored values. They are copied before and after
        // it and compared exactly, as no arithmetic may happen in between.
        const double stored[] = {Durchmesser, Hoehe, Laenge, Oberflaeche, Volumen};
        ButtonOf(form->BitBtnNeu)->click();
        QCOMPARE(Q(form->PanelEingabe->Caption()), QStringLiteral("Werte eingeben"));
        QCOMPARE(Q(form->Label1->Caption()), QString());
        QCOMPARE(Q(form->Label2->Caption()), QString());
        QCOMPARE(Q(form->Label3->Caption()), QStringLiteral("Höhe"));
        QCOMPARE(Q(form->Eingabe1->Text()), QStringLiteral("Durchmesser/Länge"));
        QCOMPARE(Q(form->Eingabe2->Text()), QStringLiteral("Breite"));
        QCOMPARE(Q(form->Eingabe3->Text()), QString());
        QCOMPARE(Q(form->AusgabeFlaeche->Text()), QString());
        QCOMPARE(Q(form->AusgabeVolumen->Text()), QString());
        QCOMPARE(focus(), form->Eingabe1);
        const double after[] = {Durchmesser, Hoehe, Laenge, Oberflaeche, Volumen};
        QVERIFY(std::equal(std::begin(stored), std::end(stored), std::begin(after)));
        QVERIFY(errors.empty());
    }

    void failures_data()
    {
        QTest::addColumn<QString>("solid");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("height");
        QTest::addColumn<QString>("message");
        // A letter stands here when its input was stored before the failure. Inputs are read and
        // stored one by one, so "D" alone means that the height failed, "DH" that both were read
        // and the calculation overflowed, and an empty text that the first input failed.
        QTest::addColumn<QString>("changedInputs"); // which stored inputs changed: D, H, L

        auto row = [](const char* tag, const char* s, const char* a, const char* h, const char* m,
                      const char* changed) {
            QTest::newRow(tag) << QString(s) << QString::fromUtf8(a) << QString::fromUtf8(h)
                               << QString::fromUtf8(m) << QString(changed);
        };
        row("empty height", "Z", "10", "", "'' ist kein gültiger Gleitkommawert.", "D");
        row("first bad field named only", "K", "abc", "xyz",
            "'abc' ist kein gültiger Gleitkommawert.", "");
        row("point under a German locale", "W", "2.5", "",
            "'2.5' ist kein gültiger Gleitkommawert.", "");
        row("blank inside", "W", "1 0", "", "'1 0' ist kein gültiger Gleitkommawert.", "");
        row("tab before digits", "W", "\t10", "", "'\t10' ist kein gültiger Gleitkommawert.", "");
        row("blank after sign", "Z", "- 10", "1", "'- 10' ist kein gültiger Gleitkommawert.", "");
        row("blank before exponent", "Z", "1 E3", "1", "'1 E3' ist kein gültiger Gleitkommawert.",
            "");
        row("exponent too long", "Z", "1E5000", "1", "'1E5000' ist kein gültiger Gleitkommawert.",
            "");
        // Two limits give two messages. 2E4932 is beyond the extended format, about 1.19E4932, and
        // is not accepted as a number at all. 1E400 fits that format but not a double, so the next
        // row expects an overflow.
        row("beyond extended", "K", "2E4932", "1", "'2E4932' ist kein gültiger Gleitkommawert.",
            "");
        row("diameter beyond double", "Z", "1E400", "abc", "Gleitkommaüberlauf.", "");
        row("height beyond double", "K", "1", "-1E309", "Gleitkommaüberlauf.", "D");
        // The surface, 6E206, still fits a double, whose limit is about 1.8E308. The volume,
        // 1E309, does not.
        row("cube volume", "W", "1E103", "", "Gleitkommaüberlauf.", "L");
        // The square is 3.6E307 and fits, but six times that is 2.16E308 and does not.
        row("cube surface", "W", "6E153", "", "Gleitkommaüberlauf.", "L");
        row("cylinder surface", "Z", "2E154", "1", "Gleitkommaüberlauf.", "DH");
        row("cylinder volume", "Z", "1E100", "1E120", "Gleitkommaüberlauf.", "DH");
        // The surface is about 1.57E308 and just fits, while the volume of about 2.6E308 is too
        // large, so this row fails on the volume alone.
        row("cone volume", "K", "10", "1E307", "Gleitkommaüberlauf.", "DH");
    }

    void failures()
    {
        QFETCH(QString, solid);
        QFETCH(QString, first);
        QFETCH(QString, height);
        QFETCH(QString, message);
        QFETCH(QString, changedInputs);

        // Earlier results of another solid stay on screen.
        form->Eingabe1->SetText(U("3"));
        // A cube of 3 puts 54,0 and 27,0 on screen. Both must still be there after the failure,
        // which shows that no output is written until the whole calculation has succeeded.
        ButtonOf(form->BitBtnPyramide)->click();
        QVERIFY(errors.empty());
        const double d0 = Durchmesser, h0 = Hoehe, l0 = Laenge, v0 = Volumen;
        // The cube set this caption to "nicht benötigt". Putting "Höhe" back makes it visible
        // below whether the failing command wrote the label: the cube does, the cylinder and the
        // cone do not.
        form->Label3->SetCaption(U("Höhe"));

        form->Eingabe1->SetText(U(first));
        form->Eingabe3->SetText(U(height));
        form->Eingabe2->SetText(U("Breite"));
        // A command that succeeds moves the focus to the first field. Starting on the reset button
        // makes that move visible, and a failure must not cause it.
        WidgetOf(form->BitBtnNeu)->setFocus();
        key(solid.front().unicode(), Qt::AltModifier);

        QCOMPARE(errors.size(), std::size_t{1});
        QCOMPARE(errors[0].text, message);
        QCOMPARE(Q(form->AusgabeFlaeche->Text()), QStringLiteral("54,0"));
        QCOMPARE(Q(form->AusgabeVolumen->Text()), QStringLiteral("27,0"));
        QCOMPARE(Q(form->Eingabe2->Text()), QStringLiteral("0"));
        QCOMPARE(Q(form->Eingabe1->Text()), first);
        QCOMPARE(focus(), form->BitBtnNeu);
        // Compares values, not assignments, so an input in the table has to differ from the value
        // stored before it or a letter in changedInputs could not be confirmed.
        QCOMPARE(Durchmesser != d0, changedInputs.contains('D'));
        QCOMPARE(Hoehe != h0, changedInputs.contains('H'));
        QCOMPARE(Laenge != l0, changedInputs.contains('L'));
        QCOMPARE(Volumen, v0);
        if (solid == "W")
            QCOMPARE(Q(form->Label3->Caption()), QStringLiteral("nicht benötigt"));
        else
            QCOMPARE(Q(form->Label3->Caption()), QStringLiteral("Höhe"));

        // The window goes on working.
        form->Eingabe1->SetText(U("10"));
        form->Eingabe3->SetText(U("10"));
        ButtonOf(form->BitBtnZylinder)->click();
        // The list is not cleared after the failure, so a size that is still 1 means that this
        // command added no report.
        QCOMPARE(errors.size(), std::size_t{1});
        QCOMPARE(Q(form->AusgabeFlaeche->Text()), QStringLiteral("471,2"));
        QCOMPARE(Q(form->AusgabeVolumen->Text()), QStringLiteral("785,4"));
    }

    void separatorOfTheLocaleInForce()
    {
        // Set after the window was built, so the test also shows that the separator is looked up
        // at each conversion and not remembered by the form. It governs both directions: the
        // result is written with a point and "2,5" is rejected.
        DecimalSeparator = u'.';
        form->Eingabe1->SetText(U("10"));
        form->Eingabe3->SetText(U("10"));
        ButtonOf(form->BitBtnZylinder)->click();
        QCOMPARE(Q(form->AusgabeVolumen->Text()), QStringLiteral("785.4"));
        form->Eingabe1->SetText(U("2,5"));
        ButtonOf(form->BitBtnPyramide)->click();
        QCOMPARE(lastError(), QStringLiteral("'2,5' ist kein gültiger Gleitkommawert."));
        form->Eingabe1->SetText(U("2.5"));
        ButtonOf(form->BitBtnPyramide)->click();
        QCOMPARE(Q(form->AusgabeFlaeche->Text()), QStringLiteral("37.5"));
    }

    void aLocaleChangeRereadsTheSeparator()
    {
        // The test runs under a German locale, whose separator is ",".
        DecimalSeparator = u'x';
        // Sent straight to the application object, as Qt does when the system's locale changes.
        // The "x" set before is no real separator, so it cannot be mistaken for a value that was
        // read again.
        QEvent change(QEvent::LocaleChange);
        QCoreApplication::sendEvent(qApp, &change);
        QCOMPARE(DecimalSeparator, u',');
    }

    void doubleClickIsTwoPresses()
    {
        int presses = 0;
        // Replaces the button's own command, so the presses are only counted and no calculation or
        // report gets in the way.
        form->BitBtnZylinder->OnClick = [&](TBitBtn*) { ++presses; };
        // What a window system delivers for a double click: press, release,
        // double-click press, release.
        const QPoint at(20, 20);
        QTest::mousePress(WidgetOf(form->BitBtnZylinder), Qt::LeftButton, {}, at);
        QTest::mouseRelease(WidgetOf(form->BitBtnZylinder), Qt::LeftButton, {}, at);
        // Built by hand to have exactly one double-click event between the two releases. It needs
        // the position both within the button and on the screen.
        QMouseEvent doubleClick(QEvent::MouseButtonDblClick, QPointF(at),
                                WidgetOf(form->BitBtnZylinder)->mapToGlobal(QPointF(at)),
                                Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(WidgetOf(form->BitBtnZylinder), &doubleClick);
        QTest::mouseRelease(WidgetOf(form->BitBtnZylinder), Qt::LeftButton, {}, at);
        QCOMPARE(presses, 2);
    }

    // Text that only a determined user would type or paste.
    void hostileInput_data()
    {
        QTest::addColumn<QString>("text");
        // Since empty marks a rejection, a row that is accepted must name its volume, even if that
        // is only "0,0".
        QTest::addColumn<QString>("volume"); // empty: rejected

        // Texts must be carried with their length. If one were cut at the NUL it would read as
        // "1", be accepted and give a volume of 1,0.
        QTest::newRow("NUL inside") << QStringLiteral("1") + QChar(0) + QStringLiteral("0") << "";
        QTest::newRow("emoji") << QString::fromUtf8("2😀") << "";
        QTest::newRow("right-to-left mark") << QString::fromUtf8("\u200F2") << "";
        QTest::newRow("combining mark") << QString::fromUtf8("2\u0301") << "";
        QTest::newRow("full-width digits") << QString::fromUtf8("２") << "";
        QTest::newRow("Arabic-Indic digits") << QString::fromUtf8("٢") << "";
        QTest::newRow("lone surrogate") << QString(QChar(0xD800)) << "";
        QTest::newRow("other locale's separator") << "2.5"
                                                  << "";
        QTest::newRow("exponent 4999") << "1E4999"
                                       << "";
        // The length is not what is rejected here but the value, 1E9999, which is beyond the
        // extended format. The next rows are as long and accepted: 2E-9999 is too small to be told
        // from zero, and leading zeros before a 2 still give 2.
        QTest::newRow("10,000-digit number") << "1" + QString(9999, u'0') << "";
        QTest::newRow("10,000-digit fraction") << "0," + QString(9998, u'0') + "2"
                                               << "0,0";
        QTest::newRow("many leading zeros") << QString(10000, u'0') + "2"
                                            << "8,0";
        // The text goes into the error message, so it must not be treated as a format there. The
        // message has to show it letter for letter.
        QTest::newRow("percent signs") << "%s%1%n"
                                       << "";
    }

    void hostileInput()
    {
        QFETCH(QString, text);
        QFETCH(QString, volume);
        form->Eingabe1->SetText(U(text));
        QCOMPARE(Q(form->Eingabe1->Text()), text);
        ButtonOf(form->BitBtnPyramide)->click();
        if (volume.isEmpty()) {
            QCOMPARE(errors.size(), std::size_t{1});
            QCOMPARE(errors[0].text,
                     "'" + text + QString::fromUtf8("' ist kein gültiger Gleitkommawert."));
            QCOMPARE(Q(form->AusgabeVolumen->Text()), QString());
        } else {
            QVERIFY(errors.empty());
            QCOMPARE(Q(form->AusgabeVolumen->Text()), volume);
        }
        QCOMPARE(Q(form->Eingabe1->Text()), text);
    }

    void aMebibytePastedIntoAFieldIsNamedWhole()
    {
        // 1048576 nines. A QLineEdit takes 32767 characters unless told otherwise, so the size
        // check after the paste fails if the field keeps that default.
        const QString big(1 << 20, u'9');
        QApplication::clipboard()->setText(big);
        EditOf(form->Eingabe1)->setFocus();
        EditOf(form->Eingabe1)->selectAll();
        EditOf(form->Eingabe1)->paste();
        QCOMPARE(Q(form->Eingabe1->Text()).size(), big.size());
        ButtonOf(form->BitBtnZylinder)->click();
        QCOMPARE(errors.size(), std::size_t{1});
        QCOMPARE(errors[0].text,
                 "'" + big + QString::fromUtf8("' ist kein gültiger Gleitkommawert."));
        // The window goes on working.
        form->Eingabe1->SetText(U("2"));
        ButtonOf(form->BitBtnPyramide)->click();
        QCOMPARE(Q(form->AusgabeVolumen->Text()), QStringLiteral("8,0"));
    }

    void theModeSurvivesAnOverflow()
    {
        form->Eingabe1->SetText(U("1"));
        form->Eingabe3->SetText(U("1"));
        ButtonOf(form->BitBtnKegel)->click();
        // The same cone is calculated before and after an overflow. Comparing the two runs shows
        // whether the overflow changed the rounding, and the number further down catches the case
        // that both runs are wrong alike.
        const double before = Oberflaeche;
        form->Eingabe1->SetText(U("1E103"));
        ButtonOf(form->BitBtnPyramide)->click();
        QCOMPARE(lastError(), QString::fromUtf8("Gleitkommaüberlauf."));
        form->Eingabe1->SetText(U("1"));
        form->Eingabe3->SetText(U("1"));
        ButtonOf(form->BitBtnKegel)->click();
        // Bit for bit what the extended arithmetic gives, not the double one.
        QCOMPARE(Oberflaeche, before);
        QCOMPARE(Oberflaeche, 2.5416018461576297);
        // Checks the setting itself as well, since one result could come out the same under a
        // changed control word.
        QCOMPARE(fpmode::CurrentControlWord(), fpmode::kLoadedControlWord);
    }

    // --- what screen readers are told ---------------------------------------

    // Name, description, shortcut letter and label of every control that has
    // one, as the window stands.
    QString told() const
    {
        // One line per control, with a part left out when its fact is empty. Comparing one text
        // shows at once a part that is missing and one that should not be there.
        QStringList lines;
        for (const char* name : {"Panel1", "BitBtnPyramide", "BitBtnZylinder", "BitBtnKegel",
                                 "Eingabe1", "Eingabe3", "Eingabe2", "AusgabeFlaeche",
                                 "AusgabeVolumen", "BitBtnRechne", "PanelEingabe", "BitBtnNeu"}) {
            const AccessibleFacts facts = form->AccessibilityOf(*form->FindControl(name));
            QString line = QString::fromLatin1(name) + ": " + Q(facts.Name);
            if (!facts.Description.empty())
                line += " (" + Q(facts.Description) + ")";
            if (facts.Shortcut)
                line += " Alt+" + QString(QChar(facts.Shortcut));
            if (facts.LabelledBy)
                line += " <" + QString::fromStdString(facts.LabelledBy->Name());
            if (facts.DescribesWindow)
                line += " [window]";
            lines << line;
        }
        return lines.join('\n');
    }

    void namesFollowTheLabels()
    {
        // The raw text starts right after its parenthesis and has no line break at the end,
        // because join puts breaks only between lines. BitBtnNeu has no "Alt+" part, as its W
        // already belongs to the cube button.
        QCOMPARE(told(), QString::fromUtf8(
                             R"(Panel1: Berechnung von Oberflächen und Volumen von Körpern [window]
BitBtnPyramide: Würfel Alt+W
BitBtnZylinder: Zylinder Alt+Z
BitBtnKegel: Kegel Alt+K
Eingabe1: Durchmesser/Länge <Label1
Eingabe3: Höhe <Label3
Eingabe2: Breite <Label2
AusgabeFlaeche: Oberfläche (zeigt ein Ergebnis) <Label4
AusgabeVolumen: Volumen (zeigt ein Ergebnis) <Label5
BitBtnRechne: Schließen Alt+S
PanelEingabe: Bitte Werte eingeben!
BitBtnNeu: Wiederholen)"));
        // Each label names its field back.
        QCOMPARE(form->AccessibilityOf(*form->Label2).LabelFor, form->Eingabe2);
        // Label6 holds only a unit, "mm", and is the label of no field.
        QCOMPARE(form->AccessibilityOf(*form->Label6).LabelFor, nullptr);

        // The command fails on the words in the field, but the labels have changed by then, and
        // the names have to follow them. The "<" in the searched texts ends the name, so a longer
        // name starting the same way would not match.
        ButtonOf(form->BitBtnPyramide)->click();
        const QString cube = told();
        QVERIFY2(cube.contains(QString::fromUtf8("Eingabe1: Länge <")), qPrintable(cube));
        QVERIFY2(cube.contains(QString::fromUtf8("Eingabe3: nicht benötigt <")), qPrintable(cube));
        QVERIFY2(cube.contains(QString::fromUtf8("Eingabe2: nicht benötigt <")), qPrintable(cube));
        QVERIFY2(
            cube.contains(QString::fromUtf8("PanelEingabe: Werte zur Berechnung eines Würfels!")),
            qPrintable(cube));

        ButtonOf(form->BitBtnNeu)->click();
        const QString reset = told();
        QVERIFY2(reset.contains(QString::fromUtf8("Eingabe1: Durchmesser/Länge <")),
                 qPrintable(reset));
        QVERIFY2(reset.contains(QString::fromUtf8("Eingabe3: Höhe <")), qPrintable(reset));
        QVERIFY2(reset.contains(QString::fromUtf8("Eingabe2: Breite <")), qPrintable(reset));
    }

    void theNativeSideIsToldEachChangeOnce()
    {
        QWidget* field = WidgetOf(form->Eingabe2);
        // Read from the widget and not from the form's facts, so this checks that a new caption is
        // carried across to Qt. How often it is told is counted in ToldTest.
        QCOMPARE(field->accessibleName(), QStringLiteral("Breite"));
        form->Label2->SetCaption(u"nicht benötigt");
        QCOMPARE(field->accessibleName(), QString::fromUtf8("nicht benötigt"));
        QCOMPARE(WidgetOf(form->AusgabeFlaeche)->accessibleDescription(),
                 QStringLiteral("zeigt ein Ergebnis"));
        // A button whose caption takes a letter no earlier button has gets it
        // as its shortcut, and the one that had it before loses it.
        form->BitBtnNeu->SetCaption(u"&Neu");
        // The shortcut keeps the case written in the caption: N from "&Neu", ü from "W&ürfel".
        QCOMPARE(form->AccessibilityOf(*form->BitBtnNeu).Shortcut, u'N');
        form->BitBtnPyramide->SetCaption(u"W&ürfel");
        QCOMPARE(form->AccessibilityOf(*form->BitBtnPyramide).Shortcut, u'ü');
    }

    void announcementsTellThePromptAndBothResults_data()
    {
        QTest::addColumn<QString>("solid");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("height");
        QTest::addColumn<QString>("announced");
        auto row = [](const char* tag, const char* s, const char* a, const char* h, const char* t) {
            QTest::newRow(tag) << QString(s) << QString(a) << QString(h) << QString::fromUtf8(t);
        };
        // The announcement is put together from the prompt, which already ends in "!", and the two
        // results, each with its label's word and a full stop. After the reset there are no
        // results, and the prompt "Werte eingeben" gets a full stop of its own.
        row("cylinder", "Z", "12,5", "2,4",
            "Werte zur Berechnung eines Zylinders! Oberfläche 339,7. Volumen 294,5.");
        row("cone", "K", "10", "10",
            "Werte zur Berechnung eines Kegels! Oberfläche 254,2. Volumen 261,8.");
        row("cube", "W", "2", "",
            "Werte zur Berechnung eines Würfels! Oberfläche 24,0. Volumen 8,0.");
    }

    void announcementsTellThePromptAndBothResults()
    {
        QFETCH(QString, solid);
        QFETCH(QString, first);
        QFETCH(QString, height);
        QFETCH(QString, announced);
        form->Eingabe1->SetText(U(first));
        form->Eingabe3->SetText(U(height));
        key(solid.front().unicode(), Qt::AltModifier);
        QVERIFY2(errors.empty(), qPrintable(lastError()));
        QCOMPARE(Q(form->Announcement()), announced);

        ButtonOf(form->BitBtnNeu)->click();
        QCOMPARE(Q(form->Announcement()), QStringLiteral("Werte eingeben."));
    }

    // What the toolkit's accessibility layer hands on, from our own objects.
    static QAccessibleInterface* Accessible(QObject* object)
    {
        // Qt keeps one interface per object and owns it, so callers neither delete it nor use it
        // after the widget is gone.
        return QAccessible::queryAccessibleInterface(object);
    }

    void fieldsReportOneAttributeRunOverTheWholeText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("number") << QStringLiteral("12,5");
        QTest::newRow("one digit") << QStringLiteral("1");
        QTest::newRow("empty") << QString();
        QTest::newRow("name") << QString::fromUtf8("Durchmesser/Länge");
    }

    void fieldsReportOneAttributeRunOverTheWholeText()
    {
        QFETCH(QString, text);
        form->Eingabe1->SetText(U(text));
        QAccessibleInterface* field = Accessible(WidgetOf(form->Eingabe1));
        QVERIFY(field);
        QAccessibleTextInterface* texts = field->textInterface();
        QVERIFY(texts);
        QCOMPARE(texts->characterCount(), text.size());
        QCOMPARE(texts->text(0, texts->characterCount()), text);
        QCOMPARE(field->text(QAccessible::Value), text);
        // Runs up to and including the length, since a caret can stand behind the last character.
        // For the empty text this is one pass, in which the run goes from 0 to 0.
        for (int offset = 0; offset <= text.size(); ++offset) {
            // No valid answer is -2, so a call that leaves the two untouched fails the checks
            // instead of passing by chance.
            int start = -2, end = -2;
            QCOMPARE(texts->attributes(offset, &start, &end), QString());
            QCOMPARE(start, 0);
            QCOMPARE(end, text.size());
        }
        QCOMPARE(field->role(), QAccessible::EditableText);
        QVERIFY(field->state().editable);
        QVERIFY(!field->state().readOnly);
    }

    void fieldsAreEditedThroughTheirAccessibleText()
    {
        QAccessibleInterface* field = Accessible(WidgetOf(form->AusgabeVolumen));
        QAccessibleEditableTextInterface* editing = field->editableTextInterface();
        QVERIFY(editing);
        // The end of a range is exclusive. "12" with place 1 up to 2 replaced by "0,5" becomes
        // "10,5", and deleting 0 up to 1 leaves "0,5".
        editing->insertText(0, QStringLiteral("12"));
        editing->replaceText(1, 2, QStringLiteral("0,5"));
        QCOMPARE(Q(form->AusgabeVolumen->Text()), QStringLiteral("10,5"));
        editing->deleteText(0, 1);
        QCOMPARE(Q(form->AusgabeVolumen->Text()), QStringLiteral("0,5"));
        QVERIFY(field->state().editable);
        QCOMPARE(field->text(QAccessible::Description), QStringLiteral("zeigt ein Ergebnis"));
    }

    void fieldsAreLabelledByTheirLabels()
    {
        ButtonOf(form->BitBtnZylinder)->click();
        QAccessibleInterface* field = Accessible(WidgetOf(form->Eingabe2));
        QCOMPARE(field->text(QAccessible::Name), QString::fromUtf8("nicht benötigt"));
        // Each relation says what the other object is to this one: the
        // label is the field's label, the field is labelled by it.
        const auto label = field->relations(QAccessible::Label);
        // Exactly one relation is expected, so a reader does not hear the label twice, for
        // instance once from Qt and once from the program.
        QCOMPARE(label.size(), 1);
        QCOMPARE(label.front().first->object(), WidgetOf(form->Label2));
        const auto named = Accessible(WidgetOf(form->Label2))->relations(QAccessible::Labelled);
        QCOMPARE(named.size(), 1);
        QCOMPARE(named.front().first->object(), WidgetOf(form->Eingabe2));
        QVERIFY(Accessible(WidgetOf(form->Label6))->relations(QAccessible::Labelled).isEmpty());
    }

    void buttonsOfferTheAcceleratorThatReachesThem_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("binding");
        QTest::addColumn<QString>("accelerator");
        QTest::newRow("Würfel") << "BitBtnPyramide"
                                << "<Alt>w"
                                << "Alt+W";
        QTest::newRow("Zylinder") << "BitBtnZylinder"
                                  << "<Alt>z"
                                  << "Alt+Z";
        QTest::newRow("Schließen") << "BitBtnRechne"
                                   << "<Alt>s"
                                   << "Alt+S";
        // Empty texts stand for no shortcut: joining an empty list of bindings gives an empty
        // text. Offering W here would be misleading, since the key presses the cube button.
        QTest::newRow("Wiederholen, whose W presses Würfel") << "BitBtnNeu"
                                                             << ""
                                                             << "";
    }

    void buttonsOfferTheAcceleratorThatReachesThem()
    {
        QFETCH(QString, button);
        QFETCH(QString, binding);
        QFETCH(QString, accelerator);
        QAccessibleInterface* object =
            Accessible(WidgetOf(form->FindControl(button.toStdString())));
        QCOMPARE(object->role(), QAccessible::Button);
        QAccessibleActionInterface* actions = object->actionInterface();
        QVERIFY(actions);
        // The press action must come first because callers often run an object's first action
        // without looking at its name.
        QCOMPARE(actions->actionNames().front(), QAccessibleActionInterface::pressAction());
        const QStringList bindings =
            actions->keyBindingsForAction(QAccessibleActionInterface::pressAction());
        // The same shortcut is offered in two spellings, "<Alt>w" as a key binding and "Alt+W" as
        // the accelerator text, and both must agree with the key that works.
        QCOMPARE(bindings.join(';'), binding);
        QCOMPARE(object->text(QAccessible::Accelerator), accelerator);
    }

    // Readers are told the shortcut that the keys reach: with "Würfel" not
    // usable, Alt+W presses "Wiederholen", and that is what they hear.
    void theShortcutToldIsTheOneTheKeysReach()
    {
        WidgetOf(form->BitBtnPyramide)->setEnabled(false);
        // The button was disabled on the widget itself, so the form is asked to work out the
        // shortcuts again. The same is done after it is enabled below.
        form->RenewAccessibility();
        QCOMPARE(Accessible(WidgetOf(form->BitBtnPyramide))->text(QAccessible::Accelerator),
                 QString());
        QAccessibleInterface* reset = Accessible(WidgetOf(form->BitBtnNeu));
        QCOMPARE(reset->text(QAccessible::Accelerator), QStringLiteral("Alt+W"));
        QCOMPARE(reset->actionInterface()
                     ->keyBindingsForAction(QAccessibleActionInterface::pressAction())
                     .join(';'),
                 QStringLiteral("<Alt>w"));
        // Puts the cylinder's prompt on screen first. Alt+W then has three different outcomes:
        // this prompt if nothing ran, the cube's, or the "Werte eingeben" of the reset that is
        // expected.
        ButtonOf(form->BitBtnZylinder)->click();
        EditOf(form->Eingabe1)->setFocus();
        key(Qt::Key_W, Qt::AltModifier);
        QCOMPARE(Q(form->PanelEingabe->Caption()), QStringLiteral("Werte eingeben"));

        WidgetOf(form->BitBtnPyramide)->setEnabled(true);
        form->RenewAccessibility();
        QCOMPARE(reset->text(QAccessible::Accelerator), QString());
        QCOMPARE(Accessible(WidgetOf(form->BitBtnPyramide))->text(QAccessible::Accelerator),
                 QStringLiteral("Alt+W"));
    }

    void pressingThroughTheAccessibleObjectRunsTheCommand()
    {
        form->Eingabe1->SetText(u"2");
        Accessible(WidgetOf(form->BitBtnPyramide))
            ->actionInterface()
            ->doAction(QAccessibleActionInterface::pressAction());
        // Waits for the result, because an accessible press may be carried out through the event
        // loop after doAction has returned.
        QTRY_COMPARE(Q(form->AusgabeVolumen->Text()), QStringLiteral("8,0"));
    }

    void theWindowIsAFrameAndThePanelsAreText()
    {
        // The local variable hides the member function of the same name, hence this->window().
        QAccessibleInterface* window = Accessible(this->window());
        QCOMPARE(window->role(), QAccessible::Window);
        QCOMPARE(window->text(QAccessible::Name), QStringLiteral("Form1"));
        // The headline is said with the title.
        QCOMPARE(window->text(QAccessible::Description),
                 QString::fromUtf8("Berechnung von Oberflächen und Volumen von Körpern"));
        QAccessibleInterface* prompt = Accessible(WidgetOf(form->PanelEingabe));
        QCOMPARE(prompt->role(), QAccessible::StaticText);
        QCOMPARE(prompt->text(QAccessible::Name), QStringLiteral("Bitte Werte eingeben!"));
    }

    // The notification a command shows, found as screen readers find it.
    QAccessibleInterface* notification() const
    {
        QAccessibleInterface* window = Accessible(this->window());
        for (int i = 0; i < window->childCount(); ++i)
            if (QAccessibleInterface* child = window->child(i);
                child && child->role() == QAccessible::Notification)
                return child;
        // Null when the window has no such child. The search goes through the direct children only
        // and takes the first one with the role.
        return nullptr;
    }

    void aCommandShowsItsAnnouncementWithoutMovingTheFocus()
    {
        form->Eingabe1->SetText(u"10");
        form->Eingabe3->SetText(u"10");
        WidgetOf(form->Eingabe3)->setFocus();
        // What screen readers read from the notification that shows up
        // (how often it is told is heard in the speech tests).
        QAccessibleInterface* before = notification();
        // The notification has to exist before any command has run. The lines below rely on this
        // and use the result of the search directly.
        QVERIFY(before);
        const QString kegel = QString::fromUtf8(
            "Werte zur Berechnung eines Kegels! Oberfläche 254,2. Volumen 261,8.");

        key(Qt::Key_K, Qt::AltModifier);
        QCOMPARE(notification()->text(QAccessible::Name), kegel);
        // The command moved the focus to the first field as it does without a notification. The
        // notification must not take it, so it is visible but not focusable.
        QCOMPARE(focus(), form->Eingabe1);
        QVERIFY(!notification()->state().invisible);
        QVERIFY(!notification()->state().focusable);

        // A command that fails is told by its box alone.
        form->Eingabe1->SetText(u"abc");
        form->Eingabe3->SetText(u"20");
        key(Qt::Key_Z, Qt::AltModifier);
        // Alt+Z failed on "abc", and the cone's sentence must remain. A new one would be spoken on
        // top of the error report and name results that were never calculated.
        QCOMPARE(errors.size(), std::size_t{1});
        QCOMPARE(notification()->text(QAccessible::Name), kegel);
        // Closing is no command either.
        WidgetOf(form->BitBtnRechne)->setFocus();
        QCOMPARE(notification()->text(QAccessible::Name), kegel);
    }

    void theOutputFieldsAcceptTyping()
    {
        EditOf(form->AusgabeFlaeche)->setFocus();
        QTest::keyClicks(WidgetOf(form->AusgabeFlaeche), "12");
        QCOMPARE(Q(form->AusgabeFlaeche->Text()), QStringLiteral("12"));
    }
};

// With the toolkit's accessibility bridge on (a desktop with the
// accessibility bus): what the bridge is told of each change, and how often.
class ToldTest : public QObject {
    Q_OBJECT

  private slots:
    // Each block makes one change under a Told of its own, so its counts start at zero. The
    // widgets are looked up before recording starts, and the window is built here and not in an
    // init, after the bridge is known to be on, since changes are told only then.
    void theNativeSideIsToldEachChangeOnce()
    {
        // The bridge turns on once it has reached the accessibility bus.
        QTRY_VERIFY2_WITH_TIMEOUT(QAccessible::isActive(), "the accessibility bridge is off",
                                  15000);
        ShownForm1 shown;
        TForm1* form = shown.Form();
        QWidget* field = WidgetOf(form->Eingabe2);
        QWidget* label = WidgetOf(form->Label2);
        {
            const Told told;
            form->Label2->SetCaption(u"nicht benötigt");
            QCOMPARE(field->accessibleName(), QString::fromUtf8("nicht benötigt"));
            // One caption change may reach the field by more than one way, through the label and
            // through the form's renewed facts. A count of 2 would mean that readers speak the
            // name twice.
            QCOMPARE(Told::Count(field, QAccessible::NameChanged), 1);
            QCOMPARE(Told::Others({field, label}), 0);
        }
        {
            // The same caption again tells nothing.
            const Told told;
            form->Label2->SetCaption(u"nicht benötigt");
            // The label is exempt because setting its caption may still tell of the label itself.
            // The field must stay silent, as its name is the same as before.
            QCOMPARE(Told::Others({label}), 0);
        }
        {
            // A button's new caption: no other control is told anything.
            QWidget* reset = ButtonOf(form->BitBtnNeu);
            const Told told;
            form->BitBtnNeu->SetCaption(u"&Neu");
            QCOMPARE(form->AccessibilityOf(*form->BitBtnNeu).Shortcut, u'N');
            QCOMPARE(Told::Others({reset}), 0);
        }
    }
};

// Runs one of the two test classes, never both. The application object must exist before any
// widget and outlive the tests, so it comes first. The result of qExec is the number of failed
// tests and becomes the exit code, which is zero on success.
int main(int argc, char** argv)
{
    TApplication application(argc, argv);
    // Only the presence of the variable counts, not its value. ToldTest needs a desktop with a
    // running accessibility bus and would otherwise wait 15 seconds and fail, so it runs only when
    // asked for.
    if (qEnvironmentVariableIsSet("KOERPER_ON_DESKTOP")) {
        ToldTest told;
        return QTest::qExec(&told, argc, argv);
    }
    Form1Test test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_form1.moc"
