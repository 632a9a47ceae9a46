// Loaded by the system into the process whose popup menu the test reader
// asks about: a menu's items can be read only in its own process under Wine,
// which keeps menus per process. The reader hooks the popup's thread and
// sends the popup a request; the hook answers with the items as JSON, in a
// WM_COPYDATA to the window the request names.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

UINT Request()
{
    static const UINT message = RegisterWindowMessageW(L"KoerperMenuItems");
    return message;
}

std::wstring Quote(const wchar_t* text)
{
    std::wstring out = L"\"";
    for (; *text; ++text) {
        if (*text == L'"' || *text == L'\\')
            out += L'\\';
        out += *text;
    }
    return out + L"\"";
}

std::wstring Number(long long value)
{
    wchar_t text[32];
    std::swprintf(text, 32, L"%lld", value);
    return text;
}

std::wstring Rect(const RECT& r)
{
    return L"[" + Number(r.left) + L"," + Number(r.top) + L"," + Number(r.right - r.left) + L"," +
           Number(r.bottom - r.top) + L"]";
}

std::wstring Items(HWND popup)
{
    const auto menu = reinterpret_cast<HMENU>(SendMessageW(popup, MN_GETHMENU, 0, 0));
    const int count = menu ? GetMenuItemCount(menu) : -1;
    if (count < 0)
        return L"{\"error\":\"no menu\"}";
    std::wstring out = L"{\"items\":[";
    for (int i = 0; i < count; ++i) {
        wchar_t text[256] = {};
        MENUITEMINFOW item{};
        item.cbSize = sizeof item;
        item.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_STRING;
        item.dwTypeData = text;
        item.cch = 255;
        GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &item);
        RECT rect{};
        GetMenuItemRect(nullptr, menu, static_cast<UINT>(i), &rect);
        out += std::wstring(i ? L"," : L"") + L"{\"text\":" + Quote(text) + L",\"separator\":" +
               ((item.fType & MFT_SEPARATOR) ? L"true" : L"false") + L",\"enabled\":" +
               ((item.fState & MFS_DISABLED) ? L"false" : L"true") + L",\"highlighted\":" +
               ((item.fState & MFS_HILITE) ? L"true" : L"false") + L",\"id\":" + Number(item.wID) +
               L",\"rect\":" + Rect(rect) + L"}";
    }
    return out + L"]}";
}

} // namespace

extern "C" __declspec(dllexport) LRESULT CALLBACK
    MenuItemsHook(int code, WPARAM wParam, LPARAM lParam)
{
    const auto* call = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && call->message == Request()) {
        const std::wstring answer = Items(call->hwnd);
        COPYDATASTRUCT data{};
        data.cbData = static_cast<DWORD>(answer.size() * sizeof(wchar_t));
        data.lpData = const_cast<wchar_t*>(answer.data());
        DWORD_PTR result = 0;
        SendMessageTimeoutW(reinterpret_cast<HWND>(call->wParam), WM_COPYDATA,
                            reinterpret_cast<WPARAM>(call->hwnd), reinterpret_cast<LPARAM>(&data),
                            SMTO_ABORTIFHUNG, 2000, &result);
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}
