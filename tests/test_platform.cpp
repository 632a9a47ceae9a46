// Rules of the platform layer that are the same on every toolkit, checked
// without any window: the error display's text, the title, the separator,
// the keyboard, scaling, the scroll extent, the edit fields' own menu and
// what screen readers are told; and the start-up failure through the real
// program entry.
#include "Accessibility.h"
#include "Application.h"
#include "ErrorDisplay.h"
#include "Exceptions.h"
#include "FieldMenu.h"
#include "Keys.h"
#include "Layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Both members point at string literals, which live as long as the program, so the parameter
// generators can copy a case freely. The full stop and the title tables share it.
struct TextCase {
    const char16_t* input;
    const char16_t* expected;
};

class FullStop : public ::testing::TestWithParam<TextCase> {};

// The rule compares the last character's code with that of "." (0x2E). A blank, "!", "'", ")", ","
// and "-" lie below it and stay as they are, as does a line feed. Digits, ":", "?" and letters lie
// above it and get a full stop, even where that gives "Frage?.". An empty text has no last
// character and stays empty.
TEST_P(FullStop, AppendsOnlyAfterCharactersAboveTheFullStop)
{
    EXPECT_EQ(WithFullStop(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FullStop,
    ::testing::Values(TextCase{u"Gleitkommaüberlauf", u"Gleitkommaüberlauf."},
                      TextCase{u"Ende.", u"Ende."}, TextCase{u"Achtung!", u"Achtung!"},
                      TextCase{u"(in Klammern)", u"(in Klammern)"}, TextCase{u"Blank ", u"Blank "},
                      TextCase{u"Frage?", u"Frage?."}, TextCase{u"Ziffer 7", u"Ziffer 7."},
                      TextCase{u"Doppelpunkt:", u"Doppelpunkt:."}, TextCase{u"Komma,", u"Komma,"},
                      TextCase{u"Strich-", u"Strich-"}, TextCase{u"'zitiert'", u"'zitiert'"},
                      TextCase{u"Umlaut ä", u"Umlaut ä."}, TextCase{u"Zeile\n", u"Zeile\n"},
                      TextCase{u"", u""}));

class Title : public ::testing::TestWithParam<TextCase> {};

// The directories go first, then everything from the first dot of the file name, so
// "RECHNER.V2.EXE" leaves "RECHNER" while the dot in "/a.b/" does not count. A name all in
// capitals then keeps only its first one, also across an umlaut. "Koerper" and "rechner" are not
// all capitals and stay unchanged.
TEST_P(Title, ComesFromTheProgramFileName)
{
    EXPECT_EQ(TApplication::TitleFromPath(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Table, Title,
                         ::testing::Values(TextCase{u"/usr/bin/Koerper", u"Koerper"},
                                           TextCase{u"/opt/RECHNER.V2.EXE", u"Rechner"},
                                           TextCase{u"/opt/rechner.exe", u"rechner"},
                                           TextCase{u"/a.b/KÖRPER", u"Körper"},
                                           TextCase{u"x", u"x"}));

// One UTF-16 unit is taken as it is, whatever it is. A symbol of two characters or an empty one
// cannot serve as a single separator character, so both fall back to the full stop.
TEST(DecimalSeparator, IsTheLocalesSymbolWhenItIsOneCharacter)
{
    EXPECT_EQ(TApplication::SeparatorFrom(u","), u',');
    EXPECT_EQ(TApplication::SeparatorFrom(u"."), u'.');
    EXPECT_EQ(TApplication::SeparatorFrom(u"٫"), u'\u066B');
    EXPECT_EQ(TApplication::SeparatorFrom(u",,"), u'.');
    EXPECT_EQ(TApplication::SeparatorFrom(u""), u'.');
}

TEST(StartupFailure, TextNamesClassModuleOffsetAndMessage)
{
    const EOverflow error(u"Gleitkommaüberlauf");
    // The first "Exception" is fixed text and the word after it is the class name, which is why
    // the plain class below shows the word twice. The offset is padded to eight upper-case hex
    // digits: 0x1A2B becomes 00001A2B.
    EXPECT_EQ(StartupFailureText(error, u"Koerper", 0x1A2B, u"\n"),
              u"Exception EOverflow in Modul Koerper bei 00001A2B.\nGleitkommaüberlauf.\n");
    const Exception ended(u"Schluss.");
    // The message already ends in a full stop, so no second one is added. An offset of 0 is still
    // written out in full.
    EXPECT_EQ(StartupFailureText(ended, u"Koerper", 0, u"\n"),
              u"Exception Exception in Modul Koerper bei 00000000.\nSchluss.\n");
    // Here every last character but a full stop gets one.
    const Exception asked(u"Was?");
    EXPECT_TRUE(StartupFailureText(asked, u"K", 0, u"\n").ends_with(u"Was?.\n"));
    // The system's own line breaks, and only the low eight hex digits.
    EXPECT_EQ(StartupFailureText(ended, u"RECHNER.EXE", 0x123456789AULL, u"\r\n"),
              u"Exception Exception in Modul RECHNER.EXE bei 3456789A.\r\nSchluss.\r\n");
}

// An exception thrown by the start-up callback must not leave RunProgram: it becomes one call of
// the presenter and the exit code 1. The presenter here stands in for the box, so the test needs
// nobody to close a window.
TEST(StartupFailure, EndsTheProgramWithExitCodeOneAndItsBox)
{
    std::u16string caption;
    std::u16string text;
    // The lambda holds references to the two local strings, so it must not stay installed after
    // this test returns.
    SetErrorPresenter([&](const std::u16string& c, const std::u16string& t) {
        caption = c;
        text = t;
    });
    // The arguments mimic what main receives: a writable name and a closing null pointer that argc
    // does not count.
    char name[] = "platform_test";
    char* argv[] = {name, nullptr};
    const int code = RunProgram(1, argv, [](TApplication&) {
        throw EConvertError(u"'x' ist kein gültiger Gleitkommawert");
    });
    // An empty presenter takes the capturing lambda out again before caption and text go out of
    // scope. Without this, a later error report would write into dead strings.
    SetErrorPresenter({});
    EXPECT_EQ(code, 1);
    EXPECT_EQ(caption, u"Anwendungsfehler");
    // Only the start and the end are compared, because the module name and the offset between them
    // depend on the built test program.
    EXPECT_TRUE(text.starts_with(u"Exception EConvertError in Modul "));
    EXPECT_TRUE(text.ends_with(u"'x' ist kein gültiger Gleitkommawert." +
                               std::u16string(platform::LineBreak())));
}

// --- keys ----------------------------------------------------------------

struct KeyCase {
    // This becomes the last part of the test's name, so it must be unique within the table and
    // made of ASCII letters and digits, as GoogleTest requires.
    const char* name;
    KeyStroke stroke;
    FocusKind focus;
    KeyAction expected;
};

class Keys : public ::testing::TestWithParam<KeyCase> {};

// DecideKey is a pure decision from the key stroke and the kind of control in focus. It moves no
// focus and presses nothing, so the whole keyboard behaviour can be tabled without a window.
TEST_P(Keys, DoWhatTheWindowPromises)
{
    EXPECT_EQ(DecideKey(GetParam().stroke, GetParam().focus), GetParam().expected);
}

// A key without a character and without modifiers. Plain(Key::Other) is therefore a stroke that
// carries nothing to match against an accelerator, and the table expects it to be passed on.
constexpr KeyStroke Plain(Key key)
{
    return {key, 0, false, false, false};
}
// Key::Other says that the character, not the key code, identifies the stroke. The modifiers
// follow in the order Shift, Ctrl, Alt, the same as in KeyStroke.
constexpr KeyStroke Letter(char16_t c, bool shift = false, bool ctrl = false, bool alt = false)
{
    return {Key::Other, c, shift, ctrl, alt};
}
constexpr KeyStroke With(Key key, bool shift, bool ctrl, bool alt)
{
    return {key, 0, shift, ctrl, alt};
}

using enum FocusKind;
using enum KeyAction;

// The same key can mean different things by focus: Right moves on from a button but is passed on
// in a field, where the caret needs it. Letters work as accelerators outside fields, with or
// without Shift, while a field needs Alt for that. Ctrl takes a letter out of the accelerators
// even together with Alt. Enter presses a button only without modifiers and is swallowed
// otherwise.
INSTANTIATE_TEST_SUITE_P(
    Table, Keys,
    ::testing::Values(
        KeyCase{"TabInAField", Plain(Key::Tab), Field, TabForward},
        KeyCase{"ShiftTab", With(Key::Backtab, true, false, false), Button, TabBackward},
        KeyCase{"CtrlTabDoesNothing", With(Key::Tab, false, true, false), Button, Swallow},
        KeyCase{"AltF4Closes", With(Key::F4, false, false, true), Field, Close},
        KeyCase{"F4Alone", Plain(Key::F4), Field, Pass},
        KeyCase{"RightOnAButton", Plain(Key::Right), Button, ArrowForward},
        KeyCase{"UpOnAPanel", Plain(Key::Up), Panel, ArrowBackward},
        KeyCase{"RightInAFieldMovesTheCaret", Plain(Key::Right), Field, Pass},
        KeyCase{"AltArrowOnAButton", With(Key::Down, false, false, true), Button, Pass},
        KeyCase{"EnterOnAButton", Plain(Key::Return), Button, PressFocused},
        KeyCase{"KeypadEnterOnAButton", Plain(Key::Enter), Button, PressFocused},
        KeyCase{"ShiftEnter", With(Key::Return, true, false, false), Button, Swallow},
        KeyCase{"CtrlEnter", With(Key::Return, false, true, false), Button, Swallow},
        KeyCase{"AltEnter", With(Key::Return, false, false, true), Button, Swallow},
        KeyCase{"EnterInAField", Plain(Key::Return), Field, Swallow},
        KeyCase{"EnterOnAPanel", Plain(Key::Return), Panel, Swallow},
        KeyCase{"Escape", Plain(Key::Escape), Button, Swallow},
        KeyCase{"SpaceIsTheButtons", Plain(Key::Space), Button, Pass},
        KeyCase{"AltLetterInAField", Letter(u'w', false, false, true), Field, Accelerator},
        KeyCase{"LetterOnAButton", Letter(u'z'), Button, AcceleratorOrPass},
        KeyCase{"ShiftLetterOnAButton", Letter(u'K', true), Button, AcceleratorOrPass},
        KeyCase{"LetterOnAPanel", Letter(u'k'), Panel, AcceleratorOrPass},
        KeyCase{"LetterInAField", Letter(u'z'), Field, Pass},
        KeyCase{"CtrlLetterOnAButton", Letter(u'z', false, true), Button, Pass},
        KeyCase{"CtrlAltLetter", Letter(u'z', false, true, true), Field, Pass},
        KeyCase{"NoCharacter", Plain(Key::Other), Button, Pass}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

// The form's tab order: two panels that are not tab stops, one button that
// cannot take the focus.
const std::vector<FocusEntry> kOrder = {
    {false, true}, // 0 panel
    {true, true},  // 1
    {true, false}, // 2 hidden
    {true, true},  // 3
    {false, true}, // 4 panel
};

// The last two arguments are the direction, true for forward, and whether only tab stops count.
// Forward from 1, entry 2 is unusable, so 3 is next. From 3, entry 4 and, after the wrap, entry 0
// are panels, so the search ends at 1. Without a current entry it starts before the first one or,
// going backward, behind the last.
TEST(NextFocus, TabSkipsPanelsAndUnusableControlsAndWraps)
{
    EXPECT_EQ(NextFocus(kOrder, std::nullopt, true, true), 1U);
    EXPECT_EQ(NextFocus(kOrder, 1, true, true), 3U);
    EXPECT_EQ(NextFocus(kOrder, 3, true, true), 1U);
    EXPECT_EQ(NextFocus(kOrder, 1, false, true), 3U);
    EXPECT_EQ(NextFocus(kOrder, std::nullopt, false, true), 3U);
    // From a panel Tab goes on to the next tab stop.
    EXPECT_EQ(NextFocus(kOrder, 4, true, true), 1U);
}

// With the last argument false the tab stop flag is ignored, but the usable flag still counts:
// backward from 3 the search passes over 2 and lands on 1. Forward from 4 it wraps to 0.
TEST(NextFocus, ArrowsReachPanels)
{
    EXPECT_EQ(NextFocus(kOrder, 3, true, false), 4U);
    EXPECT_EQ(NextFocus(kOrder, 4, true, false), 0U);
    EXPECT_EQ(NextFocus(kOrder, 1, false, false), 0U);
    EXPECT_EQ(NextFocus(kOrder, 3, false, false), 1U);
}

TEST(NextFocus, NothingToFocus)
{
    EXPECT_EQ(NextFocus({}, std::nullopt, true, true), std::nullopt);
    // Entry 0 is usable but no tab stop, entry 1 is a tab stop but not usable. Neither qualifies,
    // so the search must end after one round and return nothing, not the entry it started from.
    const std::vector<FocusEntry> panels = {{false, true}, {true, false}};
    EXPECT_EQ(NextFocus(panels, 0, true, true), std::nullopt);
}

TEST(AcceleratorTarget, FirstUsableButtonInCreationOrderWins)
{
    // Two buttons share "w": the first one created takes it.
    const std::vector<AcceleratorEntry> buttons = {{u'w', true}, {u'z', true}, {u'k', false},
                                                   {0, true},    {u'k', true}, {u'w', true}};
    EXPECT_EQ(AcceleratorTarget(buttons, u'w'), 0U);
    EXPECT_EQ(AcceleratorTarget(buttons, u'z'), 1U);
    // Entry 2 has the letter but is unusable, so it does not block the later button at 4.
    EXPECT_EQ(AcceleratorTarget(buttons, u'k'), 4U);
    EXPECT_EQ(AcceleratorTarget(buttons, u'q'), std::nullopt);
    // Zero marks a button without an accelerator. It must not be found as a letter, although entry
    // 3 holds it and is usable.
    EXPECT_EQ(AcceleratorTarget(buttons, 0), std::nullopt);
}

// --- scaling and scrolling -------------------------------------------------

TEST(Scale, NothingChangesAtTheDesignedHeight)
{
    EXPECT_EQ(ScaleBounds({444, 225, 964, 656}, 13, 13), (Rect{444, 225, 964, 656}));
}

// The measured height comes before the designed one in the arguments. Position and size are scaled
// alike: 26 / 13 doubles all four numbers.
TEST(Scale, ByMeasuredOverDesignedRoundedToNearest)
{
    EXPECT_EQ(ScaleBounds({200, 48, 633, 81}, 26, 13), (Rect{400, 96, 1266, 162}));
    // 16/13: 633 * 16 / 13 = 779.08, 81 * 16 / 13 = 99.69, 13 * 16 / 13 = 16.
    EXPECT_EQ(ScaleBounds({200, 48, 633, 81}, 16, 13), (Rect{246, 59, 779, 100}));
    EXPECT_EQ(ScaleLength(13, 16, 13), 16);
    // 1 * 19 / 13 = 1.46 goes down to 1, so the result is not simply rounded up.
    EXPECT_EQ(ScaleLength(1, 19, 13), 1);
}

TEST(Scroll, ExtentReachesTheFarthestRightAndBottomEdges)
{
    // The window's controls: the headline ends at 833, the close button at 545.
    const std::vector<Rect> controls = {
        {200, 48, 633, 81}, {624, 512, 169, 33}, {696, 328, 113, 41}, {96, 212, 4, 20}};
    // A rectangle is left, top, width, height, and the two extents may come from different
    // controls: 200 + 633 = 833 from the first, 512 + 33 = 545 from the second. Without controls
    // the extent is zero.
    EXPECT_EQ(OccupiedExtent(controls), (Extent{833, 545}));
    EXPECT_EQ(OccupiedExtent({}), (Extent{0, 0}));
}

TEST(FieldMenu, TheSystemsCommandsInGermanWithItsSeparators)
{
    std::vector<std::u16string> shown;
    // Each separator is shown as "-", so one comparison checks texts, order and the places of the
    // separators. The "&" marks are compared as well, since they choose the access letters.
    for (const FieldMenuItem& item : FieldMenuItems())
        shown.emplace_back(item.separator ? u"-" : item.text);
    EXPECT_EQ(shown,
              (std::vector<std::u16string>{u"&Rückgängig", u"-", u"&Ausschneiden", u"&Kopieren",
                                           u"E&infügen", u"&Löschen", u"-", u"&Alles markieren"}));
}

struct MenuCase {
    // Free text, printed only when the case fails. Unlike KeyCase's name it is no part of a test
    // name and may hold blanks and commas.
    const char* what;
    FieldState state;
    // Undo, Cut, Copy, Paste, Delete, Select All: 1 where enabled.
    const char* enabled;
};

class FieldMenuEnabling : public ::testing::TestWithParam<MenuCase> {};

// A selection counts in either direction: start 9 and end 2 enable Cut, Copy and Delete just as 2
// and 9 would. Select All is off once everything is selected, and in an empty field. Read-only
// leaves just Copy and Select All, even with something to undo and to paste.
TEST_P(FieldMenuEnabling, FollowsTheSystemsRules)
{
    std::string enabled;
    // The order of this list fixes which digit stands for which command, so it has to match the
    // order of the digits in the table.
    for (const auto command : {FieldCommand::Undo, FieldCommand::Cut, FieldCommand::Copy,
                               FieldCommand::Paste, FieldCommand::Delete, FieldCommand::SelectAll})
        enabled += FieldCommandEnabled(command, GetParam().state) ? '1' : '0';
    EXPECT_EQ(enabled, GetParam().enabled) << GetParam().what;
}

// FieldState: length, selection start and end, can undo, read-only, clipboard has text.
INSTANTIATE_TEST_SUITE_P(
    Table, FieldMenuEnabling,
    ::testing::Values(
        MenuCase{"empty field, empty clipboard", {0, 0, 0, false, false, false}, "000000"},
        MenuCase{"caret in a text, text to paste", {17, 3, 3, false, false, true}, "000101"},
        MenuCase{"part selected, backwards", {17, 9, 2, false, false, false}, "011011"},
        MenuCase{"all selected, typed before", {17, 0, 17, true, false, true}, "111110"},
        MenuCase{"all selected, backwards", {17, 17, 0, false, false, false}, "011010"},
        MenuCase{"read-only, part selected", {17, 2, 5, true, true, true}, "001001"}));

// --- what screen readers are told -------------------------------------------

TEST(FieldName, IsTheLabelsCaptionAsDrawnOrTheStoredNameWhileItIsEmpty)
{
    // The caption wins whenever it has text, even if it differs from the stored name. A single "&"
    // is dropped and "&&" becomes one "&", so the name reads as the label looks on screen.
    EXPECT_EQ(FieldName(u"Durchmesser", u"Durchmesser/Länge"), u"Durchmesser");
    EXPECT_EQ(FieldName(u"nicht benötigt", u"Breite"), u"nicht benötigt");
    EXPECT_EQ(FieldName(u"", u"Breite"), u"Breite");
    EXPECT_EQ(FieldName(u"&Höhe", u""), u"Höhe");
    EXPECT_EQ(FieldName(u"A && B", u"x"), u"A & B");
}

TEST(ReachingAccelerators, OnlyTheFirstButtonWithALetterIsReached)
{
    // The window's buttons in creation order: Würfel, Zylinder, Kegel,
    // Schließen, Wiederholen; then one without an accelerator, and one whose
    // letter only an unusable earlier button shares.
    const std::vector<AcceleratorEntry> buttons = {{u'w', true},  {u'z', true}, {u'k', true},
                                                   {u's', true},  {u'w', true}, {0, true},
                                                   {u'q', false}, {u'q', true}};
    // The result has one flag for each button and agrees with AcceleratorTarget. The second "w" at
    // 4 is never reached because 0 takes the letter. The unusable "q" at 6 is false itself but
    // leaves the letter to 7.
    EXPECT_EQ(ReachingAccelerators(buttons),
              (std::vector<bool>{true, true, true, true, false, false, false, true}));
    EXPECT_TRUE(ReachingAccelerators({}).empty());
}

struct AnnouncementCase {
    const char* what;
    std::vector<ShownText> shown;
    const char16_t* expected;
};

class Announcements : public ::testing::TestWithParam<AnnouncementCase> {};

// Each shown text becomes its caption, a blank and the text, closed by a full stop, and the parts
// are joined by blanks. "Fertig?" gets no full stop here, unlike in WithFullStop, where "?" does.
TEST_P(Announcements, TellWhatTheWindowShows)
{
    EXPECT_EQ(Announcement(GetParam().shown), GetParam().expected) << GetParam().what;
}

// The text decides whether a part is spoken: "Oberfläche" with an empty text is dropped together
// with its caption. An empty caption only leaves out the caption and its blank.
INSTANTIATE_TEST_SUITE_P(
    Table, Announcements,
    ::testing::Values(
        AnnouncementCase{"prompt and both results",
                         {{u"", u"Werte zur Berechnung eines Zylinders!"},
                          {u"Oberfläche", u"363,2"},
                          {u"Volumen", u"368,2"}},
                         u"Werte zur Berechnung eines Zylinders! Oberfläche 363,2. Volumen 368,2."},
        AnnouncementCase{"empty results are left out",
                         {{u"", u"Werte eingeben"}, {u"Oberfläche", u""}, {u"Volumen", u""}},
                         u"Werte eingeben."},
        AnnouncementCase{"a text with its own full stop keeps it",
                         {{u"Volumen", u"1."}, {u"", u"Fertig?"}},
                         u"Volumen 1. Fertig?"},
        AnnouncementCase{
            "a caption that shows nothing", {{u"", u""}, {u"Oberfläche", u"0"}}, u"Oberfläche 0."},
        AnnouncementCase{"nothing at all", {}, u""}));

} // namespace
