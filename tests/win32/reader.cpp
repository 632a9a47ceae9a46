// Test reader: a console program that runs in the same Wine prefix as the
// program under test and reports its windows as one JSON object a line, so
// the tests read texts, geometry and focus as the system holds them rather
// than from pixels.
//
// Commands, one a line on standard input (or one given as arguments):
//   dump                       every top-level window of the other processes
//   close HWND                 posts WM_CLOSE to a window
//   post HWND MSG WPARAM LPARAM  posts any message (numbers in decimal)
//   start SHOW PATH [ARGS]     starts a program with a show request (the
//                              SW_ number); answers its process id
//   wait PID MS                waits up to MS for a started program's end;
//                              answers its exit code, null while it runs
//   kill PID                   ends a started program (exit code 1)
//   settingchange SECTION      broadcasts WM_SETTINGCHANGE ("intl" for the
//                              regional settings)
//   taskbarcreated             broadcasts the taskbar's re-creation
//   decimal                    LOCALE_SDECIMAL as this process sees it (Wine
//                              keeps a process's first answer)
//   acc HWND                   what a screen reader reads of a window's client
//                              object: name, role, value, shortcut, action
//   watch                      starts listening for the focus, name,
//                              description, value and live-region changes
//                              that other processes announce
//   events                     the announcements heard since the last ask,
//                              each with what the object it names says at
//                              once (AccessibleObjectFromEvent), as a screen
//                              reader asks it
//   menu                       the popup menu another process has open: its
//                              items' texts, kinds, states and places, read
//                              in that process by the hook library beside
//                              the reader; null when none is open
//   emptyclipboard             empties the clipboard
//   clipboard                  the clipboard's text as a program here would
//                              paste it; null when it holds none
//   quit
#include <windows.h>

#include <oleacc.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <io.h>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Limits each wait on another process, so a hung program costs a command some seconds rather than
// blocking the reader. A broadcast applies the limit to each window separately and may take longer
// in all.
constexpr UINT kTimeoutMs = 2000;

std::string Utf8(const std::wstring& text)
{
    // The API treats a length of zero as an error, so empty text is answered ahead of it.
    if (text.empty())
        return {};
    // The first call only measures. Because the length is passed explicitly, the size counts no
    // terminator: "é" gives 2, and the string ends exactly there.
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                        nullptr, nullptr);
    return out;
}

// Builds a JSON string from the UTF-8 bytes. Control characters must be escaped, because a raw
// line feed would break the rule of one answer a line. Bytes from 0x80 up pass through unchanged.
std::string Quote(const std::wstring& text)
{
    std::string out = "\"";
    for (const char c : Utf8(text)) {
        // Plain char may be signed. Without the cast the first byte of "é", 0xC3, would be
        // negative, fall below 0x20 and be escaped as a control character.
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", u);
            out += escape;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// Gives the handle as a decimal number, the form that Run reads back for close, post and acc. A
// null handle becomes 0.
std::string Handle(HWND window)
{
    return std::to_string(reinterpret_cast<std::uintptr_t>(window));
}

// Writes left, top, width and height, not the right and bottom edges: 444, 225, 844, 425 becomes
// [444,225,400,200]. The hook library writes its item rectangles in the same order.
std::string Rect(const RECT& r)
{
    return "[" + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
           std::to_string(r.right - r.left) + "," + std::to_string(r.bottom - r.top) + "]";
}

std::wstring ClassOf(HWND window)
{
    wchar_t name[256] = {};
    GetClassNameW(window, name, 256);
    return name;
}

// Asked of the window's own thread, so edit fields give their current text.
std::wstring TextOf(HWND window)
{
    DWORD_PTR length = 0;
    // A window that hangs or does not reply in time yields empty text, so one stuck program cannot
    // stop a whole dump.
    if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, kTimeoutMs, &length))
        return L"";
    // WM_GETTEXT counts the terminator in the buffer size but not in its reply. For "12,5" the
    // length is 4, the buffer 5 and the copied count 4, to which the text is then cut.
    std::wstring text(length + 1, L'\0');
    DWORD_PTR copied = 0;
    if (!SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()),
                             SMTO_ABORTIFHUNG, kTimeoutMs, &copied))
        return L"";
    text.resize(copied);
    return text;
}

std::wstring ExeOf(DWORD pid)
{
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process)
        return L"";
    wchar_t path[MAX_PATH] = {};
    DWORD size = MAX_PATH;
    // The size goes in as the buffer's capacity and comes back as the path's length. Setting it to
    // 0 on failure makes the name below empty.
    if (!QueryFullProcessImageNameW(process, 0, path, &size))
        size = 0;
    CloseHandle(process);
    std::wstring full(path, size);
    const auto slash = full.find_last_of(L"\\/");
    return slash == std::wstring::npos ? full : full.substr(slash + 1);
}

// What every window has: handle, class, text, geometry and state.
std::string Common(HWND window)
{
    // Returns bare members without the enclosing braces, so that Child and TopLevel can each add
    // their own fields to the same object.
    RECT rect{};
    GetWindowRect(window, &rect);
    const auto style = static_cast<unsigned long>(GetWindowLongPtrW(window, GWL_STYLE));
    const auto exStyle = static_cast<unsigned long>(GetWindowLongPtrW(window, GWL_EXSTYLE));
    char styles[64];
    std::snprintf(styles, sizeof styles, "\"style\":\"%08lx\",\"exstyle\":\"%08lx\"", style,
                  exStyle);
    return "\"hwnd\":" + Handle(window) + ",\"class\":" + Quote(ClassOf(window)) +
           ",\"text\":" + Quote(TextOf(window)) + ",\"rect\":" + Rect(rect) +
           ",\"visible\":" + (IsWindowVisible(window) ? "true" : "false") +
           ",\"enabled\":" + (IsWindowEnabled(window) ? "true" : "false") + "," + styles;
}

std::string Child(HWND child)
{
    // Geometry also relative to the parent's client area, as a layout gives it.
    RECT rect{};
    GetWindowRect(child, &rect);
    // Treats the rectangle as two points and moves both from screen to parent coordinates. The
    // probe's edit field, created at 16,16 with size 153 by 28, gives a client_rect of
    // [16,16,153,28].
    MapWindowPoints(HWND_DESKTOP, GetParent(child), reinterpret_cast<POINT*>(&rect), 2);
    return "{" + Common(child) + ",\"id\":" + std::to_string(GetDlgCtrlID(child)) +
           ",\"parent\":" + Handle(GetParent(child)) + ",\"client_rect\":" + Rect(rect) + "}";
}

// Serves both EnumWindows and EnumChildWindows, with the target vector passed through the LPARAM.
// Handles are gathered first and questioned afterwards, so a window may have gone by the time it
// is asked.
BOOL CALLBACK CollectWindow(HWND window, LPARAM list)
{
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
    return TRUE;
}

std::string TopLevel(HWND window, DWORD pid)
{
    // A client rectangle starts at 0,0 in its own coordinates, so it is mapped to the screen to be
    // comparable with the window's "rect".
    RECT client{};
    GetClientRect(window, &client);
    MapWindowPoints(window, HWND_DESKTOP, reinterpret_cast<POINT*>(&client), 2);
    std::string out =
        "{" + Common(window) + ",\"pid\":" + std::to_string(pid) + ",\"exe\":" + Quote(ExeOf(pid)) +
        ",\"owner\":" + Handle(GetWindow(window, GW_OWNER)) + ",\"client\":" + Rect(client) +
        ",\"iconic\":" + (IsIconic(window) ? "true" : "false") +
        ",\"zoomed\":" + (IsZoomed(window) ? "true" : "false") + ",\"children\":[";
    std::vector<HWND> children;
    // Enumerates all descendants, not just direct children. The list is therefore flat, and each
    // entry's "parent" handle tells the nesting.
    EnumChildWindows(window, CollectWindow, reinterpret_cast<LPARAM>(&children));
    for (std::size_t i = 0; i < children.size(); ++i)
        out += (i ? "," : "") + Child(children[i]);
    return out + "]}";
}

// Focus, capture and caret belong to a thread's input state, so they are asked by thread rather
// than by window. A thread that cannot be queried gives null.
std::string Focus(DWORD thread)
{
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(thread, &info))
        return "null";
    return "{\"focus\":" + Handle(info.hwndFocus) + ",\"active\":" + Handle(info.hwndActive) +
           ",\"capture\":" + Handle(info.hwndCapture) + ",\"caret\":" + Handle(info.hwndCaret) +
           "}";
}

std::string Dump()
{
    std::vector<HWND> windows;
    EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&windows));
    const DWORD self = GetCurrentProcessId();
    std::string out = "{\"foreground\":" + Handle(GetForegroundWindow()) + ",\"windows\":[";
    // Collected alongside the windows and appended at the end. Several windows can share a thread,
    // so "seen" keeps each thread to one entry; a repeated key would spoil the JSON object.
    std::string threads;
    std::vector<DWORD> seen;
    bool first = true;
    for (const HWND window : windows) {
        DWORD pid = 0;
        const DWORD thread = GetWindowThreadProcessId(window, &pid);
        if (pid == self)
            continue;
        out += (first ? "" : ",") + TopLevel(window, pid);
        first = false;
        bool known = false;
        for (const DWORD t : seen)
            known = known || t == thread;
        if (!known) {
            // JSON keys must be strings, so the thread id is quoted: thread 12 gives "12":{...},
            // with a comma in front from the second entry on.
            threads +=
                (seen.empty() ? "\"" : ",\"") + std::to_string(thread) + "\":" + Focus(thread);
            seen.push_back(thread);
        }
    }
    return out + "],\"threads\":{" + threads + "}}";
}

std::wstring Wide(const std::string& text)
{
    if (text.empty())
        return {};
    const int size =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
    return out;
}

// Reads the thread's last error itself, so a failed call must be followed by this one with no
// other API call in between.
std::string Ok(bool ok)
{
    return ok ? "{\"ok\":true}" : "{\"ok\":false,\"error\":" + std::to_string(GetLastError()) + "}";
}

std::string ClipboardText()
{
    // A clipboard that another program holds open gives the same null as one without text.
    if (!OpenClipboard(nullptr))
        return "{\"text\":null}";
    std::string answer = "{\"text\":null}";
    if (const HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* text = static_cast<const wchar_t*>(GlobalLock(data))) {
            // The text is copied into the answer while the memory is locked. The handle stays the
            // clipboard's property, so it is unlocked but not freed.
            answer = "{\"text\":" + Quote(text) + "}";
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return answer;
}

// Programs started here, by process id, until their end is collected.
std::map<DWORD, HANDLE> started;

std::string Start(int show, const std::string& commandLine)
{
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    // Without this flag the new program would not be given the show value set below.
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = static_cast<WORD>(show);
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into its command line, so it needs a modifiable buffer of its own.
    // With no separate program name given, the program is the first token of this line, and a path
    // with spaces needs quotes.
    std::wstring line = Wide(commandLine);
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process))
        return Ok(false);
    CloseHandle(process.hThread);
    // The process handle is kept open until Wait collects the exit code. While it is open the code
    // stays readable and the system does not give the process id to another process.
    started[process.dwProcessId] = process.hProcess;
    return "{\"pid\":" + std::to_string(process.dwProcessId) + "}";
}

std::string Wait(DWORD pid, DWORD milliseconds)
{
    const auto found = started.find(pid);
    if (found == started.end())
        return "{\"error\":\"not started here\"}";
    // A timeout leaves the entry in the map, so the same process can be waited for again; a wait
    // of 0 ms merely polls.
    if (WaitForSingleObject(found->second, milliseconds) != WAIT_OBJECT_0)
        return "{\"exit\":null}";
    DWORD code = 0;
    GetExitCodeProcess(found->second, &code);
    CloseHandle(found->second);
    // Once the end is collected the process id is forgotten, and a second wait for it answers "not
    // started here".
    started.erase(found);
    return "{\"exit\":" + std::to_string(code) + "}";
}

std::string Broadcast(UINT message, WPARAM wParam, LPARAM lParam)
{
    DWORD_PTR result = 0;
    return Ok(SendMessageTimeoutW(HWND_BROADCAST, message, wParam, lParam, SMTO_ABORTIFHUNG,
                                  kTimeoutMs, &result) != 0);
}

std::string Decimal()
{
    wchar_t text[8] = {};
    GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, text, 8);
    return "{\"decimal\":" + Quote(text) + "}";
}

// Active Accessibility, as a screen reader asks it -----------------------

std::wstring Take(BSTR text)
{
    // Takes ownership of the BSTR and frees it. The stored length is used, and a null pointer
    // becomes empty text.
    std::wstring out = text ? std::wstring(text, SysStringLen(text)) : L"";
    SysFreeString(text);
    return out;
}

// Tells an empty text from a missing one: S_OK gives a string, even "", and any other result gives
// null. S_FALSE counts as success to SUCCEEDED but means there is no such text, hence the exact
// comparison. The BSTR is freed either way.
std::string TextAnswer(HRESULT result, BSTR text)
{
    const std::wstring taken = Take(text);
    return result == S_OK ? Quote(taken) : "null";
}

// Asks about the object itself when the id is CHILDID_SELF, otherwise about that child element of
// it. The object's reference stays with the caller, which must release it.
std::string Describe(IAccessible* object, long id)
{
    VARIANT child{};
    child.vt = VT_I4;
    child.lVal = id;
    BSTR name = nullptr, value = nullptr, shortcut = nullptr, action = nullptr,
         description = nullptr;
    const HRESULT hasName = object->get_accName(child, &name);
    const HRESULT hasDescription = object->get_accDescription(child, &description);
    const HRESULT hasValue = object->get_accValue(child, &value);
    const HRESULT hasShortcut = object->get_accKeyboardShortcut(child, &shortcut);
    const HRESULT hasAction = object->get_accDefaultAction(child, &action);
    VARIANT role{};
    long roleId = -1;
    // A role can also come as a string; only a numeric one is reported. Otherwise the role stays
    // -1 and its text empty.
    if (object->get_accRole(child, &role) == S_OK && role.vt == VT_I4)
        roleId = role.lVal;
    VariantClear(&role);
    wchar_t roleText[128] = {};
    if (roleId >= 0)
        GetRoleTextW(static_cast<DWORD>(roleId), roleText, 128);
    HWND window = nullptr;
    WindowFromAccessibleObject(object, &window);
    return "{\"hwnd\":" + Handle(window) + ",\"name\":" + TextAnswer(hasName, name) +
           ",\"role\":" + std::to_string(roleId) + ",\"role_text\":" + Quote(roleText) +
           ",\"description\":" + TextAnswer(hasDescription, description) +
           ",\"value\":" + TextAnswer(hasValue, value) +
           ",\"shortcut\":" + TextAnswer(hasShortcut, shortcut) +
           ",\"action\":" + TextAnswer(hasAction, action) + "}";
}

void EnterApartment()
{
    // The static makes this run once, for the thread that calls it first. The listening thread
    // therefore enters an apartment of its own.
    static const bool entered = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    (void)entered;
}

// On success the caller owns the returned reference and must release it. On failure the result is
// null and "error" holds a complete JSON answer.
IAccessible* ClientObject(HWND window, std::string& error)
{
    EnterApartment();
    IAccessible* object = nullptr;
    const HRESULT result =
        AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                   reinterpret_cast<void**>(&object));
    if (FAILED(result) || !object) {
        char text[64];
        std::snprintf(text, sizeof text, "{\"error\":\"no accessible object: %08lx\"}",
                      static_cast<unsigned long>(result));
        error = text;
        return nullptr;
    }
    return object;
}

std::string Accessible(HWND window)
{
    std::string error;
    IAccessible* object = ClientObject(window, error);
    if (!object)
        return error;
    std::string out = Describe(object, CHILDID_SELF);
    object->Release();
    return out;
}

// Announcements of other processes, heard on a thread of their own, which
// the hook needs to pump messages.
std::mutex heardLock;
// Finished JSON objects joined by commas, without the brackets. The listening thread appends and
// Events empties it from the main thread, so heardLock must be held for each access.
std::string heard;

// What the object an announcement names says while the announcement is
// heard, or null where it cannot be had.
std::string HeardObject(HWND window, LONG object, LONG child)
{
    IAccessible* accessible = nullptr;
    VARIANT id{};
    if (AccessibleObjectFromEvent(window, static_cast<DWORD>(object), static_cast<DWORD>(child),
                                  &accessible, &id) != S_OK ||
        !accessible)
        return "null";
    const std::string out = id.vt == VT_I4 ? Describe(accessible, id.lVal) : "null";
    VariantClear(&id);
    accessible->Release();
    return out;
}

void CALLBACK Heard(HWINEVENTHOOK, DWORD event, HWND window, LONG object, LONG child, DWORD, DWORD)
{
    const char* kind = event == EVENT_OBJECT_FOCUS               ? "focus"
                       : event == EVENT_OBJECT_NAMECHANGE        ? "name"
                       : event == EVENT_OBJECT_DESCRIPTIONCHANGE ? "description"
                       : event == EVENT_OBJECT_VALUECHANGE       ? "value"
                       : event == EVENT_OBJECT_LIVEREGIONCHANGED ? "live"
                                                                 : nullptr;
    // The hook covers a whole range of event numbers, which also takes in others such as location
    // and state changes; those are dropped here.
    if (!kind)
        return;
    // Asked before the lock: the question may pump messages, and with them
    // the next announcement.
    const std::string said =
        event == EVENT_OBJECT_FOCUS ? "null" : HeardObject(window, object, child);
    // Held only while appending. If another announcement came in during the question above, it was
    // appended first, so the list follows the order in which answers were completed.
    const std::lock_guard lock(heardLock);
    heard += (heard.empty() ? "" : ",") + std::string("{\"event\":\"") + kind +
             "\",\"hwnd\":" + Handle(window) + ",\"object\":" + std::to_string(object) +
             ",\"child\":" + std::to_string(child) + ",\"heard\":" + said + "}";
}

// The event is manual-reset and stays set, so a later watch command passes its wait at once.
struct Listening {
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    bool hooked = false;
};

DWORD WINAPI Listen(LPVOID parameter)
{
    auto* listening = static_cast<Listening*>(parameter);
    // The objects named are asked from this thread.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // Out-of-context events are delivered through the message queue of the thread that set the
    // hook, so the hook must be set here, on the thread that runs the loop below.
    const HWINEVENTHOOK hook =
        SetWinEventHook(EVENT_OBJECT_FOCUS, EVENT_OBJECT_LIVEREGIONCHANGED, nullptr, Heard, 0, 0,
                        WINEVENT_OUTOFCONTEXT | WINEVENT_SKIPOWNPROCESS);
    // Written before the event is set, so that Watch finds the result once its wait succeeds.
    listening->hooked = hook != nullptr;
    SetEvent(listening->ready);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0)
        DispatchMessageW(&message);
    return 0;
}

std::string Watch()
{
    // Both statics last as long as the process: the thread works on this object, and a repeated
    // watch reuses the one thread and hook instead of hearing everything twice.
    static Listening listening;
    static const HANDLE thread = CreateThread(nullptr, 0, Listen, &listening, 0, nullptr);
    WaitForSingleObject(listening.ready, kTimeoutMs);
    return Ok(thread && listening.hooked);
}

std::string Events()
{
    // Reading and clearing happen under one lock, so an announcement arriving meanwhile is neither
    // lost nor reported twice.
    const std::lock_guard lock(heardLock);
    std::string out = "{\"events\":[" + heard + "]}";
    heard.clear();
    return out;
}

// Popup menus of other processes ------------------------------------------

// The hook library's answer arrives here while the request is being sent.
std::wstring answered;

LRESULT CALLBACK TakeAnswer(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COPYDATA) {
        const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        // The sender's data is valid only during this message, so it is copied. The size is in
        // bytes: the hook's 19-character "no menu" answer arrives as 38 and is divided back to 19.
        answered.assign(static_cast<const wchar_t*>(data->lpData), data->cbData / sizeof(wchar_t));
        return TRUE;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

HWND AnswerWindow()
{
    static const HWND window = [] {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = TakeAnswer;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"KoerperReaderAnswers";
        RegisterClassW(&windowClass);
        // A message-only window can receive the answer but is not listed by EnumWindows. It
        // belongs to the thread that first calls this function, which is the one waiting in Menu.
        return CreateWindowExW(0, windowClass.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                               nullptr, windowClass.hInstance, nullptr);
    }();
    return window;
}

BOOL CALLBACK FindPopup(HWND window, LPARAM found)
{
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    // "#32768" is the system's window class for popup menus. The first visible one ends the
    // search, so with several open only that one is reported.
    if (pid != GetCurrentProcessId() && IsWindowVisible(window) && ClassOf(window) == L"#32768") {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

std::string Menu()
{
    HWND popup = nullptr;
    EnumWindows(FindPopup, reinterpret_cast<LPARAM>(&popup));
    if (!popup)
        return "{\"menu\":null}";
    static const HMODULE library = [] {
        wchar_t path[MAX_PATH] = {};
        GetModuleFileNameW(nullptr, path, MAX_PATH);
        std::wstring beside = path;
        // Keeps the folder with its trailing slash. If there is no slash, npos + 1 wraps to 0 and
        // leaves only the library's bare name.
        beside.resize(beside.find_last_of(L"\\/") + 1);
        return LoadLibraryW((beside + L"koerper_menu_hook.dll").c_str());
    }();
    const auto hook = library ? reinterpret_cast<HOOKPROC>(reinterpret_cast<void*>(
                                    GetProcAddress(library, "MenuItemsHook")))
                              : nullptr;
    if (!hook)
        return "{\"error\":\"no hook library\"}";
    const DWORD thread = GetWindowThreadProcessId(popup, nullptr);
    // Hooking one thread makes the system load the library into the popup's process. This hook
    // type sees sent messages, not posted ones, so the request below has to be sent.
    const HHOOK installed = SetWindowsHookExW(WH_CALLWNDPROC, hook, library, thread);
    if (!installed)
        return Ok(false);
    // Drops the previous answer, so that silence from the popup cannot be mistaken for a reply.
    answered.clear();
    DWORD_PTR result = 0;
    // The hook sends its answer before this call returns. TakeAnswer can run then because a thread
    // waiting in a send still handles messages sent to it, so no message loop is needed here. The
    // message name must match the one the hook registers.
    const bool sent = SendMessageTimeoutW(popup, RegisterWindowMessageW(L"KoerperMenuItems"),
                                          reinterpret_cast<WPARAM>(AnswerWindow()), 0,
                                          SMTO_ABORTIFHUNG, kTimeoutMs, &result) != 0;
    UnhookWindowsHookEx(installed);
    if (!sent || answered.size() < 2)
        return "{\"menu\":null,\"error\":\"no answer from the popup\"}";
    RECT rect{};
    GetWindowRect(popup, &rect);
    // The answer is an object of its own, such as {"items":[...]}. Cutting its first brace merges
    // its members into "menu"; its last brace then closes "menu", and the one added here closes
    // the whole.
    return "{\"menu\":{\"hwnd\":" + Handle(popup) + ",\"rect\":" + Rect(rect) + "," +
           Utf8(answered.substr(1)) + "}";
}

std::string Run(const std::string& line)
{
    std::istringstream in(line);
    std::string command;
    in >> command;
    if (command == "dump")
        return Dump();
    if (command == "close" || command == "post") {
        // The defaults make up the close command, which reads only the window; post overwrites all
        // of them.
        unsigned long long window = 0, message = WM_CLOSE, wParam = 0;
        long long lParam = 0;
        in >> window;
        if (command == "post")
            in >> message >> wParam >> lParam;
        return Ok(PostMessageW(reinterpret_cast<HWND>(window), static_cast<UINT>(message),
                               static_cast<WPARAM>(wParam), static_cast<LPARAM>(lParam)));
    }
    if (command == "start") {
        int show = SW_SHOWNORMAL;
        in >> show;
        std::string rest;
        // Takes everything after the show number as one command line, keeping the spaces and
        // quotes inside it.
        std::getline(in >> std::ws, rest);
        return Start(show, rest);
    }
    if (command == "wait") {
        unsigned long pid = 0, milliseconds = 0;
        in >> pid >> milliseconds;
        return Wait(static_cast<DWORD>(pid), static_cast<DWORD>(milliseconds));
    }
    if (command == "kill") {
        unsigned long pid = 0;
        in >> pid;
        // Only processes started by this reader can be ended. The entry stays in the map, so a
        // later wait can still collect the exit code 1.
        const auto found = started.find(static_cast<DWORD>(pid));
        return Ok(found != started.end() && TerminateProcess(found->second, 1));
    }
    if (command == "settingchange") {
        std::string section;
        in >> section;
        // Named so that it outlives the broadcast, which passes a pointer to its characters.
        // Without a section the message carries a null pointer.
        const std::wstring wide = Wide(section);
        return Broadcast(WM_SETTINGCHANGE, 0,
                         reinterpret_cast<LPARAM>(section.empty() ? nullptr : wide.c_str()));
    }
    if (command == "taskbarcreated")
        return Broadcast(RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
    if (command == "decimal")
        return Decimal();
    if (command == "acc") {
        unsigned long long window = 0;
        in >> window;
        return Accessible(reinterpret_cast<HWND>(window));
    }
    if (command == "watch")
        return Watch();
    if (command == "events")
        return Events();
    if (command == "menu")
        return Menu();
    if (command == "emptyclipboard") {
        const bool emptied = OpenClipboard(nullptr) && EmptyClipboard();
        CloseClipboard();
        return Ok(emptied);
    }
    if (command == "clipboard")
        return ClipboardText();
    return "{\"error\":" + Quote(Wide(line)) + "}";
}

void Answer(const std::string& text)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    // Output to a pipe is buffered, so without the flush a test could wait for an answer still
    // held here.
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    // Text mode would turn each line feed into CR LF; binary mode keeps the answers' bytes as
    // written.
    _setmode(_fileno(stdout), _O_BINARY);
    // With arguments the reader answers one command and exits. Started programs and heard
    // announcements are remembered only within one process, so wait, kill and events need the
    // standard-input form to follow up earlier commands.
    if (argc > 1) {
        std::string line = argv[1];
        for (int i = 2; i < argc; ++i)
            line += std::string(" ") + argv[i];
        Answer(Run(line));
        return 0;
    }
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, stdin)) {
        std::string line = buffer;
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        if (line == "quit")
            break;
        // A blank line gets no answer, while every other line except quit gets exactly one.
        if (!line.empty())
            Answer(Run(line));
    }
    return 0;
}
