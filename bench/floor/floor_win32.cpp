// The least a Win32 program with Koerper's window can cost: a hidden owner
// window for the taskbar, Form1 with the same twenty controls at the same
// places in the same fonts, plain system controls, and nothing else.
// Koerper.exe's start-up and memory under Wine are measured against it.
#include <windows.h>

namespace {

// Set first in wWinMain, because Register and Child both read it.
HINSTANCE instance;

HFONT Font(const wchar_t* face, int height)
{
    // A negative height asks for the character height in pixels; a positive one would mean the
    // cell height, which includes the internal leading.
    return CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       DEFAULT_PITCH | FF_DONTCARE, face);
}

// Paints a raised panel with centred text. The text is the window's own title; the font comes from
// GWLP_USERDATA, where Child puts it, because DefWindowProcW does not keep a font sent with
// WM_SETFONT.
LRESULT CALLBACK PanelProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != WM_PAINT)
        return DefWindowProcW(window, message, wParam, lParam);
    PAINTSTRUCT paint;
    // BeginPaint validates the update region; without it Windows would go on sending WM_PAINT. It
    // must be paired with EndPaint.
    const HDC dc = BeginPaint(window, &paint);
    RECT frame;
    GetClientRect(window, &frame);
    FillRect(dc, &frame, GetSysColorBrush(COLOR_BTNFACE));
    DrawEdge(dc, &frame, BDR_RAISEDINNER, BF_RECT);
    const HGDIOBJ previous =
        SelectObject(dc, reinterpret_cast<HFONT>(GetWindowLongPtrW(window, GWLP_USERDATA)));
    // Takes up to 127 characters and the closing null; a longer title would be cut.
    wchar_t text[128];
    const int length = GetWindowTextW(window, text, 128);
    // Lets the panel's fill show between the letters instead of a box in the background colour.
    SetBkMode(dc, TRANSPARENT);
    DrawTextW(dc, text, length, &frame, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    // The old font goes back before the device context is released, so the panel's font is not
    // left selected in it.
    SelectObject(dc, previous);
    EndPaint(window, &paint);
    return 0;
}

LRESULT CALLBACK FormProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CLOSE:
        // Ends the message loop directly. DefWindowProcW would destroy the window instead, and the
        // loop would run on; here the windows go when the process ends.
        PostQuitMessage(0);
        return 0;
    case WM_CTLCOLORSTATIC:
        // Text background and returned brush need the same colour: the first fills behind the
        // letters, the second the rest of the label. The system owns this brush, so it is not
        // deleted.
        SetBkColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_BTNFACE));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

void Register(const wchar_t* name, WNDPROC procedure)
{
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
    windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    windowClass.lpszClassName = name;
    RegisterClassExW(&windowClass);
}

HWND Child(HWND parent, DWORD exStyle, const wchar_t* cls, const wchar_t* text, DWORD style, int x,
           int y, int width, int height, HFONT font)
{
    // Counts on across calls, so the twenty controls get the ids 1 to 20. For a child window the
    // menu parameter carries the id.
    static int id = 0;
    const HWND child = CreateWindowExW(
        exStyle, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, width, height, parent,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(++id)), instance, nullptr);
    // The panels read the font from here, the system controls take it from WM_SETFONT; doing both
    // lets one helper create either kind.
    SetWindowLongPtrW(child, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(font));
    SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return child;
}

} // namespace

int WINAPI wWinMain(HINSTANCE self, HINSTANCE, PWSTR, int show)
{
    instance = self;
    // A class must be registered before a window of it can be created.
    Register(L"FloorApplication", DefWindowProcW);
    Register(L"FloorForm", FormProcedure);
    Register(L"FloorPanel", PanelProcedure);
    const HFONT text = Font(L"MS Sans Serif", -16);
    const HFONT small = Font(L"MS Sans Serif", -13);
    const HFONT form = Font(L"MS Sans Serif", -11);
    const HFONT large = Font(L"Microsoft Sans Serif", -24);

    // The taskbar entry: a zero-size window that owns Form1.
    const HWND application = CreateWindowExW(
        0, L"FloorApplication", L"Floor", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX,
        GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2, 0, 0, nullptr,
        nullptr, instance, nullptr);
    // Shown even at size zero, since a hidden window gets no taskbar entry.
    ShowWindow(application, SW_SHOWNORMAL);
    // For a top-level window the parent argument names the owner, and an owned window gets no
    // taskbar entry of its own by default. WS_CLIPCHILDREN keeps the form's background fill off
    // the controls.
    const HWND w = CreateWindowExW(0, L"FloorForm", L"Form1", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                                   444, 225, 964, 656, application, nullptr, instance, nullptr);

    // Tab visits the WS_TABSTOP controls in the order of their creation, so moving one of these
    // calls changes the keyboard order.
    Child(w, 0, L"STATIC", L"", SS_LEFT, 96, 212, 4, 20, text);
    Child(w, 0, L"STATIC", L"", SS_LEFT, 456, 212, 4, 20, text);
    Child(w, 0, L"STATIC", L"Höhe", SS_LEFT, 104, 268, 39, 20, text);
    Child(w, 0, L"STATIC", L"Oberfläche", SS_LEFT, 112, 428, 78, 20, text);
    Child(w, 0, L"STATIC", L"Volumen", SS_LEFT, 432, 428, 63, 20, text);
    Child(w, 0, L"STATIC", L"mm", SS_LEFT, 368, 212, 26, 20, text);
    Child(w, 0, L"STATIC", L"mm", SS_LEFT, 720, 212, 26, 20, text);
    Child(w, 0, L"STATIC", L"mm", SS_LEFT, 344, 268, 26, 20, text);
    Child(w, 0, L"FloorPanel", L"Berechnung von Oberflächen und Volumen von Körpern", 0, 200, 48,
          633, 81, large);
    Child(w, 0, L"BUTTON", L"&Würfel", WS_TABSTOP, 376, 328, 113, 41, small);
    Child(w, 0, L"BUTTON", L"&Zylinder", WS_TABSTOP, 104, 328, 113, 41, small);
    Child(w, 0, L"BUTTON", L"&Kegel", WS_TABSTOP, 240, 328, 113, 41, small);
    const DWORD edit = WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL;
    Child(w, WS_EX_CLIENTEDGE, L"EDIT", L"Durchmesser/Länge", edit, 208, 208, 153, 28, text);
    Child(w, WS_EX_CLIENTEDGE, L"EDIT", L"", edit, 208, 264, 121, 28, text);
    Child(w, WS_EX_CLIENTEDGE, L"EDIT", L"Breite", edit, 584, 208, 121, 28, text);
    Child(w, WS_EX_CLIENTEDGE, L"EDIT", L"", edit, 232, 424, 121, 28, text);
    Child(w, WS_EX_CLIENTEDGE, L"EDIT", L"", edit, 552, 424, 121, 28, text);
    Child(w, 0, L"BUTTON", L"&Schließen", WS_TABSTOP, 624, 512, 169, 33, text);
    Child(w, 0, L"FloorPanel", L"Bitte Werte eingeben!", 0, 104, 160, 569, 33, small);
    Child(w, 0, L"BUTTON", L"&Wiederholen", WS_TABSTOP, 696, 328, 113, 41, form);

    ShowWindow(w, show == SW_SHOWDEFAULT ? SW_SHOWNORMAL : show);
    // Has the form painted at once instead of when the message queue runs empty.
    UpdateWindow(w);
    MSG message;
    // GetMessageW gives 0 for WM_QUIT and -1 for an error; testing for > 0 ends the loop in both
    // cases.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        // Handles Tab and the Alt mnemonics. A message it has used must not be dispatched again.
        if (IsDialogMessageW(w, &message))
            continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
