/*
 * Runs a form as a native top-level window: it creates the window and its controls and turns
 * window messages into calls on the TForm. The constructor stores the object in the window's user
 * data, where Procedure finds it and passes the message to Handle. Keys take another way:
 * PreTranslate finds the form in the Forms list and asks its HandleKey before the focused control
 * gets the message. Bar requests, the wheel and size changes end in ScrollTo, which keeps scrollX_
 * and scrollY_ equal to the positions the system accepted.
 */
#include "Win32Form.h"

#include "Application.h"
#include "Win32Backend.h"
#include "Win32Controls.h"
#include "Win32Text.h"

#include <algorithm>
#include <vector>

namespace {

constexpr wchar_t kFormClass[] = L"TForm1";
// In pixels. A notch of the wheel moves three such steps, 24 pixels.
constexpr int kLineStep = 8;

// The forms that have a window now: the constructor adds each, the destructor removes it. There is
// no lock, so forms belong to one thread, as their windows do.
std::vector<Win32Form*>& Forms()
{
    static std::vector<Win32Form*> forms;
    return forms;
}

// Names the keys that are judged by their code. Other tells PreTranslate to wait for the character
// instead.
Key KeyOf(WPARAM virtualKey, LPARAM flags)
{
    switch (virtualKey) {
    case VK_TAB:
        return Key::Tab;
    case VK_F4:
        return Key::F4;
    case VK_LEFT:
        return Key::Left;
    case VK_UP:
        return Key::Up;
    case VK_RIGHT:
        return Key::Right;
    case VK_DOWN:
        return Key::Down;
    case VK_RETURN:
        // The keypad's Enter is the extended one.
        return (flags & (1L << 24)) ? Key::Enter : Key::Return;
    case VK_ESCAPE:
        return Key::Escape;
    case VK_SPACE:
        return Key::Space;
    default:
        return Key::Other;
    }
}

// The state has its high bit set while the key is down, which makes the signed value negative. It
// is the state as of the message being handled, so it fits the keystroke even if the key has been
// let go since.
bool Held(int virtualKey)
{
    return GetKeyState(virtualKey) < 0;
}

void RegisterFormClass()
{
    // The static runs the registration once; a second one under the same name would fail.
    static const bool registered = [] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.style = CS_DBLCLKS;
        // Messages sent during creation go to the default procedure, as no object is attached yet.
        // The constructor puts Procedure in its place.
        windowClass.lpfnWndProc = &DefWindowProcW;
        windowClass.hInstance = win32::Instance();
        // No icon of its own: the title bar shows the application's.
        windowClass.hIcon = win32::ApplicationIcon(GetSystemMetrics(SM_CXICON));
        windowClass.hIconSm = win32::ApplicationIcon(GetSystemMetrics(SM_CXSMICON));
        windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
        windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
        windowClass.lpszClassName = kFormClass;
        return RegisterClassExW(&windowClass) != 0;
    }();
    (void)registered;
}

} // namespace

std::unique_ptr<FormPeer> platform::NewFormPeer(TForm& form, const FormDescription& description)
{
    return std::make_unique<Win32Form>(form, description);
}

// A peer of another kind gives null, so callers must be ready for a form without a window of this
// sort.
HWND win32::WindowOf(const TForm& form)
{
    auto* peer = dynamic_cast<Win32Form*>(&form.Peer());
    return peer ? peer->Window() : nullptr;
}

HWND win32::WindowOf(const TControl& control)
{
    auto* peer = dynamic_cast<Win32Control*>(&control.Peer());
    return peer ? peer->Window() : nullptr;
}

Win32Form::Win32Form(TForm& form, const FormDescription& d) : form_(form)
{
    RegisterFormClass();
    // The stored size is the outer one, frame and title bar included, which
    // is what the system takes. Owned by the application window, the form
    // has no taskbar entry of its own.
    window_ = win32::CreateSystemWindow(0, kFormClass, Wide(d.Caption),
                                        WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, d.Left, d.Top,
                                        d.Width, d.Height, win32::ApplicationWindow(), nullptr);
    // Thrown before the form enters the list. The destructor does not run for an object whose
    // constructor throws, so nothing may be left to undo here.
    if (!window_)
        throw EOutOfMemory(std::u16string(messages::outOfMemory));
    // The object is stored before Procedure is installed, so the first message Procedure gets
    // already finds it.
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Procedure));
    Forms().push_back(this);
}

Win32Form::~Win32Form()
{
    // Off the list first, so PreTranslate can no longer find a form that is going away.
    std::erase(Forms(), this);
    // Destroying the window sends it more messages. With the user data cleared, Procedure gives
    // them to the default procedure and not to a half-destroyed object.
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
}

std::unique_ptr<ControlPeer>
Win32Form::CreateControl(TControl& control, const ControlDescription& d, const FontSpec& font)
{
    const HFONT hfont = FontFor(font);
    std::unique_ptr<Win32Control> peer;
    switch (d.Class) {
    case ControlClass::TLabel:
        peer = std::make_unique<Win32Label>(control, *this, hfont);
        break;
    case ControlClass::TPanel:
        peer = std::make_unique<Win32Panel>(control, *this, hfont);
        break;
    case ControlClass::TEdit:
        peer = std::make_unique<Win32Edit>(control, *this, hfont);
        break;
    case ControlClass::TBitBtn:
        peer = std::make_unique<Win32BitBtn>(control, *this, hfont, d.Kind);
        break;
    }
    // Numbered in creation order, so a reader of the windows can tell them apart.
    SetWindowLongPtrW(peer->Window(), GWLP_ID, ++controlCount_);
    return peer;
}

int Win32Form::TextHeight(const FontSpec& font) const
{
    const HDC screen = GetDC(nullptr);
    const HGDIOBJ previous = SelectObject(screen, FontFor(font));
    SIZE size{};
    // The height is that of the font's line, not of the digit, so one character is enough.
    GetTextExtentPoint32W(screen, L"0", 1, &size);
    // The earlier font goes back before the shared screen context is released.
    SelectObject(screen, previous);
    ReleaseDC(nullptr, screen);
    return size.cy;
}

void Win32Form::SetScrollExtent(const Extent& extent)
{
    extent_ = extent;
    UpdateScrollBars();
}

void Win32Form::Announce(std::u16string_view text)
{
    // Readers speak a changed description of the object that has the
    // focus; a command run while the focus is elsewhere is not told.
    const HWND focus = GetFocus();
    if (focus && GetParent(focus) == window_)
        if (Win32Control* control = Win32Control::Of(focus))
            control->Tell(text);
}

TControl* Win32Form::FocusedControl() const
{
    // The focus may lie in a window inside a control, so the search climbs until it meets a direct
    // child of the form. Focus elsewhere climbs to null.
    HWND focus = GetFocus();
    while (focus && GetParent(focus) != window_)
        focus = GetParent(focus);
    if (!focus)
        return nullptr;
    Win32Control* control = Win32Control::Of(focus);
    return control ? &control->Control() : nullptr;
}

bool Win32Form::IsMain() const
{
    return Application && Application->MainForm() == &form_;
}

void Win32Form::Close()
{
    // No close query: closing the main window ends the loop; the window is
    // neither hidden nor destroyed here.
    if (IsMain())
        PostQuitMessage(0);
    else
        ShowWindow(window_, SW_HIDE);
}

void Win32Form::ShowInState(int show)
{
    {
        // The guard spans only the system call; the form's own code below runs after it has ended.
        const FloatingPointModeGuard guard;
        ShowWindow(window_, show);
    }
    shownOnce_ = true;
    form_.RenewAccessibility();
    UpdateWindow(window_);
}

void Win32Form::RestoreFromTaskbar()
{
    // Undoes the hiding done on SC_MINIMIZE in Handle. SW_SHOW keeps the window's present size and
    // state, so one hidden while maximised returns maximised.
    if (!IsWindowVisible(window_)) {
        const FloatingPointModeGuard guard;
        ShowWindow(window_, shownOnce_ ? SW_SHOW : SW_SHOWNORMAL);
        shownOnce_ = true;
        form_.RenewAccessibility();
    }
    SetForegroundWindow(window_);
    SetActiveWindow(window_);
}

// Chooses the focus whenever the window becomes active. The remembered handle is checked for being
// a child of this form as well as for existing, because the system may give a destroyed window's
// handle to a new one.
void Win32Form::Activated()
{
    if (!activatedOnce_) {
        activatedOnce_ = true;
        if (!FocusedControl()) {
            Guarded([this] { form_.FirstShown(); });
            return;
        }
    }
    // The control that had the focus last gets it back, as it was.
    if (lastFocus_ && IsWindow(lastFocus_) && IsChild(window_, lastFocus_))
        SetFocus(lastFocus_);
    else
        Guarded([this] { form_.FirstShown(); });
}

LRESULT CALLBACK Win32Form::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* self = reinterpret_cast<Win32Form*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self)
        return DefWindowProcW(window, message, wParam, lParam);
    return self->Handle(message, wParam, lParam);
}

// A case that returns has dealt with the message; one that breaks leaves it to the default
// procedure at the end.
LRESULT Win32Form::Handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CLOSE:
        // Close box, window menu and Alt+F4.
        Close();
        return 0;
    case WM_QUERYENDSESSION:
        return TRUE;
    // The system uses the low four bits of the command itself, so they are masked off before
    // comparing: 0xF022 counts as 0xF020. Forms other than the main one minimise in the default
    // way.
    case WM_SYSCOMMAND:
        // Minimised, the main window leaves only the taskbar entry.
        if ((wParam & 0xFFF0) == SC_MINIMIZE && IsMain() && win32::ApplicationWindow()) {
            const FloatingPointModeGuard guard;
            ShowWindow(window_, SW_HIDE);
            ShowWindow(win32::ApplicationWindow(), SW_MINIMIZE);
            return 0;
        }
        break;
    case WM_ACTIVATE:
        // The high word is set while the window is minimised. Returning 0 matters: the default
        // procedure would set the focus to the form's window and take it from the control just
        // chosen.
        if (LOWORD(wParam) != WA_INACTIVE && !HIWORD(wParam)) {
            Activated();
            return 0;
        }
        break;
    case WM_COMMAND:
        // BN_CLICKED is zero, as is the high word of a menu command; only a control's window in
        // lParam tells a click from that.
        if (HIWORD(wParam) == BN_CLICKED && lParam) {
            if (Win32Control* control = Win32Control::Of(reinterpret_cast<HWND>(lParam)))
                if (auto* button = dynamic_cast<TBitBtn*>(&control->Control()))
                    Guarded([button] { button->Press(); });
            return 0;
        }
        break;
    case WM_DRAWITEM: {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        // For a menu item hwndItem is not a window, so the type is checked before the lookup.
        if (item->CtlType == ODT_BUTTON)
            if (auto* button = dynamic_cast<Win32BitBtn*>(Win32Control::Of(item->hwndItem))) {
                button->Draw(*item);
                return TRUE;
            }
        break;
    }
    case WM_CTLCOLORSTATIC: {
        // Labels seem written on the window itself.
        const auto dc = reinterpret_cast<HDC>(wParam);
        SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }
    case WM_SIZE:
        if (wParam != SIZE_MINIMIZED)
            UpdateScrollBars();
        break;
    case WM_HSCROLL:
        Scroll(SB_HORZ, wParam);
        return 0;
    case WM_VSCROLL:
        Scroll(SB_VERT, wParam);
        return 0;
    case WM_MOUSEWHEEL: {
        // Turning towards the user is negative: a delta of -240 is -2 notches and scrolls down by
        // 2 * 3 * 8 = 48 pixels.
        const int notches = GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA;
        if (notches != 0 && (GetWindowLongPtrW(window_, GWL_STYLE) & WS_VSCROLL))
            ScrollTo(scrollX_, scrollY_ - notches * 3 * kLineStep);
        return 0;
    }
    case WM_SETTINGCHANGE:
        if (wParam != SPI_SETHIGHCONTRAST)
            break;
        [[fallthrough]];
    case WM_THEMECHANGED:
    case WM_SYSCOLORCHANGE:
        // High contrast switched, the style or the colours changed: the
        // buttons choose their face again.
        RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
        break;
    case WM_DPICHANGED:
        // The window keeps its own position and size on every screen.
        return 0;
    default:
        break;
    }
    return DefWindowProcW(window_, message, wParam, lParam);
}

void Win32Form::UpdateScrollBars()
{
    // Showing one bar narrows the client area and may bring the other; the
    // system sends WM_SIZE again for each, which this guard folds into one
    // pass that runs until the bars agree with the client area.
    if (updatingScrollBars_)
        return;
    updatingScrollBars_ = true;
    // Take a client area of 300 x 200, an extent of 290 x 250 and bars 17 wide. The first pass
    // brings the vertical bar, the second finds 283 pixels and brings the horizontal one, the
    // third sees no change. The limit also ends a case that would never settle.
    for (int pass = 0; pass < 3; ++pass) {
        RECT client{};
        GetClientRect(window_, &client);
        const bool hadH = GetWindowLongPtrW(window_, GWL_STYLE) & WS_HSCROLL;
        const bool hadV = GetWindowLongPtrW(window_, GWL_STYLE) & WS_VSCROLL;
        SCROLLINFO info{};
        info.cbSize = sizeof info;
        info.fMask = SIF_RANGE | SIF_PAGE;
        info.nMin = 0;
        // The range includes its end. An extent of 400 gives 0 to 399, and with a page of 300 the
        // furthest position is 399 - 300 + 1 = 100, just the hidden part. A page that covers the
        // range hides the bar.
        info.nMax = extent_.Width > 0 ? extent_.Width - 1 : 0;
        info.nPage = static_cast<UINT>(client.right);
        SetScrollInfo(window_, SB_HORZ, &info, TRUE);
        info.nMax = extent_.Height > 0 ? extent_.Height - 1 : 0;
        info.nPage = static_cast<UINT>(client.bottom);
        SetScrollInfo(window_, SB_VERT, &info, TRUE);
        const bool hasH = GetWindowLongPtrW(window_, GWL_STYLE) & WS_HSCROLL;
        const bool hasV = GetWindowLongPtrW(window_, GWL_STYLE) & WS_VSCROLL;
        if (hadH == hasH && hadV == hasV)
            break;
    }
    updatingScrollBars_ = false;
    // A larger client area may leave less to scroll.
    SCROLLINFO position{};
    position.cbSize = sizeof position;
    position.fMask = SIF_POS;
    GetScrollInfo(window_, SB_HORZ, &position);
    const int x = position.nPos;
    GetScrollInfo(window_, SB_VERT, &position);
    // The system has already clamped its positions to the new range, but the controls still stand
    // at scrollX_ and scrollY_; this moves them by the difference.
    ScrollTo(x, position.nPos);
}

// The position worked out here may lie outside the range, as after a page up near the top;
// ScrollTo has it clamped.
void Win32Form::Scroll(int bar, WPARAM request)
{
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_ALL;
    GetScrollInfo(window_, bar, &info);
    int position = info.nPos;
    switch (LOWORD(request)) {
    case SB_LINEUP:
        position -= kLineStep;
        break;
    case SB_LINEDOWN:
        position += kLineStep;
        break;
    case SB_PAGEUP:
        position -= static_cast<int>(info.nPage);
        break;
    case SB_PAGEDOWN:
        position += static_cast<int>(info.nPage);
        break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION:
        // Read from the bar's information because the request itself carries only 16 bits of the
        // position.
        position = info.nTrackPos;
        break;
    case SB_TOP:
        position = info.nMin;
        break;
    case SB_BOTTOM:
        // Beyond the furthest position by nearly a page, and clamped back to it.
        position = info.nMax;
        break;
    default:
        return;
    }
    if (bar == SB_HORZ)
        ScrollTo(position, scrollY_);
    else
        ScrollTo(scrollX_, position);
}

void Win32Form::ScrollTo(int x, int y)
{
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_POS;
    info.nPos = x;
    SetScrollInfo(window_, SB_HORZ, &info, TRUE);
    info.nPos = y;
    SetScrollInfo(window_, SB_VERT, &info, TRUE);
    // The system clamps the positions to what there is to scroll.
    GetScrollInfo(window_, SB_HORZ, &info);
    x = info.nPos;
    GetScrollInfo(window_, SB_VERT, &info);
    y = info.nPos;
    if (x == scrollX_ && y == scrollY_)
        return;
    // All controls move together.
    ScrollWindowEx(window_, scrollX_ - x, scrollY_ - y, nullptr, nullptr, nullptr, nullptr,
                   SW_SCROLLCHILDREN | SW_INVALIDATE | SW_ERASE);
    // The controls' windows have really been moved, so these two hold the total shift and must
    // change only together with such a move.
    scrollX_ = x;
    scrollY_ = y;
}

bool Win32Form::PreTranslate(const MSG& message)
{
    const bool keyDown = message.message == WM_KEYDOWN || message.message == WM_SYSKEYDOWN;
    const bool character = message.message == WM_CHAR || message.message == WM_SYSCHAR;
    if (!keyDown && !character)
        return false;
    // Climbs parents but not owners, so a key for a control leads to its form, while a window
    // merely owned by the form is not mistaken for it.
    const HWND root = GetAncestor(message.hwnd, GA_ROOT);
    const auto found = std::find_if(Forms().begin(), Forms().end(), [root](const Win32Form* form) {
        return form->window_ == root;
    });
    if (found == Forms().end())
        return false;

    KeyStroke stroke;
    stroke.shift = Held(VK_SHIFT);
    stroke.ctrl = Held(VK_CONTROL);
    stroke.alt = message.message == WM_SYSKEYDOWN || message.message == WM_SYSCHAR || Held(VK_MENU);
    if (keyDown) {
        stroke.key = KeyOf(message.wParam, message.lParam);
        // Other keys are judged by the character they make, which arrives
        // after translation.
        if (stroke.key == Key::Other)
            return false;
    } else {
        // Control characters are left to the focused control: Ctrl+C arrives as 0x03 and returns
        // false, while "a", 0x61, goes to the form.
        const auto typed = static_cast<char16_t>(message.wParam);
        if (typed == u' ')
            stroke.key = Key::Space;
        else if (typed >= 0x20 && typed != 0x7F)
            stroke.character = typed;
        else
            return false;
    }
    bool handled = false;
    // Copied out of the list, as the iterator would not survive a form being added or removed
    // while the key is handled.
    Win32Form* form = *found;
    // If HandleKey throws, the error is displayed, handled stays false and the control still gets
    // the key.
    Guarded([&] { handled = form->form_.HandleKey(stroke); });
    return handled;
}
