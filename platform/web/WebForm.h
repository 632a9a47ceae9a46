#pragma once

#include "Form.h"

#include <vector>

// The form's window in the page: the controls are elements indexed by their
// creation number; the page's key and click events come back through the
// functions below.
class WebFormPeer : public FormPeer {
  public:
    explicit WebFormPeer(TForm& form, const FormDescription& description);
    ~WebFormPeer() override;

    std::unique_ptr<ControlPeer> CreateControl(TControl& control,
                                               const ControlDescription& description,
                                               const FontSpec& font) override;
    int TextHeight(const FontSpec& font) const override;
    void SetScrollExtent(const Extent& extent) override;
    TControl* FocusedControl() const override;
    void Show() override;
    void Close() override;
    void Announce(std::u16string_view) override {}

    TForm& Form() const { return form_; }
    TControl* ControlAt(int id) const;

  private:
    TForm& form_;
    std::vector<TControl*> controls_;
    bool shownOnce_ = false;
};

// The one form whose window is the page.
WebFormPeer* PageForm();
