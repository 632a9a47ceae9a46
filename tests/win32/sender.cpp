// Test sender: does to another program's windows what the shell and the
// system do and the tests cannot do with X events: the taskbar entry's
// commands, the announcement of changed settings, the taskbar's re-creation,
// a user's change of the decimal symbol, and resizing and scrolling.
//
//   syscommand HWND restore|minimize|close
//   settingchange                 broadcasts WM_SETTINGCHANGE ("intl")
//   taskbarcreated                broadcasts the "TaskbarCreated" message
//   decimal SYMBOL                sets the user's decimal symbol
//   size HWND WIDTH HEIGHT        resizes a window
//   scroll HWND h|v               scrolls a window one line right or down
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr UINT kTimeoutMs = 5000;

HWND HandleFrom(const char* text)
{
    return reinterpret_cast<HWND>(std::strtoull(text, nullptr, 10));
}

std::wstring WideFrom(const char* text)
{
    const int size = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), size);
    wide.resize(static_cast<std::size_t>(size > 0 ? size - 1 : 0));
    return wide;
}

bool Broadcast(UINT message, WPARAM wParam, LPARAM lParam)
{
    DWORD_PTR result = 0;
    return SendMessageTimeoutW(HWND_BROADCAST, message, wParam, lParam, SMTO_ABORTIFHUNG,
                               kTimeoutMs, &result) != 0;
}

bool Run(int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "syscommand" && argc == 4) {
        const std::string what = argv[3];
        const WPARAM code = what == "restore"    ? SC_RESTORE
                            : what == "minimize" ? SC_MINIMIZE
                            : what == "close"    ? SC_CLOSE
                                                 : 0;
        return code && PostMessageW(HandleFrom(argv[2]), WM_SYSCOMMAND, code, 0);
    }
    if (command == "settingchange" && argc == 2)
        return Broadcast(WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"intl"));
    if (command == "taskbarcreated" && argc == 2)
        return Broadcast(RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
    if (command == "decimal" && argc == 3) {
        const std::wstring symbol = WideFrom(argv[2]);
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Control Panel\\International", 0, KEY_SET_VALUE,
                          &key) != ERROR_SUCCESS)
            return false;
        const LONG written = RegSetValueExW(
            key, L"sDecimal", 0, REG_SZ, reinterpret_cast<const BYTE*>(symbol.c_str()),
            static_cast<DWORD>((symbol.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
        return written == ERROR_SUCCESS;
    }
    if (command == "size" && argc == 5)
        return SetWindowPos(HandleFrom(argv[2]), nullptr, 0, 0, std::atoi(argv[3]),
                            std::atoi(argv[4]), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE) != 0;
    if (command == "scroll" && argc == 4) {
        const UINT message = std::strcmp(argv[3], "h") == 0 ? WM_HSCROLL : WM_VSCROLL;
        DWORD_PTR result = 0;
        return SendMessageTimeoutW(HandleFrom(argv[2]), message, SB_LINEDOWN, 0, SMTO_ABORTIFHUNG,
                                   kTimeoutMs, &result) != 0;
    }
    std::fprintf(stderr, "sender: unknown command\n");
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    return Run(argc, argv) ? 0 : 1;
}
