#pragma once

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>

#include <functional>
#include <string_view>

using TObject = QObject;

// Field texts cross into the core as UTF-16 without any re-encoding.
inline std::u16string_view View(const QString& text)
{
    return {reinterpret_cast<const char16_t*>(text.constData()),
            static_cast<std::size_t>(text.size())};
}
inline QString ToQString(std::u16string_view text)
{
    return QString(reinterpret_cast<const QChar*>(text.data()),
                   static_cast<qsizetype>(text.size()));
}

// A line of text drawn on the window's surface; always as large as its
// caption, so it grows and shrinks on its right and bottom sides.
class TLabel : public QLabel {
    Q_OBJECT
  public:
    explicit TLabel(QWidget* parent);
    QString Caption() const { return caption_; }
    void SetCaption(const QString& caption);
    void AdjustSize();

  private:
    QString caption_;
};

// A raised rectangle with a centred caption. It takes the focus only from
// the arrow keys, never from Tab or the mouse, and shows no focus mark.
class TPanel : public QWidget {
    Q_OBJECT
  public:
    explicit TPanel(QWidget* parent);
    QString Caption() const { return caption_; }
    void SetCaption(const QString& caption);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString caption_;
};

// A single-line text field. Entered by keyboard or by a command it selects
// its whole text; entered by a mouse click it does not.
class TEdit : public QLineEdit {
    Q_OBJECT
  public:
    explicit TEdit(QWidget* parent);
    QString Text() const { return text(); }
    void SetText(const QString& text);
    void SetFocus();

  protected:
    void focusInEvent(QFocusEvent* event) override;
};

enum class TBitBtnKind { bkIgnore, bkRetry, bkClose };

// A push button with a small picture left of its caption. Its accelerator
// is dispatched by the form, not by the toolkit's mnemonics.
class TBitBtn : public QPushButton {
    Q_OBJECT
  public:
    explicit TBitBtn(QWidget* parent);

    TBitBtnKind Kind() const { return kind_; }
    void SetKind(TBitBtnKind kind);
    QString Caption() const { return text(); }
    void SetCaption(const QString& caption);
    // The letter after a single "&" in the caption, or a null QChar.
    QChar Accelerator() const;

    // Runs what pressing the button means: the click handler, or closing
    // the window for bkClose.
    std::function<void(TBitBtn*)> OnClick;
    void Press();

  protected:
    void initStyleOption(QStyleOptionButton* option) const override;

  private:
    TBitBtnKind kind_ = TBitBtnKind::bkIgnore;
};

// The caption a button of this kind shows when it has none of its own.
QString KindCaption(TBitBtnKind kind);
// The caption with accelerator marks removed, as it is drawn.
QString StripAccelerator(const QString& caption);
