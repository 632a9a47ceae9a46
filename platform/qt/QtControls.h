#pragma once

#include "Form.h"
#include "QtText.h"

#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

// A font of the description, whose pixel heights are those of a screen of
// `designedDpi` dots per inch, on a screen of `screenDpi`.
QFont DescriptionFont(const FontSpec& spec, int screenDpi, int designedDpi);

// What every control's native side does the same way on a widget.
template <class Widget> class QtPeer : public Widget, public ControlPeer {
  public:
    QtPeer(TControl& control, QWidget* parent) : Widget(parent), ControlPeer(control) {}

    void SetBounds(const Rect& b) override { this->setGeometry(b.Left, b.Top, b.Width, b.Height); }
    Rect Bounds() const override
    {
        const QRect g = this->geometry();
        return {g.x(), g.y(), g.width(), g.height()};
    }
    void SetFocus(FocusReason reason) override
    {
        switch (reason) {
        case FocusReason::Forward:
            this->setFocus(Qt::TabFocusReason);
            break;
        case FocusReason::Backward:
            this->setFocus(Qt::BacktabFocusReason);
            break;
        case FocusReason::Command:
            this->setFocus(Qt::OtherFocusReason);
            break;
        }
    }
    bool HasFocus() const override { return this->hasFocus(); }
    bool Usable() const override { return this->isVisible() && this->isEnabled(); }
    Extent MeasureText(std::u16string_view text) const override
    {
        const QFontMetrics metrics(this->font());
        return {metrics.horizontalAdvance(ToQString(text)), metrics.height()};
    }
    void SetAccessibility(const AccessibleFacts& facts) override
    {
        facts_ = facts;
        this->setAccessibleName(ToQString(facts.Name));
        this->setAccessibleDescription(ToQString(facts.Description));
        if (facts.DescribesWindow)
            this->window()->setAccessibleDescription(ToQString(facts.Name));
    }
    const AccessibleFacts& Accessibility() const { return facts_; }

  private:
    AccessibleFacts facts_;
};

class QtLabel : public QtPeer<QLabel> {
  public:
    QtLabel(TControl& control, QWidget* parent);
    void SetText(std::u16string_view text) override;
    // The field it names is its buddy, which readers take as the relation.
    void SetAccessibility(const AccessibleFacts& facts) override;
    std::u16string Text() const override { return text_; }

  private:
    std::u16string text_;
};

// Draws its raised bevel and centred caption itself; shows no focus mark.
class QtPanel : public QtPeer<QWidget> {
  public:
    QtPanel(TControl& control, QWidget* parent);
    void SetText(std::u16string_view text) override;
    std::u16string Text() const override { return caption_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::u16string caption_;
    QString drawn_;
};

// Entered by keyboard or by a command it selects its whole text; entered by
// a mouse click it does not.
class QtEdit : public QtPeer<QLineEdit> {
  public:
    QtEdit(TControl& control, QWidget* parent);
    void SetText(std::u16string_view text) override;
    std::u16string Text() const override { return FromQString(text()); }
    void SetFocus(FocusReason reason) override;
    // Where a character is drawn, in the field's own coordinates.
    QRect CharacterRect(int offset) const;
    // While the focus comes or goes, its selection and caret are not told.
    bool Quiet() const { return quiet_; }

  protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

  private:
    void SelectWhole();
    bool quiet_ = false;
};

class QtBitBtn : public QtPeer<QPushButton> {
  public:
    QtBitBtn(TControl& control, TBitBtnKind kind, QWidget* parent);
    void SetText(std::u16string_view text) override;
    std::u16string Text() const override { return FromQString(text()); }

  protected:
    void initStyleOption(QStyleOptionButton* option) const override;
};
