#pragma once

#include "Form.h"

#include <QSize>
#include <QWidget>

class QScrollArea;

// Where the window's announcements are read.
class QtAnnouncer : public QWidget {
  public:
    using QWidget::QWidget;
};

// The window of a form: a scroll area over the controls' canvas, and the
// key handling that turns the toolkit's key events into the form's rules.
class QtFormWindow : public QWidget, public FormPeer {
  public:
    QtFormWindow(TForm& form, const FormDescription& description);
    ~QtFormWindow() override;

    std::unique_ptr<ControlPeer> CreateControl(TControl& control,
                                               const ControlDescription& description,
                                               const FontSpec& font) override;
    int TextHeight(const FontSpec& font) const override;
    void SetScrollExtent(const Extent& extent) override;
    TControl* FocusedControl() const override;
    void Show() override { show(); }
    void Close() override { close(); }
    void Announce(std::u16string_view text) override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

  private:
    void FitOuterSize();

    TForm& form_;
    QScrollArea* scrollArea_ = nullptr;
    QWidget* canvas_ = nullptr;
    QtAnnouncer* announcer_ = nullptr;
    QSize outerSize_;
    int screenDpi_ = 96;
    int designedDpi_ = 96;
    bool shownOnce_ = false;
    bool outerSizeFitted_ = false;
};
