#pragma once

#include "Controls.h"

#include <QHash>
#include <QWidget>

#include <span>
#include <vector>

class QScrollArea;
class TForm;

enum class ControlClass { TLabel, TPanel, TEdit, TBitBtn };

using TNotifyEvent = void (*)(TForm& form, TObject* sender);

// One control of a form's stored description.
struct ControlDescription {
    const char* Name;
    ControlClass Class;
    int Left, Top, Width, Height;
    int FontHeight;       // negative: character height in pixels; 0: the form's font
    const char16_t* Text; // caption or text; nullptr: none of its own
    int TabOrder;         // -1 for labels, which have none
    bool TabStop;
    TBitBtnKind Kind;               // buttons only
    TNotifyEvent OnClick;           // buttons only; nullptr: none
    const char16_t* AccessibleName; // nullptr: the caption
};

struct FormDescription {
    const char16_t* Caption;
    int Left, Top, Width, Height; // outer geometry, frame included
    const char* FontName;
    int FontHeight;
    int PixelsPerInch;
    int TextHeight; // height of "0" in the form's font at PixelsPerInch
    std::span<const ControlDescription> Controls;
};

// A top-level window built from a stored description. It owns the key
// handling that the window's controls rely on: tab order, arrow keys,
// Enter, Escape and accelerators offered in creation order.
class TForm : public QWidget {
    Q_OBJECT
  public:
    explicit TForm(const FormDescription& description);
    ~TForm() override;

    QWidget* FindControl(const char* name) const;
    template <class T> T* Control(const char* name) const
    {
        return static_cast<T*>(FindControl(name));
    }

    // The controls that can hold the focus, ordered by TabOrder.
    const std::vector<QWidget*>& TabOrderList() const { return tabOrder_; }
    // Offers a character to the buttons in creation order; true if one took it.
    bool DispatchAccelerator(QChar character);

    // The font used for a control whose description gives this height.
    static QFont DescriptionFont(const char* name, int fontHeight);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

  private:
    void Build(const FormDescription& description);
    bool HandleKey(QKeyEvent* event);
    void MoveFocus(QWidget* from, bool forward, bool tabStopsOnly);
    void FitOuterSize();

    QScrollArea* scrollArea_ = nullptr;
    QWidget* canvas_ = nullptr;
    std::vector<QWidget*> creationOrder_;
    std::vector<QWidget*> tabOrder_;
    std::vector<char> tabStop_; // parallel to tabOrder_
    QHash<QByteArray, QWidget*> byName_;
    QSize outerSize_;
    bool shownOnce_ = false;
    bool outerSizeFitted_ = false;
};
