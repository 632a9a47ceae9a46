#include "Application.h"
#include "ErrorDisplay.h"
#include "FloatingPoint.h"
#include "WebDom.h"

#include <emscripten/emscripten.h>

#include <string>

namespace {

class WebApplicationPeer : public ApplicationPeer {
  public:
    void SetTitle(std::u16string_view title) override
    {
        kdom_set_title(title.data(), title.size());
    }

    // The page's own event loop runs on; the program's objects stay alive
    // with it, as they do while a desktop loop runs.
    int Run(TForm* mainForm) override
    {
        if (mainForm) {
            kdom_mark("koerper-built");
            mainForm->Show();
            fpmode::Install();
        }
        emscripten_exit_with_live_runtime();
        return 0;
    }
};

} // namespace

std::unique_ptr<ApplicationPeer> platform::NewApplicationPeer(TApplication&)
{
    return std::make_unique<WebApplicationPeer>();
}

bool platform::CanStart()
{
    return true;
}

// The module's file: the title comes from its name.
std::u16string platform::ProgramPath()
{
    return u"Koerper.wasm";
}

std::u16string_view platform::PathSeparators()
{
    return u"/";
}

std::u16string platform::LowerCase(std::u16string_view text)
{
    // Lower case never lengthens a text by more than a factor of three.
    std::u16string lower(text.size() * 3, u'\0');
    lower.resize(kdom_lower_case(text.data(), text.size(), lower.data()));
    return lower;
}

char16_t platform::FoldCase(char16_t character)
{
    const std::u16string folded = LowerCase(std::u16string_view(&character, 1));
    return folded.size() == 1 ? folded.front() : character;
}

char16_t platform::UpperCase(char16_t character)
{
    return static_cast<char16_t>(kdom_upper_case(character));
}

std::u16string platform::DecimalSymbol()
{
    char16_t symbol[8] = {};
    const std::size_t length = kdom_decimal_symbol(symbol, std::size(symbol));
    return {symbol, length};
}

std::u16string_view platform::LineBreak()
{
    return u"\n";
}

platform::CodeLocation platform::LocateCode(const void* address)
{
    // A code address is an offset in the module's code.
    return {u"Koerper.wasm", reinterpret_cast<std::uintptr_t>(address)};
}

void platform::ShowErrorBox(std::u16string_view caption, std::u16string_view text, BoxKind kind)
{
    kdom_show_error_box(caption.data(), caption.size(), text.data(), text.size(),
                        kind == BoxKind::StartupFailure ? 1 : 0);
}

void platform::CancelMouseCapture()
{
}

extern "C" {

// The browser announces a change of the user's languages.
EMSCRIPTEN_KEEPALIVE void koerper_locale_changed()
{
    RunGuarded([] { TApplication::ReadLocaleSettings(); });
}

} // extern "C"
