#include "ErrorDisplay.h"
#include "Win32Backend.h"
#include "Win32Text.h"

#include <vector>

namespace {

// Laying out a huge text would stall the box; beyond this many characters
// it shows the message's start and end.
constexpr std::size_t kLongMessage = 400;

bool IsTrailSurrogate(char16_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

std::wstring Shown(std::u16string_view text)
{
    if (text.size() <= kLongMessage)
        return Wide(text);
    // Cut between characters, never inside a surrogate pair.
    std::size_t head = kLongMessage / 2;
    if (IsTrailSurrogate(text[head]))
        --head;
    std::size_t tail = text.size() - kLongMessage / 4;
    if (IsTrailSurrogate(text[tail]))
        ++tail;
    std::u16string shortened(text.substr(0, head));
    shortened += u" … ";
    shortened += text.substr(tail);
    return Wide(shortened);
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
    const std::wstring text = Shown(message);
    const std::wstring title = Wide(caption);
    const FloatingPointModeGuard guard;
    if (kind == BoxKind::StartupFailure) {
        // No owner; modal to every window of the program.
        MessageBoxW(nullptr, text.c_str(), title.c_str(), MB_OK | MB_ICONSTOP | MB_TASKMODAL);
        return;
    }

    const HWND active = GetActiveWindow();
    const HWND owner = win32::ApplicationWindow();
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
    MessageBoxW(owner, text.c_str(), title.c_str(), MB_OK | MB_ICONSTOP);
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
