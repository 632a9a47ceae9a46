/*
 * Gives screen readers their view of the form's widgets and holds back events that would make them
 * repeat themselves. InstallAccessibleFactory registers Factory, which chooses an interface by the
 * object's dynamic type, and puts Filter in front of the update handler set before. The edit and
 * button interfaces store nothing themselves; they read and change the live widget at the time of
 * the call. What Filter drops depends on the quiet flag that QtEdit raises around its own text and
 * focus changes.
 */
#include "QtAccessible.h"

#include "QtControls.h"
#include "QtForm.h"

#include <QAccessibleWidget>
#include <QLineEdit>

namespace {

class EditAccessible : public QAccessibleWidget,
                       public QAccessibleTextInterface,
                       public QAccessibleEditableTextInterface {
  public:
    explicit EditAccessible(QtEdit* edit) : QAccessibleWidget(edit, QAccessible::EditableText) {}

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // The result travels as a void pointer, so it must already point at the requested base;
        // with several bases, their addresses inside the object differ.
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        if (type == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text type) const override
    {
        if (type == QAccessible::Value)
            return edit()->text();
        return QAccessibleWidget::text(type);
    }
    void setText(QAccessible::Text type, const QString& text) override
    {
        if (type == QAccessible::Value)
            edit()->setText(text);
        else
            QAccessibleWidget::setText(type, text);
    }
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        // The result fields take typing too: every field is editable.
        state.editable = !edit()->isReadOnly();
        state.readOnly = edit()->isReadOnly();
        state.selectableText = true;
        state.focusable = true;
        return state;
    }

    void selection(int index, int* start, int* end) const override
    {
        *start = *end = 0;
        // A line edit has at most one selection, so an index other than 0 reports the empty range
        // 0 to 0.
        if (index == 0 && edit()->hasSelectedText()) {
            *start = edit()->selectionStart();
            *end = edit()->selectionEnd();
        }
    }
    int selectionCount() const override { return edit()->hasSelectedText() ? 1 : 0; }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int) override { edit()->deselect(); }
    void setSelection(int, int start, int end) override
    {
        // QLineEdit wants a start and a length, while readers give an exclusive end: 2 to 5
        // becomes start 2, length 3.
        edit()->setSelection(start, end - start);
    }
    int cursorPosition() const override { return edit()->cursorPosition(); }
    void setCursorPosition(int position) override { edit()->setCursorPosition(position); }
    QString text(int start, int end) const override
    {
        return edit()->text().mid(start, end - start);
    }
    int characterCount() const override { return static_cast<int>(edit()->text().size()); }
    QRect characterRect(int offset) const override
    {
        const QRect local = edit()->CharacterRect(offset);
        // Readers work in screen coordinates; only the corner needs mapping, as the size stays the
        // same.
        return QRect(edit()->mapToGlobal(local.topLeft()), local.size());
    }
    int offsetAtPoint(const QPoint& point) const override
    {
        return edit()->cursorPositionAt(edit()->mapFromGlobal(point));
    }
    // QLineEdit scrolls to keep its caret in view, so placing the caret at the start brings that
    // part into sight.
    void scrollToSubstring(int start, int) override { edit()->setCursorPosition(start); }
    QString attributes(int offset, int* start, int* end) const override
    {
        // One run without attributes over the whole text; the toolkit's own
        // empty run makes readers drop the last character.
        const int length = characterCount();
        // An offset equal to the length is valid, being the caret behind the last character: five
        // characters accept 0 to 5, while -1 and 6 give -1 for both ends.
        if (offset < 0 || offset > length) {
            *start = *end = -1;
            return {};
        }
        *start = 0;
        *end = length;
        return {};
    }

    void deleteText(int start, int end) override { replaceText(start, end, {}); }
    void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }
    void replaceText(int start, int end, const QString& text) override
    {
        QString now = edit()->text();
        // Deleting passes an empty text and inserting an empty range. For "hello", start 1, end 3
        // and "a" replace two characters and give "halo".
        now.replace(start, end - start, text);
        edit()->setText(now);
    }

  private:
    QtEdit* edit() const { return static_cast<QtEdit*>(widget()); }
};

class ButtonAccessible : public QAccessibleWidget {
  public:
    explicit ButtonAccessible(QtBitBtn* button) : QAccessibleWidget(button, QAccessible::Button) {}

    QString text(QAccessible::Text type) const override
    {
        if (type == QAccessible::Accelerator)
            return ToQString(button()->Accessibility().ShortcutKeys);
        return QAccessibleWidget::text(type);
    }
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.pressed = button()->isDown();
        state.focusable = true;
        return state;
    }
    QStringList actionNames() const override
    {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override
    {
        // The click follows a short time after this call returns, and its clicked signal then runs
        // the same Press as a mouse click.
        if (action == pressAction())
            button()->animateClick();
        else
            QAccessibleWidget::doAction(action);
    }
    QStringList keyBindingsForAction(const QString& action) const override
    {
        // QtBitBtn::SetText clears the toolkit's shortcut, so the letter has to come from the
        // stored facts; zero means the button has none.
        const char16_t letter = button()->Accessibility().Shortcut;
        if (action == pressAction() && letter)
            return {KeyBindingOf(letter)};
        return {};
    }

  private:
    QtBitBtn* button() const { return static_cast<QtBitBtn*>(widget()); }
};

QAccessibleInterface* Factory(const QString&, QObject* object)
{
    // The name argument is of no use here: QtEdit and QtBitBtn declare no meta-object of their
    // own, so it would be that of their Qt base class.
    if (auto* edit = dynamic_cast<QtEdit*>(object))
        return new EditAccessible(edit);
    if (auto* button = dynamic_cast<QtBitBtn*>(object))
        return new ButtonAccessible(button);
    if (auto* panel = dynamic_cast<QtPanel*>(object))
        return new QAccessibleWidget(panel, QAccessible::StaticText);
    if (auto* announcer = dynamic_cast<QtAnnouncer*>(object))
        return new QAccessibleWidget(announcer, QAccessible::Notification);
    if (auto* window = dynamic_cast<QtFormWindow*>(object))
        return new QAccessibleWidget(window, QAccessible::Window);
    // Null leaves the object, a QtLabel for example, to the toolkit's own interfaces.
    return nullptr;
}

QAccessible::UpdateHandler previousHandler = nullptr;

void Filter(QAccessibleEvent* event)
{
    if (event->type() == QAccessible::TextSelectionChanged ||
        event->type() == QAccessible::TextCaretMoved) {
        // Only caret and selection events are dropped; other events of a quiet field still go
        // through.
        if (const auto* edit = dynamic_cast<const QtEdit*>(event->object()); edit && edit->Quiet())
            return;
    }
    if (previousHandler) {
        previousHandler(event);
        return;
    }
    // On to the toolkit's own bridge, which listens when no handler is set.
    QAccessible::installUpdateHandler(nullptr);
    // With Filter still installed, this call would come straight back here and recurse without
    // end.
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(&Filter);
}

} // namespace

QString KeyBindingOf(char16_t letter)
{
    // The letter is lowered, so 'W' gives "<Alt>w".
    return QStringLiteral("<Alt>") + QString(QChar(letter)).toLower();
}

void InstallAccessibleFactory()
{
    // The static initialiser runs once, however often this is called. A second run would get
    // Filter back as the previous handler, and Filter would then call itself forever.
    static const bool installed = [] {
        QAccessible::installFactory(&Factory);
        previousHandler = QAccessible::installUpdateHandler(&Filter);
        return true;
    }();
    (void)installed;
}
