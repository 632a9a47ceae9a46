#include "WebForm.h"

#include "ErrorDisplay.h"
#include "Layout.h"
#include "WebDom.h"
#include "WebPictures.h"

#include <emscripten/emscripten.h>

#include <string>

namespace {

WebFormPeer* pageForm = nullptr;

// The page's key codes (page/Keys.js) are the neutral ones.
static_assert(static_cast<int>(Key::Other) == 0 && static_cast<int>(Key::Tab) == 1 &&
              static_cast<int>(Key::Backtab) == 2 && static_cast<int>(Key::F4) == 3 &&
              static_cast<int>(Key::Left) == 4 && static_cast<int>(Key::Up) == 5 &&
              static_cast<int>(Key::Right) == 6 && static_cast<int>(Key::Down) == 7 &&
              static_cast<int>(Key::Return) == 8 && static_cast<int>(Key::Enter) == 9 &&
              static_cast<int>(Key::Escape) == 10 && static_cast<int>(Key::Space) == 11);

// A caption as it is drawn, and which of its characters is underlined (the
// one after the "&" that AcceleratorOf finds), or -1.
struct Drawn {
    std::u16string text;
    int underlined = -1;
};

Drawn DrawnCaption(std::u16string_view caption)
{
    Drawn drawn{StripAccelerator(caption)};
    const char16_t accelerator = AcceleratorOf(caption);
    for (std::size_t i = 0, at = 0; accelerator != 0 && i + 1 < caption.size(); ++i, ++at) {
        if (caption[i] != u'&')
            continue;
        if (caption[i + 1] != u'&') {
            drawn.underlined = static_cast<int>(at);
            break;
        }
        ++i;
    }
    return drawn;
}

class WebControlPeer : public ControlPeer {
  public:
    WebControlPeer(TControl& control, int id, int fontHeight)
        : ControlPeer(control), id_(id), fontHeight_(fontHeight)
    {
    }

    void SetText(std::u16string_view text) override
    {
        text_ = text;
        const Drawn drawn = DrawnCaption(text);
        kdom_set_text(id_, drawn.text.data(), drawn.text.size(), drawn.underlined);
    }
    std::u16string Text() const override { return text_; }
    void SetBounds(const Rect& b) override
    {
        bounds_ = b;
        kdom_set_bounds(id_, b.Left, b.Top, b.Width, b.Height);
    }
    Rect Bounds() const override { return bounds_; }
    void SetFocus(FocusReason) override { kdom_focus(id_, 0); }
    bool HasFocus() const override { return kdom_has_focus(id_) != 0; }
    bool Usable() const override { return kdom_usable(id_) != 0; }
    Extent MeasureText(std::u16string_view text) const override
    {
        return {kdom_text_width(fontHeight_, text.data(), text.size()),
                kdom_line_height(fontHeight_)};
    }
    void SetAccessibility(const AccessibleFacts& facts) override
    {
        kdom_set_accessibility(id_, facts.Name.data(), facts.Name.size(), facts.Description.data(),
                               facts.Description.size(), facts.ShortcutKeys.data(),
                               facts.ShortcutKeys.size());
    }

  protected:
    int id_;

  private:
    int fontHeight_;
    std::u16string text_;
    Rect bounds_;
};

// Entered by keyboard or by a command it selects its whole text; entered by
// a mouse click it does not (the page's own behaviour).
class WebEditPeer : public WebControlPeer {
  public:
    using WebControlPeer::WebControlPeer;
    void SetText(std::u16string_view text) override
    {
        kdom_set_text(id_, text.data(), text.size(), -1);
    }
    std::u16string Text() const override
    {
        std::u16string text(kdom_text_length(id_), u'\0');
        kdom_copy_text(id_, text.data());
        return text;
    }
    void SetFocus(FocusReason) override { kdom_focus(id_, 1); }
};

// A touch screen shows the whole window at most as large as laid out (its
// CSS pixels are already the resolution's) and at least at 3/8, where the
// narrowest phones (320 CSS pixels) still show it whole; pinch zoom enlarges
// it from there.
constexpr double kLargestFit = 1.0;
constexpr double kSmallestFit = 0.375;

int PixelHeight(const FontSpec& font)
{
    // The stored heights are pixels of a 96 dpi screen: the page's CSS pixels.
    return font.Height < 0 ? -font.Height : font.Height;
}

} // namespace

std::unique_ptr<FormPeer> platform::NewFormPeer(TForm& form, const FormDescription& description)
{
    return std::make_unique<WebFormPeer>(form, description);
}

WebFormPeer* PageForm()
{
    return pageForm;
}

WebFormPeer::WebFormPeer(TForm& form, const FormDescription& description) : form_(form)
{
    const std::u16string_view caption = description.Caption;
    kdom_create_form(caption.data(), caption.size());
    if (!pageForm)
        pageForm = this;
}

WebFormPeer::~WebFormPeer()
{
    if (pageForm == this)
        pageForm = nullptr;
}

std::unique_ptr<ControlPeer>
WebFormPeer::CreateControl(TControl& control, const ControlDescription& d, const FontSpec& font)
{
    const int id = static_cast<int>(controls_.size());
    controls_.push_back(&control);
    int kind = kWebLabel;
    switch (d.Class) {
    case ControlClass::TLabel:
        kind = kWebLabel;
        break;
    case ControlClass::TPanel:
        kind = kWebPanel;
        break;
    case ControlClass::TEdit:
        kind = kWebEdit;
        break;
    case ControlClass::TBitBtn:
        kind = kWebButton;
        break;
    }
    kdom_create_control(id, kind, d.Name, PixelHeight(font));
    const int height = PixelHeight(font);
    if (d.Class == ControlClass::TEdit)
        return std::make_unique<WebEditPeer>(control, id, height);
    // Decoding the pictures is most of the window's building; the page's
    // first look may show them already.
    if (d.Class == ControlClass::TBitBtn && !kdom_in_first_look(id))
        kdom_set_glyph(id, ButtonGlyph(d.Kind).data());
    return std::make_unique<WebControlPeer>(control, id, height);
}

int WebFormPeer::TextHeight(const FontSpec& font) const
{
    return kdom_line_height(PixelHeight(font));
}

void WebFormPeer::SetScrollExtent(const Extent& extent)
{
    extent_ = extent;
    kdom_set_extent(extent.Width, extent.Height, kLargestFit, kSmallestFit);
}

double WebFormPeer::FitScale(const Extent& available) const
{
    return ::FitScale(available, extent_, kLargestFit, kSmallestFit);
}

TControl* WebFormPeer::FocusedControl() const
{
    return ControlAt(kdom_focused_control());
}

TControl* WebFormPeer::ControlAt(int id) const
{
    if (id < 0 || static_cast<std::size_t>(id) >= controls_.size())
        return nullptr;
    return controls_[static_cast<std::size_t>(id)];
}

void WebFormPeer::Show()
{
    kdom_show_form();
    if (!shownOnce_) {
        shownOnce_ = true;
        if (!FocusedControl())
            form_.FirstShown();
    }
}

void WebFormPeer::Announce(std::u16string_view text)
{
    kdom_announce(text.data(), text.size());
}

void WebFormPeer::Close()
{
    kdom_close_form();
}

// The page's events. Each is a boundary like a toolkit's dispatch: nothing
// raised unwinds into the page's script.
extern "C" {

EMSCRIPTEN_KEEPALIVE int koerper_key(int key, int character, int shift, int ctrl, int alt)
{
    bool handled = false;
    RunGuarded([&] {
        if (WebFormPeer* form = PageForm()) {
            KeyStroke stroke;
            stroke.key = static_cast<Key>(key);
            stroke.character = static_cast<char16_t>(character);
            stroke.shift = shift != 0;
            stroke.ctrl = ctrl != 0;
            stroke.alt = alt != 0;
            handled = form->Form().HandleKey(stroke);
        }
    });
    return handled ? 1 : 0;
}

// The scale at which a touch screen's room shows the whole window.
EMSCRIPTEN_KEEPALIVE double koerper_fit(int width, int height)
{
    WebFormPeer* form = PageForm();
    return form ? form->FitScale({width, height}) : kLargestFit;
}

EMSCRIPTEN_KEEPALIVE void koerper_click(int id)
{
    RunGuarded([id] {
        if (WebFormPeer* form = PageForm())
            if (auto* button = dynamic_cast<TBitBtn*>(form->ControlAt(id)))
                button->Press();
    });
}

} // extern "C"
