#include "Win32BoxCopy.h"

#include "Win32Text.h"

#include <windows.h>

#include <cstring>

namespace {

// One box at a time: the thread is inside MessageBoxW while it is open.
HHOOK hook = nullptr;
std::wstring copied;

bool IsBox(HWND window)
{
    wchar_t name[16] = {};
    return window && GetClassNameW(window, name, 16) && std::wcscmp(name, L"#32770") == 0;
}

void Copy(HWND box)
{
    if (!OpenClipboard(box))
        return;
    EmptyClipboard();
    const std::size_t bytes = (copied.size() + 1) * sizeof(wchar_t);
    if (const HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes)) {
        if (void* target = GlobalLock(memory)) {
            std::memcpy(target, copied.c_str(), bytes);
            GlobalUnlock(memory);
            if (!SetClipboardData(CF_UNICODETEXT, memory))
                GlobalFree(memory);
        } else {
            GlobalFree(memory);
        }
    }
    CloseClipboard();
}

// The box's modal loop shows each message here before the dialog sees it.
LRESULT CALLBACK Filter(int code, WPARAM wParam, LPARAM lParam)
{
    const auto* message = reinterpret_cast<const MSG*>(lParam);
    if (code == MSGF_DIALOGBOX && message->message == WM_KEYDOWN &&
        (message->wParam == 'C' || message->wParam == VK_INSERT) && GetKeyState(VK_CONTROL) < 0 &&
        GetKeyState(VK_MENU) >= 0) {
        const HWND box = GetAncestor(message->hwnd, GA_ROOT);
        if (IsBox(box)) {
            Copy(box);
            return 1;
        }
    }
    return CallNextHookEx(hook, code, wParam, lParam);
}

} // namespace

BoxCopy::BoxCopy(std::u16string_view caption, std::u16string_view message)
{
    // As the system's box writes itself out: caption, text and button
    // between rules.
    const std::wstring rule = L"---------------------------\r\n";
    copied =
        rule + Wide(caption) + L"\r\n" + rule + Wide(message) + L"\r\n" + rule + L"OK\r\n" + rule;
    hook = SetWindowsHookExW(WH_MSGFILTER, &Filter, nullptr, GetCurrentThreadId());
}

BoxCopy::~BoxCopy()
{
    if (hook)
        UnhookWindowsHookEx(hook);
    hook = nullptr;
    copied.clear();
    copied.shrink_to_fit();
}
