#pragma once

// The Win32 backend's own parts that the rest of the backend and its tests
// reach: the application window, window creation that keeps the
// floating-point mode, and the locale query behind the decimal symbol.

#include "Form.h"

#include <windows.h>

namespace win32 {

HINSTANCE Instance();

// The hidden application window: the program's taskbar entry and the owner
// of its main window and message boxes. Null before the application object
// exists.
HWND ApplicationWindow();

// The application icon (MAINICON), or the system's standard one where the
// resource is missing.
HICON ApplicationIcon(int size);

// CreateWindowExW, after which the floating-point mode in force before is
// loaded again, whatever a system component did to it meanwhile.
HWND CreateSystemWindow(DWORD exStyle, const wchar_t* className, const wchar_t* text, DWORD style,
                        int x, int y, int width, int height, HWND parent, HMENU menu);

// Runs f, then loads the floating-point mode that was in force before.
template <class F> auto KeepingFloatingPointMode(F&& f);

// The call through which the decimal symbol is asked of the system; tests
// put a stand-in here, since a running program cannot see a changed locale
// under every system.
using LocaleQuery = int(WINAPI*)(LCID locale, LCTYPE type, LPWSTR data, int size);
void SetLocaleQuery(LocaleQuery query);
// What the application window does on the announcement of changed
// settings and on the taskbar's re-creation.
void SettingsChanged();

// Whether the buttons are drawn with the visual style: only while one is
// active and high contrast is off, since the style's faces keep their own
// colours while the system's are those of a high-contrast scheme. Tests put
// a stand-in for SystemParametersInfoW here, since not every system lets
// high contrast be switched on.
using SystemParameterQuery = BOOL(WINAPI*)(UINT action, UINT parameter, PVOID data, UINT update);
void SetSystemParameterQuery(SystemParameterQuery query);
bool HighContrastOn();
bool ButtonsUseVisualStyle();

// The context menu of an edit field as it would open now, the program's own
// with the field's enabled commands; the caller destroys it. And what
// choosing one of its items does to the field.
HMENU NewFieldMenu(HWND field);
void RunFieldMenuCommand(HWND field, UINT id);

// The native windows behind a form and its controls.
HWND WindowOf(const TForm& form);
HWND WindowOf(const TControl& control);

} // namespace win32

// Saves and restores the x87 control word and the SSE control/status
// register's control bits around system calls that may create windows.
class FloatingPointModeGuard {
  public:
    FloatingPointModeGuard() noexcept;
    ~FloatingPointModeGuard();
    FloatingPointModeGuard(const FloatingPointModeGuard&) = delete;
    FloatingPointModeGuard& operator=(const FloatingPointModeGuard&) = delete;

  private:
    unsigned short controlWord_;
    unsigned int csr_;
};

template <class F> auto win32::KeepingFloatingPointMode(F&& f)
{
    const FloatingPointModeGuard guard;
    return f();
}
