#include "ErrorDisplay.h"
#include "Win32Backend.h"
#include "Win32BoxCopy.h"
#include "Win32Text.h"

#include <algorithm>
#include <vector>

namespace {

bool IsLeadSurrogate(wchar_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}

// Measures texts as the message box lays them out: in the system's message
// font, broken at blanks, within two thirds of the monitor's work area.
class BoxLayout final : public BoxMeasure {
  public:
    explicit BoxLayout(HWND onWindow)
    {
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        GetMonitorInfoW(MonitorFromWindow(onWindow, MONITOR_DEFAULTTOPRIMARY), &monitor);
        maxWidth_ = (monitor.rcWork.right - monitor.rcWork.left) * 2 / 3;
        maxHeight_ = (monitor.rcWork.bottom - monitor.rcWork.top) * 2 / 3;
        NONCLIENTMETRICSW metrics{};
        metrics.cbSize = sizeof metrics;
        if (SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
            font_ = CreateFontIndirectW(&metrics.lfMessageFont);
        dc_ = CreateCompatibleDC(nullptr);
        previous_ = SelectObject(dc_, font_ ? font_ : GetStockObject(DEFAULT_GUI_FONT));
        TEXTMETRICW text{};
        GetTextMetricsW(dc_, &text);
        lineHeight_ = std::max<LONG>(text.tmHeight, 1);
        charWidth_ = std::max<LONG>(text.tmAveCharWidth, 1);
    }
    ~BoxLayout()
    {
        SelectObject(dc_, previous_);
        DeleteDC(dc_);
        if (font_)
            DeleteObject(font_);
    }
    BoxLayout(const BoxLayout&) = delete;
    BoxLayout& operator=(const BoxLayout&) = delete;

    // The text as the box is given it. The box breaks lines at blanks only
    // and measures a longer run without one, such as a long number, as wider
    // than itself. Such runs get a blank wherever a line of the box is full,
    // where the box then breaks them (a line break in the text would make it
    // measure each such line twice).
    std::wstring Broken(std::u16string_view message) const
    {
        const std::wstring_view text(reinterpret_cast<const wchar_t*>(message.data()),
                                     message.size());
        std::wstring out;
        out.reserve(text.size() + text.size() / 32);
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = start;
            while (end < text.size() && !IsBlank(text[end]))
                ++end;
            AppendRun(text.substr(start, end - start), out);
            start = end;
            while (start < text.size() && IsBlank(text[start]))
                out += text[start++];
        }
        return out;
    }

    // Judged as the box will show it, broken runs and all.
    bool Fits(std::u16string_view message) const override
    {
        const std::wstring text = Broken(message);
        RECT r{0, 0, maxWidth_, 0};
        DrawTextW(dc_, text.data(), static_cast<int>(text.size()), &r,
                  DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
        return r.right <= maxWidth_ && r.bottom <= maxHeight_;
    }
    std::size_t Capacity() const override
    {
        return static_cast<std::size_t>((maxHeight_ / lineHeight_ + 1) *
                                        (maxWidth_ / charWidth_ + 1));
    }

  private:
    static bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n'; }

    void AppendRun(std::wstring_view run, std::wstring& out) const
    {
        while (!run.empty()) {
            // No character is narrower than a pixel: at most as many as the
            // box is wide are measured at a time.
            const int measured = static_cast<int>(std::min<std::size_t>(run.size(), maxWidth_ + 1));
            int fit = 0;
            SIZE size{};
            // A character's width to spare: the box may round its own width
            // down and would then break the line again.
            GetTextExtentExPointW(dc_, run.data(), measured, maxWidth_ - charWidth_, &fit, nullptr,
                                  &size);
            auto count = static_cast<std::size_t>(std::max(fit, 1));
            if (count >= run.size()) {
                out += run;
                return;
            }
            if (count > 1 && IsLeadSurrogate(run[count - 1]))
                --count;
            out += run.substr(0, count);
            out += L' ';
            run.remove_prefix(count);
        }
    }

    HDC dc_ = nullptr;
    HFONT font_ = nullptr;
    HGDIOBJ previous_ = nullptr;
    LONG maxWidth_ = 0, maxHeight_ = 0, lineHeight_ = 1, charWidth_ = 1;
};

// What the neutral rule chose, broken for the box as it was measured.
std::wstring Shown(std::u16string_view message, HWND onWindow)
{
    const BoxLayout layout(onWindow);
    return layout.Broken(ShownMessage(message, layout));
}

BOOL CALLBACK CollectEnabled(HWND window, LPARAM list)
{
    if (IsWindowVisible(window) && IsWindowEnabled(window))
        reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
    return TRUE;
}

} // namespace

void platform::ShowErrorBox(std::u16string_view caption, std::u16string_view message, BoxKind kind)
{
    const std::wstring title = Wide(caption);
    const FloatingPointModeGuard guard;
    if (kind == BoxKind::StartupFailure) {
        // No owner; modal to every window of the program.
        const std::wstring text = Shown(message, GetActiveWindow());
        const BoxCopy copy(caption, message);
        MessageBoxW(nullptr, text.c_str(), title.c_str(), MB_OK | MB_ICONSTOP | MB_TASKMODAL);
        return;
    }

    const HWND active = GetActiveWindow();
    const HWND owner = win32::ApplicationWindow();
    const std::wstring text = Shown(message, active);
    // The box opens on the monitor of the window that is active now; the
    // owner is only the taskbar entry, so it moves there first.
    if (owner && active && active != owner) {
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        if (GetMonitorInfoW(MonitorFromWindow(active, MONITOR_DEFAULTTONEAREST), &monitor))
            SetWindowPos(owner, nullptr, (monitor.rcWork.left + monitor.rcWork.right) / 2,
                         (monitor.rcWork.top + monitor.rcWork.bottom) / 2, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // Every other window of the program takes no input while the box is open.
    std::vector<HWND> disabled;
    EnumThreadWindows(GetCurrentThreadId(), &CollectEnabled, reinterpret_cast<LPARAM>(&disabled));
    for (const HWND window : disabled)
        EnableWindow(window, FALSE);
    {
        const BoxCopy copy(caption, message);
        MessageBoxW(owner, text.c_str(), title.c_str(), MB_OK | MB_ICONSTOP);
    }
    for (const HWND window : disabled)
        if (IsWindow(window))
            EnableWindow(window, TRUE);
    if (active && IsWindow(active))
        SetActiveWindow(active);
}

void platform::CancelMouseCapture()
{
    // The window that holds the capture is told to cancel its mode, so a
    // button held down is released.
    if (const HWND capture = GetCapture())
        SendMessageW(capture, WM_CANCELMODE, 0, 0);
    ReleaseCapture();
}
