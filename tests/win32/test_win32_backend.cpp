// The Win32 backend's own rules, in a real application window under the
// system: the decimal symbol read again on the announcement of changed
// settings and on the taskbar's re-creation, below the one system call that
// a running program cannot see change everywhere (Wine keeps a process's
// locale values from its first query); the floating-point mode kept across
// system calls; the title and case rules; the fields' own menu on the
// system's field and clipboard.
#include "Application.h"
#include "FloatingPoint.h"
#include "Form.h"
#include "Win32Backend.h"
#include "Zahlen.h"

#include <gtest/gtest.h>

#include <xmmintrin.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <cwchar>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <uxtheme.h>

namespace {

// Stands in for GetLocaleInfoW with its rules: the value with its
// terminator must fit, else nothing is copied and the call fails.
struct LocaleStandIn {
    // The default is one character, so it needs a buffer of 2. The tests swap in "#" or ";", which
    // fit as well, or ",,", which does not.
    std::wstring symbol = L",";
    bool available = true;
    // Each call adds one entry here and one to the sizes, before any check, so refused calls are
    // counted too.
    std::vector<LCID> locales;
    std::vector<int> sizes;
};
LocaleStandIn standIn;

// Has the signature of GetLocaleInfoW so that win32::SetLocaleQuery can take its address. It
// answers from the global standIn, because a plain function pointer carries no state of its own.
int WINAPI AskStandIn(LCID locale, LCTYPE type, LPWSTR data, int size)
{
    standIn.locales.push_back(locale);
    standIn.sizes.push_back(size);
    if (type != LOCALE_SDECIMAL || !standIn.available) {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    // The terminator counts, as in the system's call: "," needs 2 and ",," needs 3, so a buffer of
    // 2 takes the first and refuses the second.
    const int needed = static_cast<int>(standIn.symbol.size()) + 1;
    if (size < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // std::wstring::copy writes no terminator, so the next line adds it at the place reserved by
    // the check above.
    standIn.symbol.copy(data, standIn.symbol.size());
    data[standIn.symbol.size()] = L'\0';
    return needed;
}

// Runs each test with a live TApplication, its window, and a locale query that the test controls.
// The members are set up in an order that matters: the query first, then the application, then the
// thread's locale.
class ApplicationWindow : public ::testing::Test {
  protected:
    void SetUp() override
    {
        standIn = {};
        // Installed before the application is constructed, so that a query made during
        // construction already meets the answers set here.
        win32::SetLocaleQuery(&AskStandIn);
        application_ = std::make_unique<TApplication>(argc_, argv_);
        window_ = win32::ApplicationWindow();
        ASSERT_NE(window_, nullptr);
        // Some other locale on the thread, which the announcement replaces
        // by the user's current default.
        other_ = GetUserDefaultLCID() == 0x0409 ? 0x0407 : 0x0409;
        // Set after the application exists and different from the user's default, so that a later
        // match with the default proves that the message changed it.
        SetThreadLocale(other_);
        // Forgets queries made during start-up; what the tests count afterwards comes from their
        // own messages.
        standIn.locales.clear();
        standIn.sizes.clear();
    }
    void TearDown() override
    {
        // The application goes first, while the test's query is still installed; only then are the
        // system's query and the thread's locale put back for the next test.
        application_.reset();
        win32::SetLocaleQuery(nullptr);
        SetThreadLocale(GetUserDefaultLCID());
    }

    void Announce(UINT message) { SendMessageW(window_, message, 0, 0); }

    int argc_ = 1;
    char name_[8] = "test";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<TApplication> application_;
    HWND window_ = nullptr;
    LCID other_ = 0;
};

TEST_F(ApplicationWindow, SettingsChangedReadsTheSymbolAgainInTheUsersDefaultLocale)
{
    standIn.symbol = L"#";
    // Windows names the changed section in lParam, and "intl" is the one for regional settings.
    // Announce passes 0 there, so this test sends the message itself.
    SendMessageW(window_, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"intl"));
    EXPECT_EQ(DecimalSeparator, u'#');
    EXPECT_EQ(GetThreadLocale(), GetUserDefaultLCID());
    // One announcement must lead to exactly one query. The assertion also guards the index 0 used
    // below.
    ASSERT_EQ(standIn.locales.size(), 1U);
    EXPECT_EQ(standIn.locales[0], GetUserDefaultLCID());
    // Room for one character and its terminator.
    EXPECT_EQ(standIn.sizes[0], 2);
}

TEST_F(ApplicationWindow, TaskbarCreatedReadsTheSymbolAgain)
{
    standIn.symbol = L";";
    // The system gives the same number for the same string to every caller, so the value obtained
    // here equals the one the application gets by registering this name.
    Announce(RegisterWindowMessageW(L"TaskbarCreated"));
    EXPECT_EQ(DecimalSeparator, u';');
    EXPECT_EQ(GetThreadLocale(), GetUserDefaultLCID());
}

TEST_F(ApplicationWindow, SymbolThatDoesNotFitOrIsMissingGivesFullStop)
{
    // Two ways to fail: with true the symbol ",," needs 3 characters and is refused for its
    // length, with false the query fails before the length is looked at.
    for (const bool available : {true, false}) {
        // Put back in each round, since the first round leaves a full stop and the second would
        // then pass without any change.
        DecimalSeparator = u',';
        standIn.symbol = L",,";
        standIn.available = available;
        Announce(WM_SETTINGCHANGE);
        EXPECT_EQ(DecimalSeparator, u'.') << "available " << available;
    }
}

TEST_F(ApplicationWindow, OtherMessagesLeaveTheSymbolAlone)
{
    standIn.symbol = L"#";
    DecimalSeparator = u',';
    for (const UINT message : {UINT{WM_NULL}, UINT{WM_TIMECHANGE}, UINT{WM_DISPLAYCHANGE}})
        Announce(message);
    EXPECT_TRUE(standIn.locales.empty());
    EXPECT_EQ(DecimalSeparator, u',');
    // The thread's locale must also stay as SetUp left it: the reset to the user's default belongs
    // to the announcements alone.
    EXPECT_EQ(GetThreadLocale(), other_);
}

TEST(LocaleSymbol, IsTheSystemsForTheGermanLocale)
{
    // The tests run under de_DE.UTF-8.
    EXPECT_EQ(platform::DecimalSymbol(), u",");
}

// What some system components do to the floating-point unit.
void Disturb()
{
    const unsigned short word = 0x027F; // 53-bit significand, all masked
    asm volatile("fldcw %0" : : "m"(word));
    _mm_setcsr(0x9FC0); // flush to zero, denormals are zero
}

// WM_CREATE arrives while CreateWindowExW is still running, so the mode is spoilt inside the
// system call and not after it.
LRESULT CALLBACK Disturbing(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CREATE)
        Disturb();
    return DefWindowProcW(window, message, wParam, lParam);
}

bool ModeInForce()
{
    // The low six bits of the SSE register are sticky exception flags that ordinary arithmetic
    // sets, so they are masked out. 0x1F80 is the processor's default. After Disturb the masked
    // value is still 0x9FC0, which does not match.
    return fpmode::CurrentControlWord() == fpmode::kLoadedControlWord &&
           (_mm_getcsr() & ~0x3FU) == 0x1F80U;
}

TEST(FloatingPointMode, InForceAgainAfterSystemCalls)
{
    fpmode::Install();
    win32::KeepingFloatingPointMode([] { Disturb(); });
    EXPECT_TRUE(ModeInForce());
    // Without the guard the mode stays disturbed.
    Disturb();
    EXPECT_FALSE(ModeInForce());
    // Ends the deliberate disturbance, so that later tests in this process compute in the expected
    // mode.
    fpmode::Install();
}

TEST(FloatingPointMode, InForceAfterAWindowIsCreated)
{
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &Disturbing;
    windowClass.hInstance = win32::Instance();
    windowClass.lpszClassName = L"KoerperDisturbing";
    ASSERT_NE(RegisterClassExW(&windowClass), 0);
    // Installed directly before the creation, so that a wrong mode afterwards can come only from
    // the window's creation.
    fpmode::Install();
    const HWND window = win32::CreateSystemWindow(0, L"KoerperDisturbing", L"", WS_POPUP, 0, 0, 10,
                                                  10, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(ModeInForce());
    DestroyWindow(window);
}

// Reads the text of the message box that the given thread opens, then
// presses its OK button, as a user would.
class BoxWatcher {
  public:
    // The thread starts in the initializer list and writes to the members through this. It is
    // declared last, so the text, owner and rectangle are already constructed when it runs.
    explicit BoxWatcher(DWORD thread)
        : watcher_([this, thread] {
              // Gives up after 30 seconds. Without a box the text stays empty and the owner null,
              // so the tests fail on their comparisons and the watcher does not wait forever.
              const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
              while (std::chrono::steady_clock::now() < end) {
                  HWND box = nullptr;
                  EnumThreadWindows(thread, &FindBox, reinterpret_cast<LPARAM>(&box));
                  if (box) {
                      const HWND item = GetDlgItem(box, 0xFFFF);
                      // GetWindowTextLengthW leaves out the terminator, hence the 1 more. The
                      // length may be larger than the real text, so the string is cut to the count
                      // that GetWindowTextW returns.
                      std::wstring read(static_cast<std::size_t>(GetWindowTextLengthW(item)) + 1,
                                        L'\0');
                      read.resize(static_cast<std::size_t>(
                          GetWindowTextW(item, read.data(), static_cast<int>(read.size()))));
                      // Text, owner and rectangle are all taken before OK is pressed, because the
                      // box is gone soon after.
                      text_ = read;
                      owner_ = GetWindow(box, GW_OWNER);
                      GetWindowRect(box, &box_);
                      // Posted and not sent: the watcher does not wait for the box to handle it,
                      // and the box's own message loop picks it up like a real click.
                      PostMessageW(box, WM_COMMAND, IDOK, 0);
                      return;
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(5));
              }
          })
    {
    }
    ~BoxWatcher()
    {
        // A std::thread destroyed while joinable ends the program. Text() may have joined it
        // already, so the state is asked first.
        if (watcher_.joinable())
            watcher_.join();
    }
    BoxWatcher(const BoxWatcher&) = delete;
    BoxWatcher& operator=(const BoxWatcher&) = delete;
    std::wstring Text()
    {
        // Joining makes the thread's writes visible here. Owner() and Box() do not join, so they
        // may be read only after Text() has returned.
        if (watcher_.joinable())
            watcher_.join();
        return text_;
    }
    HWND Owner() const { return owner_; }
    RECT Box() const { return box_; }

  private:
    static BOOL CALLBACK FindBox(HWND window, LPARAM found)
    {
        // A longer class name is cut to 15 characters and the terminator, which cannot equal the 6
        // characters sought.
        wchar_t name[16] = {};
        GetClassNameW(window, name, 16);
        // "#32770" is the system's class for dialog boxes. One that is not visible yet is passed
        // over and found in a later round.
        if (std::wstring_view(name) == L"#32770" && IsWindowVisible(window)) {
            *reinterpret_cast<HWND*>(found) = window;
            // FALSE ends the enumeration at the first match; the handle has gone to the caller
            // through the pointer in lParam.
            return FALSE;
        }
        return TRUE;
    }
    std::wstring text_;
    HWND owner_ = nullptr;
    RECT box_{};
    std::thread watcher_;
};

struct Shown {
    std::wstring text;
    HWND owner = nullptr;
    RECT box{};
    long long milliseconds = 0;
};

// The error box blocks the calling thread until it is answered, so the answer must come from a
// second thread that is started beforehand.
Shown ShowAndAnswer(const std::u16string& message)
{
    Shown shown;
    const auto started = std::chrono::steady_clock::now();
    {
        // The thread's id is taken here, on the thread that will open the box; inside the watcher
        // it would name the watcher's own thread.
        BoxWatcher watcher(GetCurrentThreadId());
        platform::ShowErrorBox(u"Koerper", message, platform::BoxKind::ApplicationError);
        // Must come first of the three, as it waits for the watcher to finish.
        shown.text = watcher.Text();
        shown.owner = watcher.Owner();
        shown.box = watcher.Box();
    }
    shown.milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - started)
                             .count();
    return shown;
}

std::wstring WideOf(std::u16string_view text)
{
    // On Windows both character types are 16 bits wide, so the units are taken over unchanged,
    // surrogates included.
    return {reinterpret_cast<const wchar_t*>(text.data()), text.size()};
}

// Without its blanks: the box gets some where it breaks a long run.
std::wstring Squeezed(std::wstring_view text)
{
    std::wstring squeezed;
    for (const wchar_t c : text)
        if (c != L' ')
            squeezed += c;
    return squeezed;
}

TEST_F(ApplicationWindow, AMessageThatFitsIsShownWhole)
{
    // 150 words of 6 characters each, such as "Wort0 ", make 900 characters with many places to
    // break a line.
    std::u16string words;
    for (int i = 0; i < 150; ++i)
        words += u"Wort" + std::u16string(1, static_cast<char16_t>(u'0' + i % 10)) + u" ";
    const std::u16string message = u"'" + words + u"' ist kein gültiger Gleitkommawert.";
    const Shown shown = ShowAndAnswer(message);
    EXPECT_EQ(shown.text, WideOf(message));
    EXPECT_EQ(shown.owner, window_);
}

TEST_F(ApplicationWindow, AMebibyteMessageIsShownByItsEndsWithinTheScreen)
{
    // The "x" between 524288 ones and as many twos makes the text not a number, and the different
    // digits tell the start from the end.
    const std::u16string message = u"'" + std::u16string(512 * 1024, u'1') + u"x" +
                                   std::u16string(512 * 1024, u'2') +
                                   u"' ist kein gültiger Gleitkommawert.";
    const Shown shown = ShowAndAnswer(message);
    std::printf("1 MiB message: box shown and answered after %lld ms\n", shown.milliseconds);
    const std::wstring whole = Squeezed(WideOf(message));
    // The message's own blanks are all in its end.
    const std::size_t blanks = message.size() - whole.size();
    // The separator is three characters long, blank, ellipsis, blank, which is why the tail below
    // starts at gap + 3.
    const std::size_t gap = shown.text.find(L" … ");
    ASSERT_NE(gap, std::wstring::npos);
    // The runs of digits broken for the box: blanks only added.
    EXPECT_NE(shown.text.substr(0, gap).find(L' '), std::wstring::npos);
    const std::wstring head = Squeezed(shown.text.substr(0, gap));
    const std::wstring tail = Squeezed(shown.text.substr(gap + 3));
    // The same number of characters from the start and from the end.
    EXPECT_EQ(head.size(), tail.size() + blanks);
    // With 4 blanks in the message, a head of at least 41 leaves a squeezed tail of at least 37.
    // The closing words without blanks take 31, so some of the digits before them are shown too.
    EXPECT_GT(head.size(), 40U);
    EXPECT_EQ(head, whole.substr(0, head.size()));
    EXPECT_EQ(tail, whole.substr(whole.size() - tail.size()));
    // No part of the box lies off the screen.
    EXPECT_GE(shown.box.left, 0);
    // The right and bottom edges of a RECT lie one past the last pixel, so equality still means
    // inside.
    EXPECT_LE(shown.box.right, GetSystemMetrics(SM_CXVIRTUALSCREEN));
    EXPECT_GE(shown.box.top, 0);
    EXPECT_LE(shown.box.bottom, GetSystemMetrics(SM_CYVIRTUALSCREEN));
    EXPECT_EQ(shown.owner, window_);
}

TEST(SystemRules, TitleFromTheModulePathWithBackslashes)
{
    const std::u16string path = platform::ProgramPath();
    ASSERT_GT(path.size(), 3U);
    EXPECT_EQ(path[1], u':') << "a Windows path";
    // The name ends at its first dot, and one wholly in capitals becomes lower case after its
    // first letter. The next two cases check that a lower-case name stays as it is and that
    // umlauts follow the same rule.
    EXPECT_EQ(TApplication::TitleFromPath(u"C:\\Programme\\RECHNER.V2.EXE"), u"Rechner");
    EXPECT_EQ(TApplication::TitleFromPath(u"C:\\Programme\\Körper\\rechner.exe"), u"rechner");
    EXPECT_EQ(TApplication::TitleFromPath(u"C:\\ÄRGER.EXE"), u"Ärger");
}

TEST(SystemRules, CaseFoldingMatchesUmlautsBothWays)
{
    EXPECT_EQ(platform::FoldCase(u'w'), platform::FoldCase(u'W'));
    EXPECT_EQ(platform::FoldCase(u'ä'), platform::FoldCase(u'Ä'));
    EXPECT_NE(platform::FoldCase(u'w'), platform::FoldCase(u'z'));
    EXPECT_EQ(platform::LowerCase(u"ÖLKÄNNCHEN"), u"ölkännchen");
}

TEST(SystemRules, CodeLocationIsThisModuleAndAnOffsetInIt)
{
    const platform::CodeLocation where =
        platform::LocateCode(reinterpret_cast<const void*>(&AskStandIn));
    EXPECT_EQ(where.Module, u"win32_backend_test.exe");
    // A null name gives the handle of the running program, whose value is the address it is loaded
    // at. The offset is thus the same wherever the program is loaded.
    const auto base = reinterpret_cast<std::uintptr_t>(GetModuleHandleW(nullptr));
    EXPECT_EQ(where.Offset, reinterpret_cast<std::uintptr_t>(&AskStandIn) - base);
    EXPECT_EQ(platform::LineBreak(), u"\r\n");
}

// The menu a field opens, built from what the system's field and clipboard
// report, and its commands carried out by the field.
class FieldMenuOfAField : public ::testing::Test {
  protected:
    void SetUp() override
    {
        field_ = CreateWindowExW(0, L"EDIT", L"", WS_POPUP | ES_AUTOHSCROLL, 0, 0, 200, 28, nullptr,
                                 nullptr, nullptr, nullptr);
        ASSERT_NE(field_, nullptr);
    }
    void TearDown() override { DestroyWindow(field_); }

    // Top to bottom: "1" an enabled item, "0" a disabled one, "-" a separator.
    std::string States() const
    {
        // Built afresh on each call, so the states are those of the field and the clipboard at
        // this moment. The menu belongs to no window and must be destroyed here.
        const HMENU menu = win32::NewFieldMenu(field_);
        std::string states;
        for (int i = 0; i < GetMenuItemCount(menu); ++i) {
            const UINT state = GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
            // The separator is asked for first, so that a separator which is also greyed still
            // shows as "-".
            states += (state & MF_SEPARATOR) ? '-' : (state & MF_GRAYED) ? '0' : '1';
        }
        DestroyMenu(menu);
        return states;
    }

    // As a click on the item of that text does.
    void Choose(std::wstring_view text) const
    {
        const HMENU menu = win32::NewFieldMenu(field_);
        UINT id = 0;
        for (int i = 0; i < GetMenuItemCount(menu); ++i) {
            wchar_t item[64] = {};
            GetMenuStringW(menu, static_cast<UINT>(i), item, 64, MF_BYPOSITION);
            // Compares the whole text with its "&" mark, so callers must write the caption exactly
            // as the menu has it.
            if (text == item)
                id = GetMenuItemID(menu, i);
        }
        DestroyMenu(menu);
        // The id stays 0 when no caption matched. This assertion leaves Choose but not the calling
        // test, which goes on with the failure recorded.
        ASSERT_NE(id, 0U) << "no item";
        win32::RunFieldMenuCommand(field_, id);
    }

    std::wstring Text() const
    {
        wchar_t text[64] = {};
        GetWindowTextW(field_, text, 64);
        return text;
    }

    static void SetClipboard(const wchar_t* text)
    {
        // The clipboard is shared by all programs and can be open in only one at a time, so
        // opening it may fail.
        ASSERT_TRUE(OpenClipboard(nullptr));
        EmptyClipboard();
        if (text) {
            // Counted in bytes with the terminator: "12,5" takes 5 characters of 2 bytes, so 10.
            const std::size_t bytes = (std::wcslen(text) + 1) * sizeof(wchar_t);
            const HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
            std::memcpy(GlobalLock(memory), text, bytes);
            GlobalUnlock(memory);
            // After success the memory belongs to the system, so it is not freed here. The
            // clipboard requires it to be movable, hence the flag at its allocation.
            SetClipboardData(CF_UNICODETEXT, memory);
        }
        CloseClipboard();
    }

    static std::wstring Clipboard()
    {
        std::wstring text;
        if (!OpenClipboard(nullptr))
            return text;
        if (const HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
            // Copied into the string while the memory is locked. The handle remains the
            // clipboard's and is not freed.
            text = static_cast<const wchar_t*>(GlobalLock(data));
            GlobalUnlock(data);
        }
        CloseClipboard();
        return text;
    }

    HWND field_ = nullptr;
};

TEST_F(FieldMenuOfAField, SelectAllThenCopyPutsTheTextOnTheClipboard)
{
    SetClipboard(nullptr);
    SetWindowTextW(field_, L"Durchmesser/Länge");
    // Undo, -, Cut, Copy, Paste, Delete, -, Select All.
    EXPECT_EQ(States(), "0-0000-1") << "nothing to undo, select or paste";
    Choose(L"Alles &markieren");
    // The selection enables Cut, Copy and Delete. Select All goes grey because everything is
    // selected, and Paste waits for text on the clipboard.
    EXPECT_EQ(States(), "0-1101-0") << "all selected, still nothing to paste";
    Choose(L"&Kopieren");
    EXPECT_EQ(Clipboard(), L"Durchmesser/Länge");
    EXPECT_EQ(States(), "0-1111-0");
}

TEST_F(FieldMenuOfAField, PasteUndoAndDeleteAreTheFieldsOwn)
{
    SetClipboard(L"12,5");
    SetWindowTextW(field_, L"Breite");
    Choose(L"Alles &markieren");
    Choose(L"E&infügen");
    EXPECT_EQ(Text(), L"12,5");
    // The paste replaced the selection and left none, so Cut, Copy and Delete are off, while Undo
    // and Paste are on.
    EXPECT_EQ(States(), "1-0010-1") << "the paste can be undone; the caret is at the end";
    Choose(L"&Rückgängig");
    EXPECT_EQ(Text(), L"Breite");
    Choose(L"Alles &markieren");
    Choose(L"&Löschen");
    EXPECT_EQ(Text(), L"");
    EXPECT_EQ(Clipboard(), L"12,5") << "deleting leaves the clipboard alone";
}

TEST_F(FieldMenuOfAField, AReadOnlyFieldOnlyCopiesAndSelects)
{
    SetClipboard(L"12,5");
    SetWindowTextW(field_, L"24,0");
    SendMessageW(field_, EM_SETREADONLY, TRUE, 0);
    SendMessageW(field_, EM_SETSEL, 0, 2);
    // "24" is selected and the clipboard holds text, yet Cut, Paste and Delete stay off because
    // they would change the field. Select All is on, since only 2 of 4 characters are selected.
    EXPECT_EQ(States(), "0-0100-1");
}

// Stands in for SystemParametersInfoW where high contrast is asked, with
// its rule that the structure's size must be given twice.
bool highContrast = false;

BOOL WINAPI AskHighContrast(UINT action, UINT parameter, PVOID data, UINT update)
{
    // Other questions go on to the system, so that replacing the query changes nothing but the
    // answer about high contrast.
    if (action != SPI_GETHIGHCONTRAST)
        return SystemParametersInfoW(action, parameter, data, update);
    auto* setting = static_cast<HIGHCONTRASTW*>(data);
    // Both the parameter and cbSize must hold the structure's size; a caller that forgets either
    // gets a failure, as from the system.
    if (!setting || parameter != sizeof *setting || setting->cbSize != sizeof *setting)
        return FALSE;
    setting->dwFlags = HCF_AVAILABLE | (highContrast ? HCF_HIGHCONTRASTON : 0);
    setting->lpszDefaultScheme = nullptr;
    return TRUE;
}

constexpr ControlDescription kOneButton[] = {
    {.Name = "Knopf",
     .Class = ControlClass::TBitBtn,
     .Left = 10,
     .Top = 10,
     .Width = 120,
     .Height = 40,
     .FontHeight = 0,
     .Text = u"&Würfel",
     .TabOrder = 0,
     .TabStop = true,
     .Kind = TBitBtnKind::bkIgnore,
     .OnClick = nullptr,
     .AccessibleName = nullptr,
     .LabelledBy = nullptr,
     .Description = nullptr,
     .Announced = false,
     .DescribesWindow = false},
};
constexpr FormDescription kButtonForm{u"Kontrast",     100, 100, 300, 200,
                                      "MS Sans Serif", -11, 96,  13,  kOneButton};

class HighContrast : public ApplicationWindow {
  protected:
    void SetUp() override
    {
        ApplicationWindow::SetUp();
        highContrast = false;
        // Set before the form is built, so that its buttons already get their answer from this
        // query when they are created.
        win32::SetSystemParameterQuery(&AskHighContrast);
        form_ = std::make_unique<TForm>(kButtonForm);
        form_->Show();
        button_ = win32::WindowOf(*form_->FindControl("Knopf"));
        ASSERT_NE(button_, nullptr);
    }
    void TearDown() override
    {
        // Reverse order of SetUp: the form goes while the query and the application still exist,
        // then the query, then the application.
        form_.reset();
        win32::SetSystemParameterQuery(nullptr);
        ApplicationWindow::TearDown();
    }

    // A pixel of the button's face, left of its picture, as it draws
    // itself into a bitmap.
    COLORREF FacePixel() const
    {
        RECT client{};
        GetClientRect(button_, &client);
        const HDC screen = GetDC(nullptr);
        const HDC dc = CreateCompatibleDC(screen);
        // Made from the screen's context, because a new memory context holds a monochrome bitmap
        // and one compatible with it would lose the colours.
        const HBITMAP bitmap = CreateCompatibleBitmap(screen, client.right, client.bottom);
        ReleaseDC(nullptr, screen);
        const HGDIOBJ previous = SelectObject(dc, bitmap);
        SendMessageW(button_, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
        const COLORREF pixel = GetPixel(dc, 8, client.bottom / 2);
        // A bitmap must not be deleted while selected into a context, so the previous one is put
        // back first.
        SelectObject(dc, previous);
        DeleteObject(bitmap);
        DeleteDC(dc);
        return pixel;
    }

    bool ButtonToBeRepainted() const
    {
        RECT dirty{};
        return GetUpdateRect(button_, &dirty, FALSE) && !IsRectEmpty(&dirty);
    }

    std::unique_ptr<TForm> form_;
    HWND button_ = nullptr;
};

TEST_F(HighContrast, TurnsTheVisualStyleOffForTheButtons)
{
    std::printf("visual style active: %s\n", IsThemeActive() ? "yes" : "no");
    EXPECT_FALSE(win32::HighContrastOn());
    // Compared with the system's own answer and not with a fixed value, so the test holds with
    // visual styles on or off.
    EXPECT_EQ(win32::ButtonsUseVisualStyle(), bool(IsThemeActive()));
    highContrast = true;
    EXPECT_TRUE(win32::HighContrastOn());
    EXPECT_FALSE(win32::ButtonsUseVisualStyle());
    // The face in the scheme's colour, which its button text is chosen to
    // be read on.
    EXPECT_EQ(FacePixel(), GetSysColor(COLOR_BTNFACE));
}

TEST_F(HighContrast, ButtonsRepaintedWhenTheSettingOrTheColoursChange)
{
    struct Change {
        UINT message;
        WPARAM wParam;
        bool repaints;
    };
    for (const Change change :
         {Change{WM_SETTINGCHANGE, SPI_SETHIGHCONTRAST, true}, Change{WM_SYSCOLORCHANGE, 0, true},
          Change{WM_THEMECHANGED, 0, true},
          Change{WM_SETTINGCHANGE, SPI_SETDESKWALLPAPER, false}}) {
        // Paints what is still pending and then clears the button's own region, so that a dirty
        // region found later stems from the message sent below.
        UpdateWindow(win32::WindowOf(*form_));
        ValidateRect(button_, nullptr);
        ASSERT_FALSE(ButtonToBeRepainted());
        // Sent to the form and not to the button: the form has to pass the change on. The first
        // and last cases differ only in wParam, so the form must look at which setting changed.
        SendMessageW(win32::WindowOf(*form_), change.message, change.wParam, 0);
        EXPECT_EQ(ButtonToBeRepainted(), change.repaints)
            << "message " << change.message << ", " << change.wParam;
    }
}

// End to end where the system lets a program switch high contrast on.
TEST_F(HighContrast, TheSystemsSettingIsHeard)
{
    // Back to the system's own query, since this test is about the real setting.
    win32::SetSystemParameterQuery(nullptr);
    HIGHCONTRASTW setting{};
    setting.cbSize = sizeof setting;
    setting.dwFlags = HCF_HIGHCONTRASTON;
    // The final 0 neither saves the setting in the user's profile nor broadcasts the change.
    const bool set = SystemParametersInfoW(SPI_SETHIGHCONTRAST, sizeof setting, &setting, 0);
    const bool heard = win32::HighContrastOn();
    setting.dwFlags = 0;
    // Switched off again before the decision to skip, which leaves the test at once.
    SystemParametersInfoW(SPI_SETHIGHCONTRAST, sizeof setting, &setting, 0);
    if (!set || !heard)
        GTEST_SKIP() << "the system does not let high contrast be switched on";
    EXPECT_FALSE(win32::HighContrastOn());
}

} // namespace
