/*
 * Checks the two conversions between text and numbers: TextZuZahl, which reads a text with a given
 * separator into an Extended, and ZahlZuText, which writes a double for display. Readings are
 * compared bit for bit, refusals through the exact message of the EConvertError. Parameterised
 * tables hold hand-picked cases, and single tests build the long texts that would not fit a table.
 * A fixture saves and restores the floating-point environment around tests that look for side
 * effects on flags, rounding and traps. Displayed texts are also compared with a second
 * implementation in exact integer arithmetic, which the tables check before the random test relies
 * on it.
 */
#include "Exceptions.h"
#include "ExtendedTestSupport.h"
#include "FloatingPoint.h"
#include "Zahlen.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cfenv>
#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>
#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
// Guards the direct reads of the x87 status word and of the SSE control and status register;
// elsewhere the tests do with the portable fenv calls.
#define KOERPER_X86 1
#endif

namespace {

using testsupport::Describe;
using testsupport::FromLongDouble;
using testsupport::kLargestExtended;
using testsupport::Number;

std::u16string Ascii(std::string_view text)
{
    // Widens each char to one UTF-16 unit without decoding, so the text must be pure ASCII. A
    // UTF-8 umlaut would turn into two wrong units.
    return std::u16string(text.begin(), text.end());
}

// For failure messages: the text with non-ASCII units escaped, cut short.
std::string Printable(std::u16string_view text)
{
    std::string out;
    for (const char16_t c : text.substr(0, 80)) {
        if (c >= 0x20 && c < 0x7F) {
            out.push_back(static_cast<char>(c));
        } else {
            // Seven chars are needed: backslash, u, four hex digits and the terminator. A char16_t
            // never needs more than four hex digits.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04X", static_cast<unsigned>(c));
            out += escaped;
        }
    }
    if (text.size() > 80)
        out += "... (" + std::to_string(text.size()) + " units)";
    return out;
}

// Bit-exact: equal values and equal signs, so -0 and +0 differ.
::testing::AssertionResult SameExtended(Extended expected, Extended actual)
{
    if (testsupport::SameBits(expected, actual))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "expected " << Describe(expected) << ", got " << Describe(actual);
}

std::u16string ExpectedMessage(std::u16string_view text)
{
    // The text is quoted as given, with its blanks and leading zeros, so a message built from a
    // trimmed copy would not match.
    return u"'" + std::u16string(text) + u"' ist kein gültiger Gleitkommawert";
}

// The message of the EConvertError raised for text, or a note that none was.
std::u16string RejectionOf(std::u16string_view text, char16_t separator)
{
    // An accepted text comes back as a string too, so one EXPECT_EQ covers both a wrong message
    // and a missing error, and the failure shows the value read. Exceptions of another type pass
    // through and fail the test.
    try {
        const Extended value = TextZuZahl(text, separator);
        return u"accepted as " + Ascii(Describe(value));
    } catch (const EConvertError& error) {
        return error.Message();
    }
}

// The decimal digits of 5^n, most significant first.
std::string PowerOfFiveDigits(int n)
{
    // School multiplication by 5, repeated n times. A digit gives at most 9 * 5 + 4 = 49, so the
    // carry stays at 4 or less and a step adds at most one digit. From 25, held as {5, 2}: 5 * 5 =
    // 25 leaves 5 carry 2, 2 * 5 + 2 = 12 leaves 2 carry 1, and the 1 is appended, which reads 125
    // from the back.
    std::vector<int> digits{1}; // least significant first
    for (int i = 0; i < n; ++i) {
        int carry = 0;
        for (int& d : digits) {
            const int p = d * 5 + carry;
            d = p % 10;
            carry = p / 10;
        }
        if (carry != 0)
            digits.push_back(carry);
    }
    std::string out;
    for (auto it = digits.rbegin(); it != digits.rend(); ++it)
        out.push_back(static_cast<char>('0' + *it));
    return out;
}

// The exact decimal digits of the largest finite Extended.
std::string LargestExtendedText()
{
    // Room for the 4933 digits and the terminator; snprintf would cut a longer text short without
    // an error, which the length assertion in the limits test would notice.
    char text[6000];
    std::snprintf(text, sizeof text, "%.0Lf", testsupport::ToLongDouble(kLargestExtended));
    return text;
}

// ---------------------------------------------------------------------------
// TextZuZahl: accepted texts

struct Accepted {
    // The text is owned, not viewed, because the parameter outlives the expression that built it
    // and may contain NUL units.
    std::u16string text;
    char16_t separator;
    Number expected;
};

// Found by GoogleTest through argument-dependent lookup; without it a failing parameter is printed
// as raw bytes. The separator goes through Printable as a one-unit string, so U+066B appears as an
// escape.
void PrintTo(const Accepted& c, std::ostream* os)
{
    *os << '"' << Printable(c.text) << "\" sep '" << Printable(std::u16string(1, c.separator))
        << "'";
}

class TextZuZahlAccepts : public ::testing::TestWithParam<Accepted> {};

TEST_P(TextZuZahlAccepts, GivesTheExpectedNumberBitForBit)
{
    const Accepted& c = GetParam();
    // Comparing values alone would let "-," or "-0" pass with a positive zero, since -0 == +0.
    EXPECT_TRUE(SameExtended(c.expected.value, TextZuZahl(c.text, c.separator)));
}

// In the double range the result is the double nearest to the text, which a
// later store to double keeps unchanged; the widened doubles below say that.
INSTANTIATE_TEST_SUITE_P(
    GermanSeparator, TextZuZahlAccepts,
    ::testing::Values(
        Accepted{u"10", u',', 10}, Accepted{u" 10 ", u',', 10}, Accepted{u"+10", u',', 10},
        Accepted{u"007", u',', 7}, Accepted{u"-2,5", u',', -2.5L}, Accepted{u",5", u',', 0.5L},
        Accepted{u"5,", u',', 5}, Accepted{u",", u',', 0}, Accepted{u"-,", u',', -0.0L},
        Accepted{u"+,", u',', 0}, Accepted{u"-0", u',', -0.0L}, Accepted{u"0", u',', 0},
        Accepted{u"1,5E2", u',', 150}, Accepted{u"1e-3", u',', Extended{0.001}},
        Accepted{u"1E", u',', 1}, Accepted{u"1e+", u',', 1}, Accepted{u"1E-", u',', 1},
        Accepted{u"1E+ ", u',', 1}, Accepted{u"   -1,5e+3   ", u',', -1500},
        Accepted{u"0,1", u',', Extended{0.1}}, Accepted{u"-0,1", u',', -Extended{0.1}},
        Accepted{u"0,3", u',', Extended{0.3}},
        Accepted{u"785,3981633974483", u',', Extended{785.3981633974483}},
        Accepted{u"123456789012345678901234567890", u',',
                 Extended{123456789012345678901234567890.0}},
        Accepted{u"1e23", u',', Extended{1e23}},
        Accepted{u"1,7976931348623157E308", u',', Extended{DBL_MAX}},
        Accepted{u"4,9406564584124654E-324", u',', Extended{4.9406564584124654E-324}},
        Accepted{u"2,2250738585072014E-308", u',', Extended{DBL_MIN}},
        Accepted{u"00000,00000", u',', 0}, Accepted{u"0,000E0", u',', 0}));

// Beyond the double range there is no double to give; the nearest Extended
// counts, up to the largest finite one and down to its subnormals.
INSTANTIATE_TEST_SUITE_P(
    BeyondDoubleRange, TextZuZahlAccepts,
    ::testing::Values(Accepted{u"1E400", u',', 1E400L}, Accepted{u"-1E400", u',', -1E400L},
                      Accepted{u"1E0500", u',', 1E500L}, Accepted{u"1E+4931", u',', 1E4931L},
                      Accepted{u"1,18973149535723176502E4932", u',', kLargestExtended},
                      Accepted{u"1E-400", u',', 1E-400L}, Accepted{u"-1E-400", u',', -1E-400L},
                      Accepted{u"1E-4950", u',', 1E-4950L}, Accepted{u"0E4999", u',', 0},
                      Accepted{u"1E-4999", u',', 0}, Accepted{u"-1E-4999", u',', -0.0L},
                      Accepted{u"1E-00000000000000000000000400", u',', 1E-400L}));

INSTANTIATE_TEST_SUITE_P(OtherSeparators, TextZuZahlAccepts,
                         ::testing::Values(Accepted{u"2.5", u'.', 2.5L},
                                           Accepted{u"-.5", u'.', -0.5L},
                                           Accepted{u"1.000", u'.', 1}, Accepted{u".", u'.', 0},
                                           Accepted{u"1.5e2", u'.', 150},
                                           Accepted{u"0.1", u'.', Extended{0.1}},
                                           Accepted{u"2\u066B5", u'\u066B', 2.5L}));

// Texts whose nearest double differs from what rounding first to Extended and
// then to double gives: each lies just beside a tie between two doubles.
TEST(TextZuZahlRounding, NearTiesGiveTheNearestDouble)
{
    const double one = 1.0;
    // This is 1 + 2^-52. The first text exceeds the tie 1 + 2^-53 by 10^-57, far less than the
    // spacing of Extended at 1, which is 2^-63. Rounding to Extended first would drop the excess,
    // leave the exact tie, and then give 1 instead of oneUp.
    const double oneUp = std::nextafter(one, 2.0);
    // 1 + 2^-53 is halfway between 1 and the next double; just above it.
    EXPECT_TRUE(SameExtended(oneUp, TextZuZahl(u"1,000000000000000111022302462515654042363166"
                                               u"809082031250001",
                                               u',')));
    // Exactly on the tie: even wins.
    EXPECT_TRUE(SameExtended(one, TextZuZahl(u"1,000000000000000111022302462515654042363166809"
                                             u"08203125",
                                             u',')));
    // 1 + 3 * 2^-53 is halfway between oneUp and the double after it; just
    // below it.
    EXPECT_TRUE(SameExtended(oneUp, TextZuZahl(u"1,000000000000000333066907387546962127089500"
                                               u"4272460937499999",
                                               u',')));
}

TEST(TextZuZahlRounding, HalfTheSmallestSubnormalDouble)
{
    // 2^-1075 = 5^1075 * 10^-1075, halfway between 0 and the smallest
    // subnormal double.
    const std::string half = PowerOfFiveDigits(1075);
    // The digits of 5^1075 scaled by 10^-1075 give 2^-1075 without any rounding, because 10^1075 =
    // 5^1075 * 2^1075.
    const Extended tie = TextZuZahl(Ascii(half + "E-1075"), u',');
    // The nearest double would be zero, the even neighbour of the tie. The reading must not become
    // zero here: Extended can hold 2^-1075 exactly and that value is expected.
    EXPECT_TRUE(SameExtended(FromLongDouble(std::ldexp(1.0L, -1075)), tie));
    // The narrowing to double is the step that resolves the tie, to even and therefore to zero.
    EXPECT_EQ(0.0, ToDouble(tie));

    // A hair above the tie the nearest double is the smallest subnormal;
    // rounding to Extended first would land on the tie and then on zero.
    const Extended above = TextZuZahl(Ascii(half + "1E-1076"), u',');
    // The appended 1 makes the value 2^-1075 + 10^-1076, an excess of about one part in 10^752.
    // Only a reader that takes all the digits into account can see it.
    EXPECT_TRUE(SameExtended(std::numeric_limits<double>::denorm_min(), above));
}

// ---------------------------------------------------------------------------
// TextZuZahl: rejected texts

struct Rejected {
    // Owned as well, since several cases carry embedded NUL units that a pointer to a literal
    // would cut off.
    std::u16string text;
    char16_t separator;
};

void PrintTo(const Rejected& c, std::ostream* os)
{
    *os << '"' << Printable(c.text) << "\" sep '" << Printable(std::u16string(1, c.separator))
        << "'";
}

class TextZuZahlRejects : public ::testing::TestWithParam<Rejected> {};

TEST_P(TextZuZahlRejects, NamesTheWholeTextInTheMessage)
{
    const Rejected& c = GetParam();
    // Checks the refusal and its wording together, because RejectionOf returns a different string
    // for an accepted text.
    EXPECT_EQ(ExpectedMessage(c.text), RejectionOf(c.text, c.separator));
}

// Only the plain space may surround a number, so tab, newline and U+00A0 are refused, and no space
// may stand inside one. "1E" counts as 1, yet "1E 3" fails because digits follow the blank. Forms
// that strtod would take, such as 0x10, inf and nan, are refused too.
INSTANTIATE_TEST_SUITE_P(
    Syntax, TextZuZahlRejects,
    ::testing::Values(Rejected{u"Durchmesser/Länge", u','}, Rejected{u"", u','},
                      Rejected{u"   ", u','}, Rejected{u"+", u','}, Rejected{u"-", u','},
                      Rejected{u" - ", u','}, Rejected{u"- 10", u','}, Rejected{u"1 E3", u','},
                      Rejected{u"1E 3", u','}, Rejected{u"10 mm", u','}, Rejected{u"1 0", u','},
                      Rejected{u"\t10", u','}, Rejected{u"10\t", u','}, Rejected{u"10\n", u','},
                      Rejected{u"\u00A010", u','}, Rejected{u"+-1", u','}, Rejected{u"--1", u','},
                      Rejected{u"1,2,3", u','}, Rejected{u"E5", u','}, Rejected{u"-E5", u','},
                      Rejected{u"1E5E5", u','}, Rejected{u"1e++3", u','}, Rejected{u"1E3,5", u','},
                      Rejected{u"0x10", u','}, Rejected{u"inf", u','}, Rejected{u"nan", u','},
                      Rejected{u"Infinity", u','}, Rejected{u"1d3", u','}));

// Exactly the given separator is recognised, and no grouping character is skipped: "1.000" with a
// comma as separator is an error, not 1000.
INSTANTIATE_TEST_SUITE_P(Separators, TextZuZahlRejects,
                         ::testing::Values(Rejected{u"2.5", u','}, Rejected{u"1.000", u','},
                                           Rejected{u"1.000,5", u','}, Rejected{u"2,5", u'.'},
                                           Rejected{u"1,000", u'.'}, Rejected{u"2,5", u'\u066B'},
                                           Rejected{u"2.5", u'\u066B'}));

// The exponent stops taking digits at 500, so a fifth digit is left over.
INSTANTIATE_TEST_SUITE_P(Range, TextZuZahlRejects,
                         ::testing::Values(Rejected{u"1E5000", u','}, Rejected{u"1E-5000", u','},
                                           Rejected{u"0E5000", u','}, Rejected{u"1E50000", u','},
                                           Rejected{u"2E4932", u','}, Rejected{u"-2E4932", u','},
                                           Rejected{u"1E4999", u','}, Rejected{u"1E4933", u','},
                                           Rejected{u"0,0001E4937", u','},
                                           // Above the largest Extended, though nearer to it than
                                           // to anything beyond.
                                           Rejected{u"1,18973149535723176503E4932", u','}));

// Only ASCII digits are digits; anything else in UTF-16, paired or not,
// simply fails.
INSTANTIATE_TEST_SUITE_P(
    Characters, TextZuZahlRejects,
    ::testing::Values(Rejected{u"\uFF11\uFF10", u','}, Rejected{u"\u0661\u0660", u','},
                      Rejected{u"1\u00B2", u','}, Rejected{std::u16string(u"1\0", 2), u','},
                      Rejected{std::u16string(u"\0", 1), u','},
                      Rejected{std::u16string(u"1\0002", 3), u','}, Rejected{u"1\xD800", u','},
                      Rejected{u"\xDC00", u','}, Rejected{u"1\U0001F600", u','},
                      Rejected{u"%s", u','}, Rejected{u"1%s2", u','}, Rejected{u"%s%s%", u','},
                      Rejected{u"'%s'", u','}));

// ---------------------------------------------------------------------------
// TextZuZahl: the limits of the whole number and of the value

TEST(TextZuZahlLimits, LargestExtendedWrittenOutInFull)
{
    const std::string largest = LargestExtendedText();
    // The value is about 1.19 * 10^4932, hence 4933 digits. The assertion stops the test if the
    // printed text was cut short or has another form.
    ASSERT_EQ(4933u, largest.size());
    EXPECT_TRUE(SameExtended(kLargestExtended, TextZuZahl(Ascii(largest), u',')));
    // The leading blank, the sign, the extra zeros and the bare separator with a trailing blank
    // must not count towards the size of the number.
    EXPECT_TRUE(SameExtended(-kLargestExtended, TextZuZahl(Ascii(" -000" + largest + ", "), u',')));

    std::string oneMore = largest;
    // The last digit must be 0 for the next line to add exactly one; with a 9 the change would
    // make the number smaller.
    ASSERT_EQ('0', oneMore.back());
    oneMore.back() = '1';
    EXPECT_EQ(ExpectedMessage(Ascii(oneMore)), RejectionOf(Ascii(oneMore), u','));
    // Fraction digits join the whole number, zeros too.
    for (const char* fraction : {",5", ",0", "0,0E-1"}) {
        // What counts is the number formed by all digits, not the value. With ",0" that number is
        // ten times the largest Extended although the value is unchanged, and "0,0E-1" is refused
        // although its exponent brings the value back to the largest Extended.
        const std::u16string text = Ascii(largest + fraction);
        EXPECT_EQ(ExpectedMessage(text), RejectionOf(text, u','));
    }
}

TEST(TextZuZahlLimits, WholeNumberOfAllDigitsIsBoundedToo)
{
    // Small values, but their digits together form a number beyond the
    // largest Extended.
    const std::string tenTo4933 = "0,1" + std::string(4933, '0');
    // The value is 0.1, but without the separator the digits form 10^4933.
    EXPECT_EQ(ExpectedMessage(Ascii(tenTo4933)), RejectionOf(Ascii(tenTo4933), u','));
    // The value is about 1.11, yet 4934 digits are one more than the largest Extended has.
    const std::string ones = std::string(4934, '1') + "E-4933";
    EXPECT_EQ(ExpectedMessage(Ascii(ones)), RejectionOf(Ascii(ones), u','));
    // The digit count equals that of the largest Extended, so counting digits is not enough to
    // refuse this one: 9.99 * 10^4932 has to be compared with 1.19 * 10^4932 by magnitude.
    const std::string nines = std::string(4933, '9') + "E-4932";
    EXPECT_EQ(ExpectedMessage(Ascii(nines)), RejectionOf(Ascii(nines), u','));
    // With the separator after the first digit: the largest Extended as a
    // whole number is fine, one more is not.
    std::string largest = LargestExtendedText();
    // The text now reads 1,1897... with 4932 fraction digits, a value near 1 whose digits still
    // form the largest permitted whole number.
    largest.insert(1, ",");
    // The value lies in the double range, so the expected result is the nearest double, widened.
    EXPECT_TRUE(SameExtended(Extended{1.18973149535723176502}, TextZuZahl(Ascii(largest), u',')));
    // Changes the value only in its 4932nd decimal place, but lifts the whole number one past the
    // bound.
    largest.back() = '1';
    EXPECT_EQ(ExpectedMessage(Ascii(largest)), RejectionOf(Ascii(largest), u','));
    // Leading zeros are not part of it.
    const std::string padded = std::string(10000, '0') + "1,5";
    // The zeros alone are more than twice as long as the largest Extended, so counting them would
    // refuse the text.
    EXPECT_TRUE(SameExtended(1.5, TextZuZahl(Ascii(padded), u',')));
}

TEST(TextZuZahlLimits, LongDigitStrings)
{
    // A text of 10000 units of which only the last ten matter.
    const std::string zerosThenNumber = std::string(9990, '0') + "1234567890";
    EXPECT_TRUE(SameExtended(1234567890, TextZuZahl(Ascii(zerosThenNumber), u',')));

    // 4000 threes after the separator are within 10^-4000 of 1/3.
    const std::string third = "0," + std::string(4000, '3');
    // The quotient 1.0 / 3.0 is itself correctly rounded, so it is the double nearest to 1/3 and
    // can serve as the expected value.
    EXPECT_TRUE(SameExtended(Extended{1.0 / 3.0}, TextZuZahl(Ascii(third), u',')));

    // The digits form 10^4000, which is within the bound, and the exponent takes all of it back,
    // leaving exactly 1.
    const std::string oneScaledDown = "1" + std::string(4000, '0') + "E-4000";
    EXPECT_TRUE(SameExtended(1, TextZuZahl(Ascii(oneScaledDown), u',')));

    const std::string tenThousandNines(10000, '9');
    EXPECT_EQ(ExpectedMessage(Ascii(tenThousandNines)), RejectionOf(Ascii(tenThousandNines), u','));
}

TEST(TextZuZahlLimits, PastedMebibyteTexts)
{
    // 2^20 = 1048576 digits, to show that a very long text ends in a result or the usual error.
    // The message has to repeat the whole text.
    const std::size_t mebibyte = std::size_t{1} << 20;
    const std::u16string nines(mebibyte, u'9');
    EXPECT_EQ(ExpectedMessage(nines), RejectionOf(nines, u','));

    // Far below the Extended range: zero, no error.
    const std::u16string tiny = u"-0," + std::u16string(mebibyte, u'0') + u"1E4999";
    // The only non-zero digit stands at decimal place 1048577, and E4999 raises that to just
    // 10^-1043578. The digits form the whole number 1, so the size bound is not touched, and the
    // sign survives as -0.
    EXPECT_TRUE(SameExtended(-0.0, TextZuZahl(tiny, u',')));

    const std::u16string zeros(mebibyte, u'0');
    EXPECT_TRUE(SameExtended(0, TextZuZahl(zeros, u',')));

    // The stray character comes last, after a million digits, and the message must still quote
    // everything.
    std::u16string trailingJunk = u"1," + std::u16string(mebibyte, u'0') + u"x";
    EXPECT_EQ(ExpectedMessage(trailingJunk), RejectionOf(trailingJunk, u','));
}

TEST(TextZuZahlLocale, ProcessLocaleDoesNotMatter)
{
    const char* found = nullptr;
    // The name of the locale differs between systems. setlocale returns null and changes nothing
    // for an unknown name, so the loop stops at the first one installed.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"}) {
        if (std::setlocale(LC_ALL, name) != nullptr) {
            found = name;
            break;
        }
    }
    if (found == nullptr)
        GTEST_SKIP() << "no German locale installed";
    // With a German locale the C library uses a decimal comma. A conversion that relied on it
    // would stop at the dot in "2.5", accept "2,5", or write "2,3".
    const Extended dot = TextZuZahl(u"2.5", u'.');
    const std::u16string commaRejected = RejectionOf(u"2,5", u'.');
    const std::u16string text = ZahlZuText(2.25, u'.');
    // The locale belongs to the whole process, so it is put back before the checks run, and later
    // tests do not inherit it.
    std::setlocale(LC_ALL, "C");
    EXPECT_TRUE(SameExtended(2.5, dot));
    EXPECT_EQ(ExpectedMessage(u"2,5"), commaRejected);
    EXPECT_EQ(u"2.3", text);
}

// ---------------------------------------------------------------------------
// The floating-point environment

#ifdef KOERPER_X86
// The condition flags of the x87 status word, the denormal flag included.
std::uint16_t X87StatusFlags()
{
    std::uint16_t word = 0;
    // fnstsw stores the status word without first handling pending exceptions, so reading it
    // cannot itself trap.
    asm volatile("fnstsw %0" : "=m"(word));
    // Keeps the six exception flags. The higher bits hold the stack top and condition codes, which
    // ordinary x87 instructions change, so comparing the full word would fail for no reason.
    return word & 0x3F;
}
#endif

// Each test runs in the mode that fpmode::Install sets and may then change rounding, flags or
// traps freely, because the saved environment is put back afterwards, after a failed check as
// well.
class FloatingPointEnvironment : public ::testing::Test {
  protected:
    void SetUp() override
    {
        // Must come before Install, or the restored environment would be the installed one and
        // would leak into the tests that follow.
        std::fegetenv(&saved_);
        fpmode::Install();
    }
    void TearDown() override { std::fesetenv(&saved_); }

    static void ConvertAll()
    {
        // The texts include inexact, subnormal, overflowing and malformed input, so successful and
        // throwing paths are both exercised. The results are dropped, since only the traces left
        // in the environment matter here.
        for (const char16_t* text :
             {u"0,1", u"1E400", u"1E-400", u"1E-4950", u"1e23", u"123456789012345678901234567890",
              u"1,18973149535723176502E4932", u"1E-4999", u"2E4932", u"Länge", u"1E5000"}) {
            try {
                static_cast<void>(TextZuZahl(text, u','));
            } catch (const EConvertError&) {
            }
        }
        for (const double value : {0.1, 785.3981633974483, 1e300, DBL_MAX, 5e-324, -0.05})
            static_cast<void>(ZahlZuText(value, u','));
    }

  private:
    std::fenv_t saved_;
};

TEST_F(FloatingPointEnvironment, ConversionsLeaveTheFlagsAsTheyWere)
{
#ifndef KOERPER_FP_FLAGS
    GTEST_SKIP() << testsupport::kNoFlags;
#else
    // The run detects faults through these flags, so a conversion must
    // neither raise nor clear one.
    for (const int before : {0, FE_DIVBYZERO, FE_INEXACT | FE_UNDERFLOW, FE_ALL_EXCEPT}) {
        std::feclearexcept(FE_ALL_EXCEPT);
        std::feraiseexcept(before);
        ConvertAll();
        EXPECT_EQ(before, std::fetestexcept(FE_ALL_EXCEPT)) << "flags before: " << before;
    }
#endif
}

TEST_F(FloatingPointEnvironment, ConversionsLeaveTheModesAsTheyWere)
{
#ifndef KOERPER_FP_FLAGS
    GTEST_SKIP() << testsupport::kNoFlags;
#else
    // Upward rounding differs from the mode the conversions need, so one that switches to nearest
    // and forgets to switch back is caught. The inexact flag is set before the snapshots so that a
    // lost flag shows too.
    std::fesetround(FE_UPWARD);
    std::feraiseexcept(FE_INEXACT);
    const std::uint16_t controlWord = fpmode::CurrentControlWord();
#ifdef KOERPER_X86
    // The x87 unit and SSE keep separate flags, which fetestexcept merges. Comparing both
    // registers also notices a flag that moved from one to the other, and a change to the rounding
    // or mask bits of MXCSR.
    const std::uint16_t x87Flags = X87StatusFlags();
    const unsigned csr = _mm_getcsr();
#endif
    // Read to nearest all the same.
    const Extended tenth = TextZuZahl(u"0,1", u',');
    const Extended tiny = TextZuZahl(u"1E-400", u',');
    const Extended huge = TextZuZahl(u"1E400", u',');
    ConvertAll();
    EXPECT_EQ(controlWord, fpmode::CurrentControlWord());
#ifdef KOERPER_X86
    EXPECT_EQ(x87Flags, X87StatusFlags());
    EXPECT_EQ(csr, _mm_getcsr());
#endif
    EXPECT_EQ(FE_UPWARD, std::fegetround());
    // The three readings were taken under upward rounding; returning to nearest first keeps the
    // comparisons and failure texts from running in that mode.
    std::fesetround(FE_TONEAREST);
    EXPECT_TRUE(SameExtended(Extended{0.1}, tenth));
    EXPECT_TRUE(SameExtended(FromLongDouble(1E-400L), tiny));
    EXPECT_TRUE(SameExtended(FromLongDouble(1E400L), huge));
#endif
}

TEST_F(FloatingPointEnvironment, UnmaskedConditionsDoNotTrap)
{
#ifndef KOERPER_FP_FLAGS
    GTEST_SKIP() << testsupport::kNoFlags;
#else
    const int traps = FE_OVERFLOW | FE_UNDERFLOW | FE_INVALID | FE_DIVBYZERO;
    // Flags go before traps: an x87 flag still set when its condition is unmasked would trap at
    // the next waiting instruction, before any conversion ran.
    std::feclearexcept(FE_ALL_EXCEPT);
    // feenableexcept returns -1 if the traps could not be switched on, and the test would then
    // prove nothing.
    if (feenableexcept(traps) == -1)
        GTEST_SKIP() << "this CPU does not trap on floating-point conditions";
    // A trap would arrive as SIGFPE inside this call, so reaching the checks below is already part
    // of the result.
    ConvertAll();
    // Read before the traps are switched off: the conversions must leave exactly these conditions
    // unmasked. The traps are then disabled before GoogleTest's own code runs.
    const int enabled = fegetexcept();
    fedisableexcept(traps);
    EXPECT_EQ(traps, enabled);
    EXPECT_EQ(0, std::fetestexcept(FE_ALL_EXCEPT));
#endif
}

// ---------------------------------------------------------------------------
// Independent reference for ZahlZuText: the double as m * 2^e, compared with
// powers of ten in exact integer arithmetic.

namespace reference {

// Unsigned integers of up to 2304 bits, least significant limb first; fixed
// storage keeps the many comparisons free of allocations.
struct Big {
    // Limbs at or above size stay zero. Add relies on that when it reads the shorter operand
    // beyond its size. The largest table entry, 10^400, takes 1329 bits, which leaves ample room
    // for the factors.
    std::array<std::uint32_t, 72> limb{};
    std::size_t size = 0; // limbs in use, the top one non-zero
};

void Trim(Big& x)
{
    // Zero ends up with size 0. Every operation trims its result, because Compare takes a larger
    // size to mean a larger number.
    while (x.size > 0 && x.limb[x.size - 1] == 0)
        --x.size;
}

Big FromU64(std::uint64_t v)
{
    Big r;
    r.limb[0] = static_cast<std::uint32_t>(v);
    r.limb[1] = static_cast<std::uint32_t>(v >> 32);
    r.size = 2;
    Trim(r);
    return r;
}

// x * factor * 2^(32 * limbShift)
Big MulSmall(const Big& x, std::uint32_t factor, std::size_t limbShift = 0)
{
    Big r;
    std::uint64_t carry = 0;
    for (std::size_t i = 0; i < x.size; ++i) {
        // Cannot overflow: (2^32 - 1)^2 plus a carry of at most 2^32 - 1 is 2^64 - 2^32, and the
        // new carry again fits in 32 bits.
        const std::uint64_t p = std::uint64_t{x.limb[i]} * factor + carry;
        // The checked access throws if a result outgrows the fixed array, instead of writing past
        // it.
        r.limb.at(i + limbShift) = static_cast<std::uint32_t>(p);
        carry = p >> 32;
    }
    r.limb.at(x.size + limbShift) = static_cast<std::uint32_t>(carry);
    r.size = x.size + limbShift + 1;
    Trim(r);
    return r;
}

Big Add(const Big& a, const Big& b)
{
    Big r;
    std::uint64_t carry = 0;
    const std::size_t n = std::max(a.size, b.size);
    for (std::size_t i = 0; i < n; ++i) {
        // Two limbs and a carry of 0 or 1 fit easily in 64 bits. Limbs beyond the shorter number
        // read as zero.
        const std::uint64_t s = std::uint64_t{a.limb[i]} + b.limb[i] + carry;
        r.limb[i] = static_cast<std::uint32_t>(s);
        carry = s >> 32;
    }
    r.limb.at(n) = static_cast<std::uint32_t>(carry);
    r.size = n + 1;
    Trim(r);
    return r;
}

Big MulU64(const Big& x, std::uint64_t factor)
{
    // Splits the factor into 32-bit halves and moves the upper product one limb up: for 2^32 + 3
    // this adds 3x and x * 2^32.
    return Add(MulSmall(x, static_cast<std::uint32_t>(factor)),
               MulSmall(x, static_cast<std::uint32_t>(factor >> 32), 1));
}

Big ShiftLeft(const Big& x, int bits)
{
    Big r;
    if (x.size == 0)
        return r;
    // Whole limbs and remaining bits are handled apart; a shift by 40 moves one limb and 8 bits.
    // bits must not be negative, which the callers ensure with std::max.
    const auto limbs = static_cast<std::size_t>(bits / 32);
    const int s = bits % 32;
    std::uint32_t carry = 0;
    for (std::size_t i = 0; i < x.size; ++i) {
        r.limb.at(i + limbs) = static_cast<std::uint32_t>(x.limb[i] << s) | carry;
        // The bits pushed out at the top enter the next limb from below. A shift of 0 needs its
        // own case, since shifting a 32-bit value by 32 is undefined.
        carry = s == 0 ? 0 : x.limb[i] >> (32 - s);
    }
    r.limb.at(x.size + limbs) = carry;
    r.size = x.size + limbs + 1;
    Trim(r);
    return r;
}

int Compare(const Big& a, const Big& b)
{
    if (a.size != b.size)
        return a.size < b.size ? -1 : 1;
    // With equal sizes the highest limb that differs decides, so the scan runs downwards; the loop
    // condition avoids an unsigned index below zero.
    for (std::size_t i = a.size; i-- > 0;) {
        if (a.limb[i] != b.limb[i])
            return a.limb[i] < b.limb[i] ? -1 : 1;
    }
    return 0;
}

const Big& PowerOfTen(int n)
{
    // Built once, on the first call, and covers exponents 0 to 400. A negative n becomes a huge
    // index and at() throws.
    static const std::vector<Big> table = [] {
        std::vector<Big> t{FromU64(1)};
        for (int i = 1; i <= 400; ++i)
            t.push_back(MulSmall(t.back(), 10));
        return t;
    }();
    return table.at(static_cast<std::size_t>(n));
}

// |value| = mantissa * 2^exponent
struct Binary {
    std::uint64_t mantissa;
    int exponent;
};

// Sign of k1 * |value| - k2 * 10^j.
int CompareWithPowerOfTen(const Binary& b, std::uint64_t k1, std::uint64_t k2, int j)
{
    // Negative powers move to the other side, so both sides are whole numbers and nothing is
    // rounded. For 0.25, mantissa 2^52 and exponent -54, with k1 = 2, k2 = 5 and j = -1, the sides
    // are 10 * 2^52 * 2 and 5 * 2^54. They are equal, and the result is 0.
    const Big lhs = ShiftLeft(MulU64(MulU64(PowerOfTen(std::max(-j, 0)), b.mantissa), k1),
                              std::max(b.exponent, 0));
    const Big rhs = ShiftLeft(MulU64(PowerOfTen(std::max(j, 0)), k2), std::max(-b.exponent, 0));
    return Compare(lhs, rhs);
}

std::u16string Text(double value, char16_t separator)
{
    // Takes a finite value apart, finds its decimal exponent x, rounds to a whole number n of
    // steps and lays out the digits of n. For 785.398... x is 2, the step a tenth, n is 7854 and
    // the text "785,4".
    const auto bits = BitCast<std::uint64_t>(value);
    const bool negative = (bits >> 63) != 0;
    const int biased = static_cast<int>((bits >> 52) & 0x7FF);
    // Right as it stands for zero and subnormals, which have no implicit leading bit and share the
    // exponent -1074.
    Binary b{bits & ((std::uint64_t{1} << 52) - 1), -1074};
    if (biased != 0) {
        b.mantissa |= std::uint64_t{1} << 52;
        // 1075 is the bias 1023 plus the 52 fraction bits: 1.0 has the biased exponent 1023 and
        // becomes 2^52 * 2^-52.
        b.exponent = biased - 1075;
    }
    const std::u16string zero{u'0', separator, u'0'};
    if (b.mantissa == 0)
        return zero;

    // 10^x <= |value| < 10^(x+1)
    int x = static_cast<int>(std::floor(std::log10(std::fabs(value))));
    while (CompareWithPowerOfTen(b, 1, 1, x) < 0)
        --x;
    while (CompareWithPowerOfTen(b, 1, 1, x + 1) >= 0)
        ++x;
    // Tenths below 10^9, units up to 10^10, and beyond that ten significant digits: 10648000000
    // has x = 10, so the step is 10.
    const int step = x < 9 ? -1 : (x == 9 ? 0 : x - 9); // the step is 10^step

    // n = floor(|value| / 10^step + 1/2), the largest n with
    // 2 |value| >= (2n - 1) 10^step.
    const auto fits = [&](std::uint64_t n) {
        // The case n = 0 is decided first, because 2n - 1 would wrap around in unsigned
        // arithmetic.
        return n == 0 || CompareWithPowerOfTen(b, 2, 2 * n - 1, step) >= 0;
    };
    const long double estimate = std::fabs(static_cast<long double>(value)) / std::pow(10.0L, step);
    // The floating-point quotient just picks a starting point; the loops move n until it is exact.
    // For 0.96 it starts at 9, and 10 fits because 1.92 >= 19 * 0.1, while 11 does not because
    // 1.92 < 21 * 0.1.
    std::uint64_t n = estimate < 1 ? 0 : static_cast<std::uint64_t>(estimate);
    while (fits(n + 1))
        ++n;
    while (!fits(n))
        --n;
    // A value that rounds to nothing loses its sign: -0.04 gives "0,0", not "-0,0".
    if (n == 0)
        return zero;

    const std::string digits = std::to_string(n);
    // The decimal exponent of the first digit after rounding, which can exceed x. For 9999999999.5
    // x is 9 and the step 1, but n becomes 10^10 with eleven digits, so lead is 10 and the text
    // switches to "1E10".
    const int lead = static_cast<int>(digits.size()) - 1 + step;
    std::u16string out = negative ? u"-" : u"";
    if (lead < 10) {
        // n counts tenths here, so its last digit is the one after the separator. For 0.25 n is 3,
        // which gives "0" and "3".
        if (step == -1)
            out += Ascii(std::to_string(n / 10)) + separator + static_cast<char16_t>(u'0' + n % 10);
        else
            out += Ascii(digits) + separator + u'0';
        return out;
    }
    out += static_cast<char16_t>(digits[0]);
    std::string rest = digits.substr(1);
    // Strips trailing zeros only; inner ones stay. The digits 1064800000 leave "0648" after the
    // first, and for 1e12 nothing is left, so the separator is omitted as well.
    while (!rest.empty() && rest.back() == '0')
        rest.pop_back();
    if (!rest.empty())
        out += separator + Ascii(rest);
    return out + u'E' + Ascii(std::to_string(lead));
}

} // namespace reference

// ---------------------------------------------------------------------------
// ZahlZuText

struct Shown {
    double value;
    char16_t separator;
    std::u16string text;
};

void PrintTo(const Shown& c, std::ostream* os)
{
    char value[64];
    // The hexadecimal form shows the stored bits exactly, the 17 digits make the value readable
    // and identify the same double.
    std::snprintf(value, sizeof value, "%a (%.17g)", c.value, c.value);
    *os << value << " -> \"" << Printable(c.text) << '"';
}

class ZahlZuTextShows : public ::testing::TestWithParam<Shown> {};

TEST_P(ZahlZuTextShows, TheExpectedText)
{
    const Shown& c = GetParam();
    EXPECT_EQ(c.text, ZahlZuText(c.value, c.separator));
    // Keeps the property test's reference honest.
    EXPECT_EQ(c.text, reference::Text(c.value, c.separator));
}

// The fixed form keeps one digit after the separator even when it is zero, so 24 becomes "24,0".
// Negative zero appears without its sign.
INSTANTIATE_TEST_SUITE_P(Results, ZahlZuTextShows,
                         ::testing::Values(Shown{785.3981633974483, u',', u"785,4"},
                                           Shown{471.23889803846896, u',', u"471,2"},
                                           Shown{24, u',', u"24,0"}, Shown{8, u',', u"8,0"},
                                           Shown{0, u',', u"0,0"}, Shown{-0.0, u',', u"0,0"},
                                           Shown{-157.07963267948966, u',', u"-157,1"},
                                           Shown{254.16118445288414, u',', u"254,2"},
                                           Shown{261.79938779914943, u',', u"261,8"},
                                           Shown{29040000, u',', u"29040000,0"},
                                           Shown{9143941.5, u',', u"9143941,5"}));

// A tie rounds away from zero, judged on the exact stored value.
INSTANTIATE_TEST_SUITE_P(Rounding, ZahlZuTextShows,
                         ::testing::Values(Shown{0.05, u',', u"0,1"}, Shown{0.15, u',', u"0,1"},
                                           Shown{0.25, u',', u"0,3"}, Shown{0.75, u',', u"0,8"},
                                           Shown{1.25, u',', u"1,3"}, Shown{2.25, u',', u"2,3"},
                                           Shown{-1.25, u',', u"-1,3"}, Shown{-2.25, u',', u"-2,3"},
                                           Shown{0.35, u',', u"0,3"}, Shown{0.45, u',', u"0,5"},
                                           Shown{0.95, u',', u"0,9"}, Shown{9.95, u',', u"9,9"},
                                           Shown{0.96, u',', u"1,0"}, Shown{99.96, u',', u"100,0"},
                                           Shown{0.125, u',', u"0,1"},
                                           Shown{123456789.05, u',', u"123456789,0"},
                                           Shown{-0.04, u',', u"0,0"}, Shown{-0.05, u',', u"-0,1"},
                                           Shown{0.049999999999999996, u',', u"0,0"},
                                           Shown{0.001, u',', u"0,0"},
                                           Shown{-0.027, u',', u"0,0"}));

// Where the step changes: 10^9 and 10^10, just below and at or above.
INSTANTIATE_TEST_SUITE_P(
    StepBoundaries, ZahlZuTextShows,
    ::testing::Values(
        Shown{999999999.94, u',', u"999999999,9"}, Shown{999999999.96, u',', u"1000000000,0"},
        Shown{999999999.5, u',', u"999999999,5"},
        Shown{std::nextafter(1e9, 0.0), u',', u"1000000000,0"}, Shown{1e9, u',', u"1000000000,0"},
        Shown{1e9 + 0.4, u',', u"1000000000,0"}, Shown{1e9 + 0.5, u',', u"1000000001,0"},
        Shown{1234567890.46, u',', u"1234567890,0"}, Shown{1234567890.5, u',', u"1234567891,0"},
        Shown{1234567892.5, u',', u"1234567893,0"}, Shown{9999999999.4, u',', u"9999999999,0"},
        Shown{9999999999.0, u',', u"9999999999,0"}, Shown{9999999999.5, u',', u"1E10"},
        Shown{std::nextafter(1e10, 0.0), u',', u"1E10"}, Shown{1e10, u',', u"1E10"},
        Shown{1e10 + 1, u',', u"1E10"}, Shown{10000000005.0, u',', u"1,000000001E10"},
        Shown{-9999999999.5, u',', u"-1E10"}, Shown{-9999999999.4, u',', u"-9999999999,0"}));

// Ten significant digits at most, with ties away from zero: 12345678905 is 1234567890.5 steps of
// 10 and becomes 1,234567891E10. The double 1e23 lies slightly below 10^23, but rounding carries
// it to 10^10 steps of 10^13, hence "1E23".
INSTANTIATE_TEST_SUITE_P(
    ExponentForm, ZahlZuTextShows,
    ::testing::Values(
        Shown{10648000000, u',', u"1,0648E10"}, Shown{12345678905, u',', u"1,234567891E10"},
        Shown{12345678925, u',', u"1,234567893E10"}, Shown{27000000000, u',', u"2,7E10"},
        Shown{17179869184.5, u',', u"1,717986918E10"}, Shown{1e12, u',', u"1E12"},
        Shown{-1e12, u',', u"-1E12"}, Shown{1e22, u',', u"1E22"}, Shown{1e23, u',', u"1E23"},
        Shown{123456789012345678.0, u',', u"1,23456789E17"}, Shown{1e308, u',', u"1E308"},
        Shown{DBL_MAX, u',', u"1,797693135E308"}, Shown{-DBL_MAX, u',', u"-1,797693135E308"},
        Shown{1.7976931348623157E308, u',', u"1,797693135E308"}));

// Small magnitudes never switch to the exponent form; anything that rounds to zero tenths is shown
// as an unsigned zero.
INSTANTIATE_TEST_SUITE_P(TinyValues, ZahlZuTextShows,
                         ::testing::Values(Shown{5e-324, u',', u"0,0"},
                                           Shown{-5e-324, u',', u"0,0"},
                                           Shown{DBL_MIN, u',', u"0,0"},
                                           Shown{-DBL_MIN, u',', u"0,0"},
                                           Shown{1e-300, u',', u"0,0"}));

// The given unit is inserted as it is, in both forms, including one outside ASCII.
INSTANTIATE_TEST_SUITE_P(OtherSeparators, ZahlZuTextShows,
                         ::testing::Values(Shown{785.3981633974483, u'.', u"785.4"},
                                           Shown{0, u'.', u"0.0"}, Shown{-1.25, u'.', u"-1.3"},
                                           Shown{10648000000, u'.', u"1.0648E10"},
                                           Shown{1e12, u'.', u"1E12"},
                                           Shown{2.5, u'\u066B', u"2\u066B5"}));

TEST(ZahlZuTextNonFinite, DoesNotFail)
{
    // Never produced by a stored value, but must not bring the program down.
    EXPECT_FALSE(ZahlZuText(std::numeric_limits<double>::infinity(), u',').empty());
    EXPECT_FALSE(ZahlZuText(-std::numeric_limits<double>::infinity(), u',').empty());
    EXPECT_FALSE(ZahlZuText(std::numeric_limits<double>::quiet_NaN(), u',').empty());
}

// Many doubles, against the reference: random bit patterns over the whole
// range, and values on and around the steps' halves, where rounding errs.
TEST(ZahlZuTextProperty, AgreesWithExactReference)
{
    // The fixed seed repeats the same sequence on every run, so a mismatch can be reproduced.
    std::mt19937_64 random(20240611);
    std::vector<double> values;
    // Enough for all groups below: 51000 + 40000 + 75000 + 30000 + 4424 = 200424 values.
    values.reserve(220000);
    // Adds the centre and its nearest neighbours on both sides, 2 * ulps + 1 values. Near 10^-323,
    // two subnormal steps from zero, three steps down pass through zero to a negative value.
    const auto around = [&values](double centre, int ulps) {
        double below = centre;
        double above = centre;
        values.push_back(centre);
        for (int i = 0; i < ulps; ++i) {
            below = std::nextafter(below, -INFINITY);
            above = std::nextafter(above, INFINITY);
            values.push_back(below);
            values.push_back(above);
        }
    };
    const auto uniform = [&random](std::uint64_t low, std::uint64_t high) {
        return std::uniform_int_distribution<std::uint64_t>(low, high)(random);
    };
    const auto sign = [&random](double v) { return (random() & 1) != 0 ? -v : v; };

    // Any finite bit pattern.
    while (values.size() < 51000) {
        const double v = BitCast<double>(random());
        // Infinities and NaNs are skipped, since the reference cannot take them apart.
        if (std::isfinite(v))
            values.push_back(v);
    }
    // The range where the fixed form and the step changes live.
    for (int i = 0; i < 40000; ++i) {
        // With m in [2^52, 2^53) the result lies in [2^e, 2^(e+1)) for e from -15 to 45. That
        // includes 10^9 and 10^10, which lie near 2^30 and 2^33.
        const auto e = static_cast<int>(uniform(0, 60)) - 15;
        const auto m =
            static_cast<double>(uniform(std::uint64_t{1} << 52, (std::uint64_t{1} << 53) - 1));
        values.push_back(sign(std::ldexp(m, e - 52)));
    }
    // Near halves of a tenth, of one, and of the tenth significant digit.
    for (int i = 0; i < 5000; ++i) {
        // The random modulus, between 10 and 10 * 2^30, spreads the magnitudes. A plain uniform
        // draw would almost never give a small number.
        const std::uint64_t tenths = uniform(0, 9999999999) % (std::uint64_t{10} << uniform(0, 30));
        // An odd number of twentieths is half way between two tenths: 5 / 20 = 0.25. Most are not
        // exact doubles, so the neighbours fall on both sides of the true half.
        around(sign(static_cast<double>(2 * tenths + 1) / 20.0), 2);
        const std::uint64_t units = uniform(1000000000, 9999999999);
        around(sign(static_cast<double>(units) + 0.5), 2);
        const double scale = std::pow(10.0, static_cast<double>(uniform(1, 298)));
        // Ten digits followed by a half, scaled by at most 10^298, so the result stays near or
        // below 10^308 and finite.
        around(sign(static_cast<double>(2 * units + 1) * 0.5 * scale), 2);
    }
    // Exact halves: x.25 and x.75 below 10^9, x.5 up to 10^10, and integers
    // whose eleventh significant digit is an exact 5.
    for (int i = 0; i < 10000; ++i) {
        // 4q + 1 or 4q + 3, so dividing by 4 leaves .25 or .75 exactly.
        const std::uint64_t quarters = 4 * uniform(0, 999999999) + 1 + 2 * (random() & 1);
        values.push_back(sign(static_cast<double>(quarters) / 4.0));
        values.push_back(sign(static_cast<double>(uniform(0, 9999999999)) + 0.5));
        // At most 99999999995 * 10^4, below 10^15 and thus below 2^53, so the product is an exact
        // integer and the final 5 a true tie.
        values.push_back(sign(static_cast<double>(10 * uniform(1000000000, 9999999999) + 5) *
                              std::pow(10.0, static_cast<double>(uniform(0, 4)))));
    }
    // Around every power of ten.
    for (int j = -323; j <= 308; ++j)
        around(std::pow(10.0, j), 3);

    std::size_t mismatches = 0;
    for (const double v : values) {
        const std::u16string expected = reference::Text(v, u',');
        const std::u16string actual = ZahlZuText(v, u',');
        // Every mismatch is counted but only the first ten are printed, so a systematic error does
        // not flood the log; the total follows at the end.
        if (expected != actual && ++mismatches <= 10) {
            char shown[64];
            std::snprintf(shown, sizeof shown, "%a (%.17g)", v, v);
            ADD_FAILURE() << shown << ": expected \"" << Printable(expected) << "\", got \""
                          << Printable(actual) << '"';
        }
    }
    EXPECT_EQ(0u, mismatches) << "of " << values.size() << " values";
}

} // namespace
