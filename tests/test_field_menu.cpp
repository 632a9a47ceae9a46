// The Windows edit fields' own menu, checked on the build machine: its
// items as the system writes them, the letters that choose them, and the
// system's rules for what is enabled.
#include "FieldMenu.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The letter after the single "&" of a text, folded to lower case ("&&" is
// a plain "&"); 0 when the text has none.
char16_t ChoosingLetter(std::u16string_view text)
{
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != u'&')
            continue;
        if (text[i + 1] == u'&') {
            ++i;
            continue;
        }
        const char16_t letter = text[i + 1];
        const bool upper = (letter >= u'A' && letter <= u'Z') ||
                           (letter >= 0xC0 && letter <= 0xDE && letter != 0xD7);
        return upper ? static_cast<char16_t>(letter + 0x20) : letter;
    }
    return 0;
}

// What is wrong with the letters of one menu's texts: an item no letter
// chooses, or a letter that chooses two; empty when nothing is.
std::u16string LetterFault(std::span<const std::u16string_view> texts)
{
    std::u16string seen;
    for (const std::u16string_view text : texts) {
        const char16_t letter = ChoosingLetter(text);
        if (letter == 0)
            return u"no letter: " + std::u16string(text);
        if (seen.find(letter) != std::u16string::npos)
            return u"twice: " + std::u16string(1, letter);
        seen += letter;
    }
    return {};
}

std::vector<std::u16string_view> CommandTexts()
{
    std::vector<std::u16string_view> texts;
    for (const FieldMenuItem& item : FieldMenuItems())
        if (!item.separator)
            texts.push_back(item.text);
    return texts;
}

TEST(FieldMenu, TheSystemsCommandsInGermanWithItsSeparators)
{
    std::vector<std::u16string> shown;
    for (const FieldMenuItem& item : FieldMenuItems())
        shown.emplace_back(item.separator ? u"-" : item.text);
    EXPECT_EQ(shown,
              (std::vector<std::u16string>{u"&Rückgängig", u"-", u"&Ausschneiden", u"&Kopieren",
                                           u"E&infügen", u"&Löschen", u"-", u"Alles &markieren"}));
}

TEST(FieldMenu, EachItemHasALetterOfItsOwn)
{
    const std::vector<std::u16string_view> texts = CommandTexts();
    EXPECT_EQ(LetterFault(texts), u"");
}

struct LetterCase {
    const char* what;
    std::vector<std::u16string_view> texts;
    std::u16string fault;
};

class MenuLetters : public ::testing::TestWithParam<LetterCase> {};

// The check itself finds what it is there to find.
TEST_P(MenuLetters, AreFoundWhereTheyClash)
{
    EXPECT_EQ(LetterFault(GetParam().texts), GetParam().fault) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Table, MenuLetters,
    ::testing::Values(
        LetterCase{"one letter each", {u"&Kopieren", u"E&infügen", u"Alles &markieren"}, u""},
        LetterCase{"two A, one upper, one lower",
                   {u"&Ausschneiden", u"&Kopieren", u"&Alles markieren"},
                   u"twice: a"},
        LetterCase{"two Ü, either case", {u"&Übernehmen", u"Zur&ück", u"&über"}, u"twice: ü"},
        LetterCase{"a doubled & is no letter", {u"Kopieren && &Einfügen", u"&Kopieren"}, u""},
        LetterCase{
            "an item without a letter", {u"&Kopieren", u"Einfügen"}, u"no letter: Einfügen"}));

struct MenuCase {
    const char* what;
    FieldState state;
    // Undo, Cut, Copy, Paste, Delete, Select All: 1 where enabled.
    const char* enabled;
};

class FieldMenuEnabling : public ::testing::TestWithParam<MenuCase> {};

TEST_P(FieldMenuEnabling, FollowsTheSystemsRules)
{
    std::string enabled;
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

} // namespace
