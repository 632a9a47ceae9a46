/*
 * Runs the program's window side on Windows and supplies the platform functions for locale, letter
 * case, paths and code addresses. The peer's constructor notes the launcher's show request and
 * creates the application window, SetTitle shows it as the taskbar entry, and Run shows the main
 * form and dispatches messages until the program quits. Procedure hands the window's messages to
 * Handle, which passes closing, restoring and focus on to the main form. The free functions share
 * applicationWindow and localeQuery, and FloatingPointModeGuard undoes changes to the
 * floating-point modes around window calls.
 */
#include "Application.h"
#include "Win32Backend.h"
#include "Win32Form.h"
#include "Win32Text.h"

#include <xmmintrin.h>

namespace {

constexpr wchar_t kApplicationClass[] = L"TApplication";

HWND applicationWindow = nullptr;
win32::LocaleQuery localeQuery = &GetLocaleInfoW;

bool Minimising(int show)
{
    return show == SW_SHOWMINIMIZED || show == SW_MINIMIZE || show == SW_SHOWMINNOACTIVE ||
           show == SW_FORCEMINIMIZE;
}

class Win32ApplicationPeer : public ApplicationPeer {
  public:
    explicit Win32ApplicationPeer(TApplication& application) : application_(application)
    {
        // The launcher's show request, noted before any window exists.
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        GetStartupInfoW(&startup);
        // wShowWindow has a meaning only when the flag is set. Run uses the noted value later,
        // when the main form exists.
        showRequest_ =
            (startup.dwFlags & STARTF_USESHOWWINDOW) ? startup.wShowWindow : SW_SHOWNORMAL;
        taskbarCreated_ = RegisterWindowMessageW(L"TaskbarCreated");

        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = &Procedure;
        windowClass.hInstance = win32::Instance();
        windowClass.hIcon = win32::ApplicationIcon(GetSystemMetrics(SM_CXICON));
        windowClass.hIconSm = win32::ApplicationIcon(GetSystemMetrics(SM_CXSMICON));
        windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
        windowClass.lpszClassName = kApplicationClass;
        RegisterClassExW(&windowClass);

        // Zero size in the middle of the screen: shown, it is only the
        // taskbar entry, with the title as its text and the icon as its icon.
        const int x = GetSystemMetrics(SM_CXSCREEN) / 2;
        const int y = GetSystemMetrics(SM_CYSCREEN) / 2;
        window_ = win32::CreateSystemWindow(0, kApplicationClass, L"",
                                            WS_POPUP | WS_CAPTION | WS_CLIPSIBLINGS | WS_SYSMENU |
                                                WS_MINIMIZEBOX,
                                            x, y, 0, 0, nullptr, nullptr);
        // Messages sent during creation arrive before this line; Procedure then finds a null
        // pointer and leaves them to DefWindowProcW.
        SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        applicationWindow = window_;
    }

    ~Win32ApplicationPeer() override
    {
        if (applicationWindow == window_)
            applicationWindow = nullptr;
        // DestroyWindow sends messages that still reach Handle, so it must run while the members
        // exist.
        DestroyWindow(window_);
    }

    void SetTitle(std::u16string_view title) override
    {
        // The system keeps at most 255 characters of it.
        SetWindowTextW(window_, Wide(title.substr(0, 255)).c_str());
        // Shown at zero size, the window is only the taskbar entry; shown
        // before the main window exists, so that a taskbar that looks again
        // only when windows come and go has seen it.
        const FloatingPointModeGuard guard;
        ShowWindow(window_, SW_SHOWNOACTIVATE);
    }

    int Run(TForm* mainForm) override
    {
        // Without a form, or with a peer of another type, nothing is shown, but the loop below
        // still runs.
        mainForm_ = mainForm ? dynamic_cast<Win32Form*>(&mainForm->Peer()) : nullptr;
        if (mainForm_) {
            const FloatingPointModeGuard guard;
            if (Minimising(showRequest_)) {
                // Only the taskbar entry; restoring it shows the main window.
                ShowWindow(window_, SW_SHOWMINNOACTIVE);
            } else {
                // A request that is neither minimised nor maximised counts as normal; even SW_HIDE
                // shows the form.
                mainForm_->ShowInState(showRequest_ == SW_SHOWMAXIMIZED ? SW_SHOWMAXIMIZED
                                                                        : SW_SHOWNORMAL);
            }
        }
        // GetMessageW returns 0 for WM_QUIT and -1 for an error; the test for more than 0 ends the
        // loop on both.
        MSG message;
        // The thread sleeps in GetMessageW while the queue is empty.
        while (GetMessageW(&message, nullptr, 0, 0) > 0) {
            // A message that PreTranslate takes is neither turned into characters nor dispatched.
            if (Win32Form::PreTranslate(message))
                continue;
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        mainForm_ = nullptr;
        return 0;
    }

  private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        auto* self =
            reinterpret_cast<Win32ApplicationPeer*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (self) {
            LRESULT result = 0;
            if (self->Handle(message, wParam, lParam, result))
                return result;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }

    // True means that the message is dealt with and result is its answer, 0 unless a case sets it.
    // False passes it on to DefWindowProcW, even where work was done here first.
    bool Handle(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
    {
        // The number is assigned at run time, so it cannot be a case label. Registration gives 0
        // on failure, which would otherwise match WM_NULL.
        if (message == taskbarCreated_ && taskbarCreated_ != 0) {
            win32::SettingsChanged();
            return false;
        }
        switch (message) {
        case WM_SETTINGCHANGE:
            win32::SettingsChanged();
            return false;
        case WM_CLOSE:
            // The taskbar entry's close item closes the main window.
            if (TForm* form = application_.MainForm())
                Guarded([form] { form->Close(); });
            return true;
        case WM_SYSCOMMAND:
            // The system uses the low four bits itself, so they are masked off: 0xF122 becomes
            // 0xF120, SC_RESTORE. The default handling comes first, so the taskbar entry is
            // restored before the main form.
            if ((wParam & 0xFFF0) == SC_RESTORE && IsIconic(window_)) {
                result = DefWindowProcW(window_, message, wParam, lParam);
                if (mainForm_)
                    mainForm_->RestoreFromTaskbar();
                return true;
            }
            return false;
        case WM_SETFOCUS:
            // The taskbar entry activated: the main window takes over.
            if (mainForm_ && mainForm_->Usable()) {
                SetFocus(mainForm_->Window());
                return true;
            }
            return false;
        case WM_QUERYENDSESSION:
            // There is no close query: the program agrees at once.
            result = TRUE;
            return true;
        // wParam is zero when the end of the session was called off; the program then runs on.
        case WM_ENDSESSION:
            if (wParam)
                PostQuitMessage(0);
            return true;
        default:
            return false;
        }
    }

    TApplication& application_;
    HWND window_ = nullptr;
    Win32Form* mainForm_ = nullptr;
    int showRequest_ = SW_SHOWNORMAL;
    UINT taskbarCreated_ = 0;
};

} // namespace

FloatingPointModeGuard::FloatingPointModeGuard() noexcept
{
    // Both control registers are noted, the x87 control word and the SSE one, since either can be
    // changed alone.
    asm volatile("fnstcw %0" : "=m"(controlWord_));
    csr_ = _mm_getcsr();
}

FloatingPointModeGuard::~FloatingPointModeGuard()
{
    unsigned short now = 0;
    asm volatile("fnstcw %0" : "=m"(now));
    if (now != controlWord_)
        asm volatile("fldcw %0" : : "m"(controlWord_));
    // The control bits as before; the condition flags as they are now.
    const unsigned int csr = _mm_getcsr();
    // The low six bits are the exception flags. With 0x1F80 saved and 0x9FA0 now, the control bits
    // differ and 0x1FA0 is written: the old modes with the new flag 0x20 kept.
    if ((csr & ~0x3FU) != (csr_ & ~0x3FU))
        _mm_setcsr((csr_ & ~0x3FU) | (csr & 0x3FU));
}

HINSTANCE win32::Instance()
{
    return GetModuleHandleW(nullptr);
}

HWND win32::ApplicationWindow()
{
    return applicationWindow;
}

HICON win32::ApplicationIcon(int size)
{
    // Shared icons belong to the system, so callers must not destroy them. If MAINICON cannot be
    // loaded, a system icon takes its place.
    if (auto* icon = static_cast<HICON>(LoadImageW(Instance(), L"MAINICON", IMAGE_ICON, size, size,
                                                   LR_DEFAULTCOLOR | LR_SHARED)))
        return icon;
    return static_cast<HICON>(
        LoadImageW(nullptr, MAKEINTRESOURCEW(32512), IMAGE_ICON, size, size, LR_SHARED));
}

HWND win32::CreateSystemWindow(DWORD exStyle, const wchar_t* className, const wchar_t* text,
                               DWORD style, int x, int y, int width, int height, HWND parent,
                               HMENU menu)
{
    const FloatingPointModeGuard guard;
    return CreateWindowExW(exStyle, className, text, style, x, y, width, height, parent, menu,
                           Instance(), nullptr);
}

// Null brings GetLocaleInfoW back, so localeQuery is never null and DecimalSymbol calls it without
// a check.
void win32::SetLocaleQuery(LocaleQuery query)
{
    localeQuery = query ? query : &GetLocaleInfoW;
}

void win32::SettingsChanged()
{
    // The thread's locale comes first, because DecimalSymbol asks with GetThreadLocale and would
    // otherwise still get the old user's choice.
    SetThreadLocale(GetUserDefaultLCID());
    TApplication::ReadLocaleSettings();
}

std::unique_ptr<ApplicationPeer> platform::NewApplicationPeer(TApplication& application)
{
    return std::make_unique<Win32ApplicationPeer>(application);
}

bool platform::CanStart()
{
    return true;
}

std::u16string platform::ProgramPath()
{
    // The title's rule reads at most 255 characters of the path.
    wchar_t path[256] = {};
    // A path that does not fit gives 256, the buffer's size, and 255 characters are kept; a
    // failure gives 0 and so an empty path.
    const DWORD length = GetModuleFileNameW(nullptr, path, 256);
    return Utf16(std::wstring_view(path, length < 256 ? length : 255));
}

std::u16string_view platform::PathSeparators()
{
    return u"\\/";
}

std::u16string platform::LowerCase(std::u16string_view text)
{
    std::wstring lower = Wide(text);
    if (!lower.empty())
        CharLowerBuffW(lower.data(), static_cast<DWORD>(lower.size()));
    return Utf16(lower);
}

// Folding is upper-casing here: "a" and "A" both become "A".
char16_t platform::FoldCase(char16_t character)
{
    return UpperCase(character);
}

char16_t platform::UpperCase(char16_t character)
{
    wchar_t upper[1] = {static_cast<wchar_t>(character)};
    CharUpperBuffW(upper, 1);
    return static_cast<char16_t>(upper[0]);
}

std::u16string platform::DecimalSymbol()
{
    // Room for one character and its terminator: a longer symbol does not
    // fit, and the caller then takes ".".
    wchar_t symbol[2] = {};
    // The count includes the terminator: "," gives 2, of which one character is kept. 0 is a
    // failure and 1 an empty symbol; both return an empty text.
    const int copied = localeQuery(GetThreadLocale(), LOCALE_SDECIMAL, symbol, 2);
    if (copied <= 1)
        return {};
    return Utf16(std::wstring_view(symbol, static_cast<std::size_t>(copied - 1)));
}

std::u16string_view platform::LineBreak()
{
    return u"\r\n";
}

platform::CodeLocation platform::LocateCode(const void* address)
{
    // Finds the module that contains the address and returns its file name with the offset from
    // its load address: 0x401234 in a module at 0x400000 gives 0x1234. An address in no module is
    // measured from the program itself. The reference count is left unchanged, so there is no
    // handle to free.
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCWSTR>(address), &module))
        module = GetModuleHandleW(nullptr);
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(module, path, MAX_PATH);
    std::wstring_view name(path, length);
    if (const auto slash = name.find_last_of(L"\\/"); slash != std::wstring_view::npos)
        name.remove_prefix(slash + 1);
    return {Utf16(name),
            reinterpret_cast<std::uintptr_t>(address) - reinterpret_cast<std::uintptr_t>(module)};
}
