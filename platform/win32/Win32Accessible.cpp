/*
 * Answers a screen reader's WM_GETOBJECT with an object that wraps the system's standard one and
 * puts the control's own answers in front of it. AnswerGetObject gets the entry points from
 * Library, creates the standard object, wraps it in a ControlAccessible and turns the wrapper into
 * the message's result. The questions a control can answer go through Control, which looks the
 * control up anew from the window; without one, the standard object answers. The Announce
 * functions raise the events that tell listening readers to ask again.
 */
#include "Win32Accessible.h"

#include "Win32Text.h"

#include <windows.h>

#include <oleacc.h>

#include <atomic>
#include <new>

namespace {

// oleacc.dll, and the BSTR allocator of oleaut32.dll that it brings along,
// are looked up at the first question, not linked: a program that is never
// read loads neither.
struct Oleacc {
    decltype(&CreateStdAccessibleObject) createStandard = nullptr;
    decltype(&LresultFromObject) lresultFromObject = nullptr;
    decltype(&SysAllocStringLen) allocString = nullptr;
    bool ready = false;
};

// Casts through void* to the wanted pointer type. A library that did not load and a name that is
// not exported both give null, so the caller needs just one check.
template <class F> F Function(HMODULE module, const char* name)
{
    if (!module)
        return nullptr;
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

const Oleacc& Library()
{
    // The lookup runs once, at the first call, and a failed result is kept too, so later calls do
    // not try again. The libraries are not unloaded here, which keeps the pointers valid.
    static const Oleacc library = [] {
        Oleacc found;
        // The answer is marshalled to the reader's process, which needs the
        // thread in an apartment; the window's thread is one already or
        // becomes a single-threaded one here.
        const HMODULE ole32 = LoadLibraryW(L"ole32.dll");
        // The result is not looked at: a thread that was initialised before, even in the other
        // mode, already has an apartment.
        if (const auto initialize = Function<decltype(&CoInitializeEx)>(ole32, "CoInitializeEx"))
            initialize(nullptr, COINIT_APARTMENTTHREADED);
        const HMODULE oleacc = LoadLibraryW(L"oleacc.dll");
        const HMODULE oleaut32 = LoadLibraryW(L"oleaut32.dll");
        found.createStandard =
            Function<decltype(&CreateStdAccessibleObject)>(oleacc, "CreateStdAccessibleObject");
        found.lresultFromObject =
            Function<decltype(&LresultFromObject)>(oleacc, "LresultFromObject");
        found.allocString = Function<decltype(&SysAllocStringLen)>(oleaut32, "SysAllocStringLen");
        // All three or nothing: AnswerGetObject tests this flag before it builds an object, so
        // Answer can call allocString without a check of its own.
        found.ready = found.createStandard && found.lresultFromObject && found.allocString;
        return found;
    }();
    return library;
}

// A child id other than CHILDID_SELF, or one of another variant type, does not mean the control
// itself and goes to the standard object.
bool IsSelf(const VARIANT& child)
{
    return child.vt == VT_I4 && child.lVal == CHILDID_SELF;
}

// Makes a new BSTR, which under COM's rules belongs to the reader that asked. The length is passed
// along, so an empty text gives an empty BSTR with S_OK, not null.
HRESULT Answer(const std::u16string& text, BSTR* out)
{
    if (!out)
        return E_INVALIDARG;
    *out = Library().allocString(Wide(text).c_str(), static_cast<UINT>(text.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

// The standard object of a control's window, answering name, role, value,
// shortcut and default action from the control; everything else (state,
// location, navigation, focus) as the system does.
class ControlAccessible final : public IAccessible {
  public:
    // Takes over the caller's reference to the standard object and releases it in the destructor.
    // The new object starts with one reference, which belongs to its creator.
    ControlAccessible(HWND window, IAccessible* standard, win32::AccessibleAnswers* (*find)(HWND))
        : window_(window), standard_(standard), find_(find)
    {
    }
    ControlAccessible(const ControlAccessible&) = delete;
    ControlAccessible& operator=(const ControlAccessible&) = delete;

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override
    {
        if (!out)
            return E_POINTER;
        // IAccessible derives from IDispatch and that from IUnknown, so one pointer serves all
        // three.
        if (IsEqualIID(id, __uuidof(IUnknown)) || IsEqualIID(id, __uuidof(IDispatch)) ||
            IsEqualIID(id, __uuidof(IAccessible))) {
            *out = static_cast<IAccessible*>(this);
            AddRef();
            return S_OK;
        }
        // IOleWindow, IEnumVARIANT and the like: the standard object's.
        return standard_->QueryInterface(id, out);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // The count is kept in a local because no member may be read after the delete. With the
        // atomic decrement just one caller sees zero.
        const ULONG left = --references_;
        if (left == 0)
            delete this;
        return left;
    }

    // IDispatch
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override
    {
        return standard_->GetTypeInfoCount(count);
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) override
    {
        return standard_->GetTypeInfo(index, locale, info);
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID id, LPOLESTR* names, UINT count, LCID locale,
                                            DISPID* ids) override
    {
        return standard_->GetIDsOfNames(id, names, count, locale, ids);
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID id, LCID locale, WORD flags,
                                     DISPPARAMS* parameters, VARIANT* result, EXCEPINFO* error,
                                     UINT* argument) override
    {
        return standard_->Invoke(member, id, locale, flags, parameters, result, error, argument);
    }

    // IAccessible: what the control knows better.
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override
    {
        // Control gives null for other children and once the window is gone; the standard object
        // then answers. The methods below follow the same pattern.
        if (auto* control = Control(child))
            return Answer(control->AccessibleName(), name);
        return standard_->get_accName(child, name);
    }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override
    {
        if (auto* control = Control(child)) {
            if (!role)
                return E_INVALIDARG;
            role->vt = VT_I4;
            role->lVal = control->AccessibleRole();
            return S_OK;
        }
        return standard_->get_accRole(child, role);
    }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override
    {
        // The control's value counts for text fields alone; for other roles the standard answer
        // stands, whatever AccessibleValue returns.
        if (auto* control = Control(child))
            if (control->AccessibleRole() == ROLE_SYSTEM_TEXT)
                return Answer(control->AccessibleValue(), value);
        return standard_->get_accValue(child, value);
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* shortcut) override
    {
        if (auto* control = Control(child)) {
            const std::u16string keys = control->AccessibleShortcut();
            if (!keys.empty())
                return Answer(keys, shortcut);
            // S_FALSE with a null string says that there is no shortcut. The standard object is
            // not asked here, unlike for an empty description below.
            if (!shortcut)
                return E_INVALIDARG;
            *shortcut = nullptr;
            return S_FALSE;
        }
        return standard_->get_accKeyboardShortcut(child, shortcut);
    }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* description) override
    {
        if (auto* control = Control(child)) {
            // An empty text is not reported as a description; the question falls through to the
            // standard object.
            const std::u16string text = control->AccessibleDescription();
            if (!text.empty())
                return Answer(text, description);
        }
        return standard_->get_accDescription(child, description);
    }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override
    {
        if (auto* control = Control(child))
            if (control->AccessibleRole() == ROLE_SYSTEM_PUSHBUTTON)
                return Answer(u"Drücken", action);
        return standard_->get_accDefaultAction(child, action);
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override
    {
        // False from the control means that it has no action of its own, so the standard object
        // gets its turn.
        if (auto* control = Control(child))
            if (control->DoDefaultAction())
                return S_OK;
        return standard_->accDoDefaultAction(child);
    }

    // IAccessible: the system's answers.
    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override
    {
        return standard_->get_accParent(parent);
    }
    HRESULT STDMETHODCALLTYPE get_accChildCount(long* count) override
    {
        return standard_->get_accChildCount(count);
    }
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** dispatch) override
    {
        return standard_->get_accChild(child, dispatch);
    }

    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override
    {
        return standard_->get_accState(child, state);
    }
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* help) override
    {
        return standard_->get_accHelp(child, help);
    }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, long* topic) override
    {
        return standard_->get_accHelpTopic(file, child, topic);
    }
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* child) override
    {
        return standard_->get_accFocus(child);
    }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* children) override
    {
        return standard_->get_accSelection(children);
    }
    HRESULT STDMETHODCALLTYPE accSelect(long flags, VARIANT child) override
    {
        return standard_->accSelect(flags, child);
    }
    HRESULT STDMETHODCALLTYPE accLocation(long* left, long* top, long* width, long* height,
                                          VARIANT child) override
    {
        return standard_->accLocation(left, top, width, height, child);
    }
    HRESULT STDMETHODCALLTYPE accNavigate(long direction, VARIANT start, VARIANT* end) override
    {
        return standard_->accNavigate(direction, start, end);
    }
    HRESULT STDMETHODCALLTYPE accHitTest(long x, long y, VARIANT* child) override
    {
        return standard_->accHitTest(x, y, child);
    }
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT child, BSTR name) override
    {
        return standard_->put_accName(child, name);
    }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT child, BSTR value) override
    {
        return standard_->put_accValue(child, value);
    }

  private:
    // Private, so that the object cannot be deleted from outside while a reader still holds a
    // reference; Release is the way to end it.
    ~ControlAccessible() { standard_->Release(); }

    // The control behind the window while it lives; a reader may hold the
    // object longer.
    win32::AccessibleAnswers* Control(const VARIANT& child) const
    {
        // The window is tested first, so find_ is not called with the handle of a destroyed
        // window. The result is used within one call and not kept, since the control may be gone
        // by the next one.
        return IsSelf(child) && IsWindow(window_) ? find_(window_) : nullptr;
    }

    std::atomic<ULONG> references_{1};
    HWND window_;
    IAccessible* standard_;
    win32::AccessibleAnswers* (*find_)(HWND);
};

} // namespace

LRESULT win32::AnswerGetObject(HWND window, WPARAM flags, LPARAM object,
                               AccessibleAnswers* (*find)(HWND))
{
    // The object id is a 32-bit value that may arrive in a 64-bit LPARAM without its sign
    // extended. OBJID_CLIENT is -4: 0x00000000FFFFFFFC would not equal it, but cut to a LONG it
    // does.
    if (static_cast<LONG>(object) != OBJID_CLIENT)
        return 0;
    const Oleacc& library = Library();
    if (!library.ready)
        return 0;
    IAccessible* standard = nullptr;
    if (FAILED(library.createStandard(window, OBJID_CLIENT, __uuidof(IAccessible),
                                      reinterpret_cast<void**>(&standard))) ||
        !standard)
        return 0;
    auto* accessible = new (std::nothrow) ControlAccessible(window, standard, find);
    // Until the wrapper exists, the reference to the standard object belongs to this function and
    // must be given back here; afterwards the wrapper's destructor does it.
    if (!accessible) {
        standard->Release();
        return 0;
    }
    const LRESULT result = library.lresultFromObject(__uuidof(IAccessible), flags,
                                                     static_cast<IAccessible*>(accessible));
    // The marshalled answer holds its own reference.
    accessible->Release();
    // A failure comes back as a negative HRESULT and is turned into 0, so that an error code is
    // not taken for an object.
    return result > 0 ? result : 0;
}

// The event names the same object that AnswerGetObject serves, the client object itself, so a
// reader that follows it reaches the control's answers. Raise it after the new name is in place,
// because the reader may ask at once; the same holds for the events below.
void win32::AnnounceNameChange(HWND window)
{
    NotifyWinEvent(EVENT_OBJECT_NAMECHANGE, window, OBJID_CLIENT, CHILDID_SELF);
}

void win32::AnnounceDescriptionChange(HWND window)
{
    NotifyWinEvent(EVENT_OBJECT_DESCRIPTIONCHANGE, window, OBJID_CLIENT, CHILDID_SELF);
}

void win32::AnnounceValueChange(HWND window)
{
    NotifyWinEvent(EVENT_OBJECT_VALUECHANGE, window, OBJID_CLIENT, CHILDID_SELF);
}

// A reader that asks again gets the new keys from get_accKeyboardShortcut, or S_FALSE if the
// control no longer has any.
void win32::AnnounceShortcutChange(HWND window)
{
    NotifyWinEvent(EVENT_OBJECT_ACCELERATORCHANGE, window, OBJID_CLIENT, CHILDID_SELF);
}
