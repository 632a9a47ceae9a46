// Start-up rules of the application object and the error display's text.
#include "Application.h"
#include "ErrorDisplay.h"
#include "Exceptions.h"

#include <QString>
#include <gtest/gtest.h>

namespace {

// The strings are UTF-8 bytes and have to go through QString::fromUtf8 before use, so that an
// umlaut counts as one character and not as two bytes.
struct TextCase {
    const char* input;
    const char* expected;
};

class FullStop : public ::testing::TestWithParam<TextCase> {};

// The last character's code decides: up to "." (0x2E) the text stays as it is, above it a full
// stop is added. "Komma," (0x2C) is unchanged, "Ziffer 7" (0x37) gets one. An empty text stays
// empty.
TEST_P(FullStop, AppendsOnlyAfterCharactersAboveTheFullStop)
{
    EXPECT_EQ(WithFullStop(QString::fromUtf8(GetParam().input)),
              QString::fromUtf8(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    Table, FullStop,
    ::testing::Values(TextCase{"Gleitkommaüberlauf", "Gleitkommaüberlauf."},
                      TextCase{"Ende.", "Ende."}, TextCase{"Achtung!", "Achtung!"},
                      TextCase{"(in Klammern)", "(in Klammern)"}, TextCase{"Blank ", "Blank "},
                      TextCase{"Frage?", "Frage?."}, TextCase{"Ziffer 7", "Ziffer 7."},
                      TextCase{"Doppelpunkt:", "Doppelpunkt:."}, TextCase{"Komma,", "Komma,"},
                      TextCase{"Strich-", "Strich-"}, TextCase{"'zitiert'", "'zitiert'"},
                      TextCase{"Umlaut ä", "Umlaut ä."}, TextCase{"Zeile\n", "Zeile\n"},
                      TextCase{"", ""}));

class Title : public ::testing::TestWithParam<TextCase> {};

// Directories are cut off, then everything from the first dot of the file name. Only a name
// entirely in capitals is rewritten, with its first letter kept: "RECHNER" becomes "Rechner",
// "rechner" stays.
TEST_P(Title, ComesFromTheProgramFileName)
{
    EXPECT_EQ(TApplication::TitleFromPath(QString::fromUtf8(GetParam().input)),
              QString::fromUtf8(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(Table, Title,
                         ::testing::Values(TextCase{"/usr/bin/Koerper", "Koerper"},
                                           TextCase{"/opt/RECHNER.V2.EXE", "Rechner"},
                                           TextCase{"/opt/rechner.exe", "rechner"},
                                           TextCase{"/a.b/KÖRPER", "Körper"}, TextCase{"x", "x"}));

TEST(DecimalSeparator, IsTheLocalesSymbolWhenItIsOneCharacter)
{
    EXPECT_EQ(TApplication::SeparatorFrom(","), u',');
    EXPECT_EQ(TApplication::SeparatorFrom("."), u'.');
    // The Arabic decimal separator takes two bytes in UTF-8 but is one QChar after decoding, so it
    // passes the one-character test. Two commas or an empty string do not and give the full stop.
    EXPECT_EQ(TApplication::SeparatorFrom(QString::fromUtf8("٫")), u'\u066B');
    EXPECT_EQ(TApplication::SeparatorFrom(",,"), u'.');
    EXPECT_EQ(TApplication::SeparatorFrom(""), u'.');
}

TEST(StartupFailure, TextNamesClassModuleOffsetAndMessage)
{
    const EOverflow error(u"Gleitkommaüberlauf");
    // The offset is filled with zeros to eight upper-case hex digits, and the message gets its
    // missing full stop. Both lines end in a line feed, the last one too.
    EXPECT_EQ(StartupFailureText(error, "Koerper", 0x1A2B),
              QString::fromUtf8("Exception EOverflow in Modul Koerper bei 00001A2B.\n"
                                "Gleitkommaüberlauf.\n"));
    const Exception ended(u"Schluss.");
    // The second "Exception" is the class name. The message has its full stop already and keeps
    // just that one.
    EXPECT_EQ(StartupFailureText(ended, "Koerper", 0),
              QString::fromUtf8("Exception Exception in Modul Koerper bei 00000000.\nSchluss.\n"));
    // Here every last character but a full stop gets one.
    const Exception asked(u"Was?");
    EXPECT_TRUE(StartupFailureText(asked, "K", 0).endsWith("Was?.\n"));
}

TEST(StartupFailure, EndsTheProgramWithExitCodeOneAndItsBox)
{
    QString caption;
    QString text;
    // The presenter replaces the box and writes into the two locals by reference, so it may be
    // installed only while they exist.
    SetErrorPresenter([&](const QString& c, const QString& t) {
        caption = c;
        text = t;
    });
    char name[] = "shell_test";
    char* argv[] = {name, nullptr};
    // The callback fails before any form is made. RunProgram has to catch the exception itself,
    // report it and return 1.
    const int code = RunProgram(1, argv, [](TApplication&) {
        throw EConvertError(u"'x' ist kein gültiger Gleitkommawert");
    });
    // Removes the lambda before the strings it refers to are gone.
    SetErrorPresenter({});
    EXPECT_EQ(code, 1);
    EXPECT_EQ(caption, QStringLiteral("Anwendungsfehler"));
    // The module name and offset vary with the build, so only the text around them is checked. The
    // whole text is printed if that fails.
    EXPECT_TRUE(text.startsWith("Exception EConvertError in Modul ")) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QString::fromUtf8("'x' ist kein gültiger Gleitkommawert.\n")))
        << text.toStdString();
}

} // namespace
