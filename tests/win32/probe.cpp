// The harness's own test program: one window "Form1" with a field and a
// button that opens an error box, enough to prove that the harness finds,
// drives and reads a program. Until the Win32 backend exists it also stands
// in for Koerper.exe.
#include <windows.h>

namespace {

constexpr int kButtonId = 101;

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE: {
        const auto instance = reinterpret_cast<LPCREATESTRUCTW>(lParam)->hInstance;
        const HWND edit = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"12,5",
                                          WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, 16,
                                          16, 153, 28, window, nullptr, instance, nullptr);
        CreateWindowExW(0, L"BUTTON", L"&Fehler", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 16, 60, 113,
                        41, window, reinterpret_cast<HMENU>(kButtonId), instance, nullptr);
        SetFocus(edit);
        return 0;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == kButtonId && HIWORD(wParam) == BN_CLICKED)
            MessageBoxW(window, L"Platzhalter", L"Koerper", MB_OK | MB_ICONSTOP);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

// Why the probe could not show its window, for the harness's failure report.
int Failed(const char* call)
{
    char line[96];
    const int length = wsprintfA(line, "%s failed: error %lu\n", call, GetLastError());
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), line, static_cast<DWORD>(length), &written, nullptr);
    return 1;
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show)
{
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconW(instance, L"MAINICON");
    windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = L"TForm1";
    if (!RegisterClassExW(&windowClass))
        return Failed("RegisterClassExW");
    const HWND window = CreateWindowExW(0, L"TForm1", L"Form1", WS_OVERLAPPEDWINDOW, 444, 225, 400,
                                        200, nullptr, nullptr, instance, nullptr);
    if (!window)
        return Failed("CreateWindowExW");
    ShowWindow(window, show);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (IsDialogMessageW(window, &message))
            continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return static_cast<int>(message.wParam);
}
