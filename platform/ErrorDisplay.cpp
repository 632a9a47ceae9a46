/*
 * Turns exceptions into text and shows it. RunGuarded catches what a handler throws and hands it
 * to ShowException, which goes through PresentError to the installed presenter or, without one, to
 * the platform's box. ShownMessage separately shortens a text to what a given box can hold.
 */
#include "ErrorDisplay.h"

#include "Application.h"
#include "Exceptions.h"

#include <algorithm>
#include <new>

namespace {

ErrorPresenter& Presenter()
{
    static ErrorPresenter presenter;
    return presenter;
}

std::u16string Ascii(std::string_view text)
{
    return {text.begin(), text.end()};
}

bool IsLeadSurrogate(char16_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}
bool IsTrailSurrogate(char16_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

// The first and the last `count` characters, no surrogate pair cut apart.
std::u16string_view Head(std::u16string_view text, std::size_t count)
{
    // The size test comes first so that the index stays in range; a pair split by the cut loses
    // its lead half too.
    if (count > 0 && count < text.size() && IsLeadSurrogate(text[count - 1]))
        --count;
    return text.substr(0, count);
}
std::u16string_view Tail(std::u16string_view text, std::size_t count)
{
    std::size_t from = text.size() - std::min(count, text.size());
    if (from > 0 && from < text.size() && IsTrailSurrogate(text[from]))
        ++from;
    return text.substr(from);
}

} // namespace

std::u16string ShownMessage(std::u16string_view message, const BoxMeasure& box)
{
    // Laying out a huge message whole would stall the program: ever longer
    // starts of it are measured until one no longer fits or it is the whole
    // message.
    std::size_t count = std::max<std::size_t>(box.Capacity(), 1);
    // With a capacity of 100 and 1000 characters, starts of 100, 200, 400 and 800 are tried, then
    // the whole.
    for (;; count *= 2) {
        const bool whole = count >= message.size();
        if (!box.Fits(whole ? message : Head(message, count)))
            break;
        if (whole)
            return std::u16string(message);
    }
    // The limit to the message's size before halving keeps head and tail from overlapping. If 400
    // failed, 200 from each end are tried, then 150, 112 and so on; rounding down ends the loop at
    // 0.
    for (count = std::min(count, message.size()) / 2; count > 0; count = count * 3 / 4) {
        std::u16string shown(Head(message, count));
        shown += u" … ";
        shown += Tail(message, count);
        if (box.Fits(shown))
            return shown;
    }
    return u"…";
}

std::u16string WithFullStop(std::u16string_view message)
{
    std::u16string shown(message);
    // Compares character codes: letters and digits lie above the full stop and get one, "!" lies
    // below and does not.
    if (!shown.empty() && shown.back() > u'.')
        shown += u'.';
    return shown;
}

std::u16string StartupFailureText(const Exception& error, std::u16string_view moduleName,
                                  std::uintptr_t offset, std::u16string_view lineBreak)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::u16string address(8, u'0');
    // Fills from the right, four bits a digit: 0x1A2B gives 00001A2B. Bits above the lowest 32 are
    // not shown.
    for (int i = 7; i >= 0; --i, offset >>= 4)
        address[static_cast<std::size_t>(i)] = static_cast<char16_t>(digits[offset & 0xF]);

    const std::u16string& message = error.Message();
    std::u16string text = u"Exception " + Ascii(error.ClassName()) + u" in Modul ";
    text += moduleName;
    text += u" bei " + address + u".";
    text += lineBreak;
    text += message;
    if (!message.empty() && message.back() != u'.')
        text += u'.';
    text += lineBreak;
    return text;
}

void SetErrorPresenter(ErrorPresenter presenter)
{
    // An empty presenter brings the platform's box back.
    Presenter() = std::move(presenter);
}

void PresentError(std::u16string_view caption, std::u16string_view text, platform::BoxKind kind)
{
    if (Presenter()) {
        Presenter()(std::u16string(caption), std::u16string(text));
        return;
    }
    platform::ShowErrorBox(caption, text, kind);
}

void ShowException(const Exception& error)
{
    // A button held down by the mouse is released before the box appears.
    platform::CancelMouseCapture();
    PresentError(ApplicationTitle(), WithFullStop(error.Message()));
}

void RunGuarded(const std::function<void()>& handler) noexcept
{
    // Since the function is noexcept, an exception of any type not caught below ends the program.
    try {
        handler();
    } catch (const Exception& error) {
        ShowException(error);
    } catch (const std::bad_alloc&) {
        ShowException(OutOfMemoryError());
    }
}
