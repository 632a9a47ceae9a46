/*
 * Gives the form's controls their native child windows and draws the parts the system does not. A
 * derived constructor creates the window and passes it to Win32Control, which ties the object to
 * it through the window's user data; Subclass then routes its messages through ControlProcedure.
 * From there a message goes to the control's Handle and, if that declines, on to the window
 * class's own procedure. Text, bounds and focus travel the other way, from the form's calls to the
 * window. Fonts come from one cache shared by the controls, and changed facts are stored before
 * screen readers are told of them.
 */
#include "Win32Controls.h"

#include "FieldMenu.h"
#include "Win32Backend.h"
#include "Win32Form.h"
#include "Win32Pictures.h"
#include "Win32Text.h"

#include <uxtheme.h>
#include <vssym32.h>

#include <windowsx.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>

namespace {

constexpr wchar_t kPanelClass[] = L"TPanel";
constexpr int kGlyphSpacing = 4;
// The system's scalable face of the same design as "MS Sans Serif".
constexpr wchar_t kScalableFace[] = L"Microsoft Sans Serif";

// Pixels per logical inch, vertically; a device that reports nothing usable counts as 96, so
// callers may divide and compare without a check.
int ScreenDpi()
{
    const HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : 96;
}

// The stored heights are for 96 dpi: the point size they stand for, in
// pixels of this screen.
int ScreenHeight(int storedHeight)
{
    // At 96 dpi the stored value is returned untouched, which spares it the rounding through whole
    // points below.
    const int dpi = ScreenDpi();
    if (dpi == 96)
        return storedHeight;
    // Stored heights are negative, which for CreateFontW means character height without internal
    // leading. Adding 48 rounds to the nearest point: -11 gives (792 + 48) / 96 = 8 points, and at
    // 120 dpi MulDiv(8, 120, 72) gives 13, so the result is -13.
    const int points = (-storedHeight * 72 + 48) / 96;
    return -MulDiv(points, dpi, 72);
}

// Read by HighContrastOn and never null, since SetSystemParameterQuery turns a null into the
// system's function.
win32::SystemParameterQuery systemParameterQuery = &SystemParametersInfoW;

void RegisterPanelClass()
{
    // The static's initialiser runs once, on the first panel, so later panels do not register the
    // class again. The outcome is not acted on.
    static const bool registered = [] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        // A change of size repaints the whole panel; its caption is centred and its bevel follows
        // the edges, so repainting just the uncovered strip would leave old pixels behind.
        windowClass.style = CS_HREDRAW | CS_VREDRAW;
        // The class itself has no behaviour: painting and erasing come from Win32Panel::Handle
        // once the window is subclassed.
        windowClass.lpfnWndProc = &DefWindowProcW;
        windowClass.hInstance = win32::Instance();
        windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
        windowClass.lpszClassName = kPanelClass;
        return RegisterClassExW(&windowClass) != 0;
    }();
    (void)registered;
}

HFONT MakeFont(const wchar_t* face, int height)
{
    return CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       DEFAULT_PITCH | FF_DONTCARE, face);
}

// Height of the characters, internal leading excluded.
int CharacterHeight(HFONT font)
{
    // Text metrics can be read only through a device context, so the font is selected into the
    // screen's for a moment and the previous one put back before the release.
    const HDC screen = GetDC(nullptr);
    const HGDIOBJ previous = SelectObject(screen, font);
    TEXTMETRICW metrics{};
    GetTextMetricsW(screen, &metrics);
    SelectObject(screen, previous);
    ReleaseDC(nullptr, screen);
    return metrics.tmHeight - metrics.tmInternalLeading;
}

// The window starts visible but with no size, at the parent's origin; SetBounds gives it its
// place. The form's window must already exist, as it becomes the parent.
HWND MakeChild(Win32Form& form, DWORD exStyle, const wchar_t* className, DWORD style)
{
    return win32::CreateSystemWindow(exStyle, className, L"", WS_CHILD | WS_VISIBLE | style, 0, 0,
                                     0, 0, form.Window(), nullptr);
}

} // namespace

// Returns one shared font handle for a face and stored height. The cache keeps the handle, so a
// caller must not delete it: other controls may be using the same one.
HFONT FontFor(const FontSpec& spec)
{
    static std::map<std::pair<std::string, int>, HFONT> fonts;
    // The key holds the stored height, not the scaled one, so the screen's resolution counts only
    // when a pair is first asked for.
    const auto key = std::make_pair(std::string(spec.Face), spec.Height);
    if (const auto found = fonts.find(key); found != fonts.end())
        return found->second;
    const int height = ScreenHeight(spec.Height);
    HFONT font = MakeFont(WideAscii(spec.Face).c_str(), height);
    // A bitmap face without this size would be drawn smaller: a scalable
    // face of the same design takes its place, or the one the system's font
    // mapper finds for it, at the height asked for.
    const int missed = std::abs(CharacterHeight(font) + height);
    // The height is negative, so the sum above is zero on an exact match. With -13 asked for and
    // characters 11 high, it is |11 - 13| = 2.
    if (missed != 0) {
        const HFONT scalable = MakeFont(kScalableFace, height);
        // Outline fonts may round the height by a pixel; nearer is better.
        if (std::abs(CharacterHeight(scalable) + height) < missed) {
            // Just one of the two candidates is kept, and the loser is deleted, since nothing else
            // holds its handle. On a tie the face first asked for stays.
            DeleteObject(font);
            font = scalable;
        } else {
            DeleteObject(scalable);
        }
    }
    fonts.emplace(key, font);
    return font;
}

// The window procedure of every subclassed control. Focus bookkeeping comes first and does not
// consume the message, so Handle and the class procedure still see WM_SETFOCUS and WM_KILLFOCUS.
LRESULT CALLBACK ControlProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    Win32Control* control = Win32Control::Of(window);
    if (!control)
        return DefWindowProcW(window, message, wParam, lParam);
    if (message == WM_SETFOCUS)
        control->form_.NoteFocus(window);
    if (message == WM_KILLFOCUS)
        control->announcement_.clear();
    // The control is passed as a lookup by window rather than as a pointer. A zero answer means
    // the request was not met here, and it goes on like any other message.
    if (message == WM_GETOBJECT)
        if (const LRESULT answer = win32::AnswerGetObject(
                window, wParam, lParam,
                [](HWND w) -> win32::AccessibleAnswers* { return Win32Control::Of(w); }))
            return answer;
    LRESULT result = 0;
    if (control->Handle(message, wParam, lParam, result))
        return result;
    return control->CallOriginal(message, wParam, lParam);
}

// Ties object and window together. This has to come before Subclass, because ControlProcedure
// finds its object through the user data set here.
Win32Control::Win32Control(TControl& control, Win32Form& form, HWND window, HFONT font)
    : ControlPeer(control), form_(form), window_(window), font_(font)
{
    // The pointer is stored as a Win32Control*, and Of casts back to that same type. With two base
    // classes, storing another pointer type could shift the address and make that cast wrong.
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SendMessageW(window_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
}

// Destroying the window still sends it messages. The derived part is gone by then, so the virtual
// Handle resolves to the base version, which declines, and the class procedure does its own
// cleanup.
Win32Control::~Win32Control()
{
    DestroyWindow(window_);
}

// To be called once, from the derived constructor. A second call would store ControlProcedure
// itself as the original, and an unhandled message would then call itself without end.
void Win32Control::Subclass()
{
    original_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ControlProcedure)));
}

LRESULT Win32Control::CallOriginal(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Goes through CallWindowProcW because the value SetWindowLongPtrW returned may be a handle to
    // a procedure rather than its plain address.
    if (original_)
        return CallWindowProcW(original_, window_, message, wParam, lParam);
    return DefWindowProcW(window_, message, wParam, lParam);
}

bool Win32Control::Handle(UINT, WPARAM, LPARAM, LRESULT&)
{
    return false;
}

std::u16string Win32Control::AccessibleName() const
{
    return facts_.Name;
}

std::u16string Win32Control::AccessibleDescription() const
{
    // Something told through Tell hides the regular description until WM_KILLFOCUS clears it.
    return announcement_.empty() ? facts_.Description : announcement_;
}

void Win32Control::SetAccessibility(const AccessibleFacts& facts)
{
    // The comparisons must precede the assignment below, which overwrites the old facts. Until the
    // first facts have arrived told_ is false, so filling in a new control announces nothing.
    const bool renamed = told_ && facts.Name != facts_.Name;
    const bool redescribed = told_ && facts.Description != facts_.Description;
    const bool rebound = told_ && facts.Shortcut != facts_.Shortcut;
    facts_ = facts;
    told_ = true;
    // Events follow the assignment so that a reader asking back at once gets the new values.
    if (renamed)
        win32::AnnounceNameChange(window_);
    if (redescribed)
        win32::AnnounceDescriptionChange(window_);
    if (rebound)
        win32::AnnounceShortcutChange(window_);
}

void Win32Control::Tell(std::u16string_view announcement)
{
    announcement_ = announcement;
    win32::AnnounceDescriptionChange(window_);
}

Win32Control* Win32Control::Of(HWND window)
{
    // Null for a window whose user data was never set; ControlProcedure relies on this to fall
    // back to the default procedure.
    return reinterpret_cast<Win32Control*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

void Win32Control::SetBounds(const Rect& b)
{
    MoveWindow(window_, b.Left, b.Top, b.Width, b.Height, TRUE);
}

Rect Win32Control::Bounds() const
{
    RECT r{};
    GetWindowRect(window_, &r);
    // Turns screen coordinates into the parent's, the ones SetBounds takes, by treating the
    // rectangle as two points. Left 310 in a parent whose client area starts at 300 becomes 10.
    MapWindowPoints(HWND_DESKTOP, GetParent(window_), reinterpret_cast<POINT*>(&r), 2);
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

void Win32Control::SetFocus(FocusReason)
{
    ::SetFocus(window_);
}

Extent Win32Control::MeasureText(std::u16string_view text) const
{
    const HDC screen = GetDC(nullptr);
    const HGDIOBJ previous = SelectObject(screen, font_);
    SIZE size{};
    // An "&" is measured as an ordinary character here, since this function knows no accelerator
    // marks.
    GetTextExtentPoint32W(screen, Wide(text.data()), static_cast<int>(text.size()), &size);
    SelectObject(screen, previous);
    ReleaseDC(nullptr, screen);
    return {size.cx, size.cy};
}

// Labels: a static text, so that the system reports its caption; the form
// paints its background.
Win32Label::Win32Label(TControl& control, Win32Form& form, HFONT font)
    : Win32Control(control, form, MakeChild(form, 0, L"STATIC", SS_LEFT), font)
{
    // Subclassed although the label handles no message itself, so that ControlProcedure can answer
    // WM_GETOBJECT for it.
    Subclass();
}

void Win32Label::SetText(std::u16string_view text)
{
    text_ = text;
    // Renamed for readers once the form tells the new facts.
    SetWindowTextW(window_, Wide(text).c_str());
}

// The comma expression registers the window class before the child is created; without the class,
// creation would fail for the first panel.
Win32Panel::Win32Panel(TControl& control, Win32Form& form, HFONT font)
    : Win32Control(control, form,
                   (RegisterPanelClass(), MakeChild(form, 0, kPanelClass, WS_CLIPSIBLINGS)), font)
{
    Subclass();
}

void Win32Panel::SetText(std::u16string_view text)
{
    // The copy in text_ is what Paint draws and Text returns; the window's own text is kept equal
    // to it.
    text_ = text;
    SetWindowTextW(window_, Wide(text).c_str());
    InvalidateRect(window_, nullptr, TRUE);
}

bool Win32Panel::Handle(UINT message, WPARAM, LPARAM, LRESULT& result)
{
    switch (message) {
    case WM_PAINT:
        Paint();
        result = 0;
        return true;
    case WM_ERASEBKGND:
        // Claims the background as erased, because Paint fills the whole client area anyway.
        // Erasing first would make the panel flicker.
        result = 1;
        return true;
    default:
        return false;
    }
}

void Win32Panel::Paint()
{
    PAINTSTRUCT paint;
    // BeginPaint also marks the area as painted. Without it the system would keep sending
    // WM_PAINT.
    const HDC dc = BeginPaint(window_, &paint);
    RECT frame{};
    GetClientRect(window_, &frame);
    FillRect(dc, &frame, GetSysColorBrush(COLOR_BTNFACE));
    // One pixel raised: light top and left edges, dark bottom and right.
    DrawEdge(dc, &frame, BDR_RAISEDINNER, BF_RECT);

    const HGDIOBJ previous = SelectObject(dc, Font());
    SIZE letter{};
    GetTextExtentPoint32W(dc, L"W", 1, &letter);
    // A line as high as "W" centred vertically, the odd pixel dropped.
    const int top = (frame.bottom - letter.cy) / 2;
    // In a panel 41 high with a letter height of 16, top is 25 / 2 = 12 and the line ends at 28.
    // Using "W" rather than the caption keeps the line in place whatever the text, even when it is
    // empty.
    RECT line{frame.left, top, frame.right, top + letter.cy};
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    const std::wstring drawn = Wide(text_);
    DrawTextW(dc, drawn.c_str(), static_cast<int>(drawn.size()), &line,
              DT_CENTER | DT_TOP | DT_SINGLELINE);
    SelectObject(dc, previous);
    EndPaint(window_, &paint);
}

Win32Edit::Win32Edit(TControl& control, Win32Form& form, HFONT font)
    : Win32Control(
          control, form,
          MakeChild(form, WS_EX_CLIENTEDGE, L"EDIT", WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL), font)
{
    Subclass();
    // The field itself limits nothing.
    SendMessageW(window_, EM_SETLIMITTEXT, 0, 0);
}

// The field's menu: the program's own, so its texts are German whatever the
// system's language; the commands are the system's field messages.
HMENU win32::NewFieldMenu(HWND field)
{
    FieldState state;
    state.length = static_cast<std::size_t>(std::max(GetWindowTextLengthW(field), 0));
    DWORD start = 0, end = 0;
    // The positions are fetched through pointers because the message's return value packs them
    // into 16 bits each, too few for a field without a length limit.
    SendMessageW(field, EM_GETSEL, reinterpret_cast<WPARAM>(&start),
                 reinterpret_cast<LPARAM>(&end));
    state.selectionStart = start;
    state.selectionEnd = end;
    state.canUndo = SendMessageW(field, EM_CANUNDO, 0, 0) != 0;
    state.readOnly = (GetWindowLongPtrW(field, GWL_STYLE) & ES_READONLY) != 0;
    state.clipboardHasText = IsClipboardFormatAvailable(CF_UNICODETEXT) != 0;

    const HMENU menu = CreatePopupMenu();
    if (!menu)
        return nullptr;
    for (const FieldMenuItem& item : FieldMenuItems()) {
        if (item.separator) {
            AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
            continue;
        }
        const UINT enabled = FieldCommandEnabled(item.command, state) ? MF_ENABLED : MF_GRAYED;
        // Item ids are the command's value plus one. Zero is left free because TrackPopupMenu
        // returns it when nothing was chosen.
        AppendMenuW(menu, MF_STRING | enabled, static_cast<UINT_PTR>(item.command) + 1,
                    Wide(item.text).c_str());
    }
    return menu;
}

void win32::RunFieldMenuCommand(HWND field, UINT id)
{
    // Undoes the plus one of NewFieldMenu. An id that matches no command, zero included, does
    // nothing.
    switch (static_cast<FieldCommand>(id - 1)) {
    case FieldCommand::Undo:
        SendMessageW(field, WM_UNDO, 0, 0);
        break;
    case FieldCommand::Cut:
        SendMessageW(field, WM_CUT, 0, 0);
        break;
    case FieldCommand::Copy:
        SendMessageW(field, WM_COPY, 0, 0);
        break;
    case FieldCommand::Paste:
        SendMessageW(field, WM_PASTE, 0, 0);
        break;
    case FieldCommand::Delete:
        SendMessageW(field, WM_CLEAR, 0, 0);
        break;
    case FieldCommand::SelectAll:
        // From 0 to -1 is the edit control's way of saying the whole text.
        SendMessageW(field, EM_SETSEL, 0, -1);
        break;
    }
}

bool Win32Edit::Handle(UINT message, WPARAM, LPARAM lParam, LRESULT& result)
{
    if (message != WM_CONTEXTMENU)
        return false;
    // Reporting the message as handled afterwards keeps the edit control from opening its own menu
    // as well.
    Guarded([this, lParam] { ShowMenu(lParam); });
    result = 0;
    return true;
}

void Win32Edit::ShowMenu(LPARAM where)
{
    // The macros keep the sign, which matters on a screen left of or above the main one, where
    // coordinates are negative.
    POINT at{GET_X_LPARAM(where), GET_Y_LPARAM(where)};
    // From the keyboard (the menu key, Shift+F10): at the field's centre,
    // where the system's own field menu opens.
    if (at.x == -1 && at.y == -1) {
        RECT client{};
        GetClientRect(window_, &client);
        at = {client.right / 2, client.bottom / 2};
        ClientToScreen(window_, &at);
    }
    // A right click moves the focus here, placing no caret and selecting nothing.
    if (GetFocus() != window_)
        ::SetFocus(window_);
    // Built after the focus has moved, and anew at every opening, so the enabled items match the
    // current selection, undo state and clipboard.
    const HMENU menu = win32::NewFieldMenu(window_);
    if (!menu)
        return;
    // TPM_RETURNCMD makes the call return the chosen id, and TPM_NONOTIFY keeps the field from
    // being notified of it, so the command runs once, below. Zero means the menu was closed
    // without a choice or could not be shown.
    const UINT chosen = win32::KeepingFloatingPointMode([&] {
        return static_cast<UINT>(
            TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD | TPM_NONOTIFY,
                           at.x, at.y, 0, window_, nullptr));
    });
    DestroyMenu(menu);
    if (chosen)
        win32::RunFieldMenuCommand(window_, chosen);
}

void Win32Edit::SetText(std::u16string_view text)
{
    SetWindowTextW(window_, Wide(text).c_str());
    win32::AnnounceValueChange(window_);
}

std::u16string Win32Edit::Text() const
{
    // Read from the window each time, since typing changes the text without passing through
    // SetText.
    return WindowText(window_);
}

void Win32Edit::SetFocus(FocusReason)
{
    // Every way but a mouse click selects the whole text; the field's own
    // click handling places the caret.
    ::SetFocus(window_);
    SendMessageW(window_, EM_SETSEL, 0, -1);
}

void win32::SetSystemParameterQuery(SystemParameterQuery query)
{
    systemParameterQuery = query ? query : &SystemParametersInfoW;
}

bool win32::HighContrastOn()
{
    HIGHCONTRASTW setting{};
    // The system checks the structure's size, so it must be set before the query. A failed query
    // counts as high contrast being off.
    setting.cbSize = sizeof setting;
    return systemParameterQuery(SPI_GETHIGHCONTRAST, sizeof setting, &setting, 0) &&
           (setting.dwFlags & HCF_HIGHCONTRASTON);
}

bool win32::ButtonsUseVisualStyle()
{
    // Windows turns the visual styles off itself in high contrast; not
    // every system that runs the program does.
    return IsThemeActive() && !HighContrastOn();
}

// BS_OWNERDRAW makes the system send the parent a WM_DRAWITEM instead of painting the button; Draw
// works from that message's item.
Win32BitBtn::Win32BitBtn(TControl& control, Win32Form& form, HFONT font, TBitBtnKind kind)
    : Win32Control(control, form, MakeChild(form, 0, L"BUTTON", WS_TABSTOP | BS_OWNERDRAW), font),
      kind_(kind)
{
    Subclass();
    (void)GlyphBitmap(kind_);
}

void Win32BitBtn::SetText(std::u16string_view text)
{
    // The text keeps its "&" marks both here and in the window; Draw strips them for measuring.
    text_ = text;
    SetWindowTextW(window_, Wide(text).c_str());
    InvalidateRect(window_, nullptr, FALSE);
}

std::u16string Win32BitBtn::AccessibleShortcut() const
{
    // As the system's own buttons say it.
    return Accessibility().ShortcutKeys;
}

bool Win32BitBtn::DoDefaultAction()
{
    // Pressed once the reader's call has returned, as by a click.
    return PostMessageW(window_, BM_CLICK, 0, 0);
}

bool Win32BitBtn::Handle(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result)
{
    // An owner-drawn button reports the second click of a double click as a
    // double click of its own; here it is a second press like the first.
    if (message == WM_LBUTTONDBLCLK) {
        // Passed on as a plain press, straight to the class procedure, so the button goes down
        // again and the release that follows completes a second click.
        result = CallOriginal(WM_LBUTTONDOWN, wParam, lParam);
        return true;
    }
    return false;
}

void Win32BitBtn::Draw(const DRAWITEMSTRUCT& item) const
{
    const HDC dc = item.hDC;
    RECT face = item.rcItem;
    const bool pressed = item.itemState & ODS_SELECTED;
    const bool focused = item.itemState & ODS_FOCUS;

    // Where the style is off or its data cannot be opened, theme is null and the classic frame is
    // drawn.
    HTHEME theme = win32::ButtonsUseVisualStyle() ? OpenThemeData(window_, L"BUTTON") : nullptr;
    if (theme) {
        // Pressed wins over focused, so a held button looks pressed even though it has the focus.
        const int state = pressed ? PBS_PRESSED : focused ? PBS_DEFAULTED : PBS_NORMAL;
        // A styled face may leave its corners see-through; the parent's background has to be laid
        // there first or old pixels would show.
        if (IsThemeBackgroundPartiallyTransparent(theme, BP_PUSHBUTTON, state))
            DrawThemeParentBackground(window_, dc, &face);
        DrawThemeBackground(theme, dc, BP_PUSHBUTTON, state, &face, nullptr);
        CloseThemeData(theme);
    } else {
        // The default button's dark outer frame.
        if (focused) {
            FrameRect(dc, &face, GetSysColorBrush(COLOR_WINDOWFRAME));
            // Moves one pixel inwards so that what is drawn next does not cover the frame. Just
            // the copy in face shrinks; the layout below uses item.rcItem, so picture and caption
            // stay put when the focus comes or goes.
            InflateRect(&face, -1, -1);
        }
        if (pressed && focused) {
            FrameRect(dc, &face, GetSysColorBrush(COLOR_BTNSHADOW));
            InflateRect(&face, -1, -1);
            FillRect(dc, &face, GetSysColorBrush(COLOR_BTNFACE));
        } else {
            DrawFrameControl(dc, &face, DFC_BUTTON, DFCS_BUTTONPUSH | (pressed ? DFCS_PUSHED : 0));
        }
    }

    // Picture and caption 4 pixels apart, the pair centred, each centred
    // vertically; pressed, both move one pixel down and right.
    const HGDIOBJ previousFont = SelectObject(dc, Font());
    // Measured without the "&" marks, which DrawTextW does not draw as characters; counting them
    // would push the pair off centre.
    const std::wstring drawn = Wide(StripAccelerator(text_));
    SIZE textSize{};
    GetTextExtentPoint32W(dc, drawn.c_str(), static_cast<int>(drawn.size()), &textSize);
    const RECT& r = item.rcItem;
    const int width = r.right - r.left;
    const int height = r.bottom - r.top;
    const int shift = pressed ? 1 : 0;
    // Suppose a picture 18 wide and a caption 30 wide on a button 100 wide: the total is 18 + 4 +
    // 30 = 52, the picture starts at 24 and the caption at 46. With no caption the gap is dropped
    // too, and the picture alone is centred.
    const int total = kGlyphSize + (drawn.empty() ? 0 : kGlyphSpacing + textSize.cx);
    const int glyphLeft = r.left + (width - total) / 2 + shift;
    const int glyphTop = r.top + (height - kGlyphSize) / 2 + shift;

    // Without a bitmap the picture is skipped, and the caption keeps its place beside the gap.
    if (const HBITMAP glyph = GlyphBitmap(kind_)) {
        const HDC source = CreateCompatibleDC(dc);
        const HGDIOBJ previousBitmap = SelectObject(source, glyph);
        // Per-pixel alpha with no extra fading; AlphaBlend expects the bitmap's colours to be
        // already multiplied by their alpha.
        const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        AlphaBlend(dc, glyphLeft, glyphTop, kGlyphSize, kGlyphSize, source, 0, 0, kGlyphSize,
                   kGlyphSize, blend);
        // The glyph is taken out of the memory context before that is deleted; the bitmap itself
        // is left alive.
        SelectObject(source, previousBitmap);
        DeleteDC(source);
    }

    // The right edge is the button's own, so a caption too long for the button is cut off there.
    RECT text{glyphLeft + kGlyphSize + kGlyphSpacing, r.top + (height - textSize.cy) / 2 + shift,
              r.right, r.bottom};
    text.bottom = text.top + textSize.cy;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    // The "&" marks the letter to underline, whatever the keyboard cues.
    const std::wstring caption = Wide(text_);
    DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &text,
              DT_LEFT | DT_TOP | DT_SINGLELINE);
    SelectObject(dc, previousFont);

    if (focused) {
        // Measured from the full button rather than the shrunken face, so the mark sits in the
        // same place in both styles. DrawFocusRect inverts pixels, and a second call on the same
        // spot would remove it, so it is drawn once, last, over the fresh face.
        RECT mark = item.rcItem;
        InflateRect(&mark, -4, -4);
        DrawFocusRect(dc, &mark);
    }
}
