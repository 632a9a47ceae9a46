// libFuzzer target over the core: text to number, the stores, the formulas
// and number to text, each checked against rules derived independently of
// the code under test, and the arithmetic bit for bit against the x87 unit.
//
// Input layout. The first byte chooses:
//   bit 0     the decimal separator: 0 ',', 1 '.'
//   bits 1-2  the solid: 0 cylinder, 1 cone, 2 cube, 3 cube, cylinder, cone
//   bit 3     how the rest is read: 0 bytes, 1 UTF-16LE code units
//   bits 4-5  which floating-point flags are raised before each conversion
// As bytes, each byte is the code unit of the same value, except
//   0xFF hi lo    the code unit hi * 256 + lo
//   0xFE hi lo c  the byte c repeated hi * 256 + lo times
// so the seeds stay readable and long digit strings stay cheap to reach.
// The first '|' ends the first field (diameter or edge); what follows is the
// height. Without a '|' the height is the same text as the first field.

#include "Exceptions.h"
#include "Extended.h"
#include "FloatingPoint.h"
#include "Formeln.h"
#include "Zahlen.h"

#include "../tests/ExtendedTestSupport.h"

#include <algorithm>
#include <cfenv>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <locale.h>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>
#include <xmmintrin.h>

namespace {

// Repeats could otherwise build texts of gigabytes from a short input.
constexpr std::size_t kMaxUnits = std::size_t{1} << 14;

using testsupport::Solid;

// One decoded test case. solids holds the two selector bits, 0 to 3, and flagPattern is a mask of
// FE_ constants. Neither text grows beyond kMaxUnits.
struct Input {
    char16_t separator = u',';
    unsigned solids = 0;
    int flagPattern = 0;
    std::u16string first;
    std::u16string second;
};

// What a failure report names, set once per input.
std::string gContext;

// Escapes non-ASCII and control units and shortens runs, so a report of a
// long digit string stays readable.
std::string Printable(std::u16string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t j = i + 1;
        while (j < text.size() && text[j] == text[i])
            ++j;
        char unit[16];
        const char16_t c = text[i];
        if (c >= 0x20 && c < 0x7F && c != u'\\' && c != u'"')
            std::snprintf(unit, sizeof unit, "%c", static_cast<char>(c));
        else
            std::snprintf(unit, sizeof unit, "\\u%04X", static_cast<unsigned>(c));
        // Runs of eight or more equal units collapse, so twelve zeros print as {0 x12}; shorter
        // runs are written out.
        if (j - i >= 8) {
            out += "{" + std::string(unit) + " x" + std::to_string(j - i) + "}";
        } else {
            for (std::size_t k = i; k < j; ++k)
                out += unit;
        }
        i = j;
        // The limit is tested after a run was added, so the text may pass 600 characters by one
        // item before the dots.
        if (out.size() > 600) {
            out += "...";
            break;
        }
    }
    return out;
}

using testsupport::FromLongDouble;
using testsupport::ToLongDouble;

std::string Show(long double v)
{
    char text[96];
    // The hexadecimal form shows the exact bits, and 21 significant digits are enough to tell any
    // two 64-bit significands apart.
    std::snprintf(text, sizeof text, "%La (%.21Lg)", v, v);
    return text;
}

std::string Show(Extended v)
{
    return Show(ToLongDouble(v));
}

// Ends the process through abort, which libFuzzer reports as a crash for the current input.
// Because it never returns, the checks after a call to it can take the tested property as given.
[[noreturn]] void Fail(const char* property, std::u16string_view text, const std::string& detail)
{
    std::fprintf(stderr,
                 "\n*** property violated: %s\n    input: %s\n    text: \"%s\" (%zu units)\n"
                 "    %s\n",
                 property, gContext.c_str(), Printable(text).c_str(), text.size(), detail.c_str());
    std::abort();
}

bool SameBits(double a, double b)
{
    // Compares the representation, not the value: +0.0 and -0.0 differ here, and a NaN equals an
    // identical NaN, neither of which holds for ==.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

locale_t CLocale()
{
    // Created once and kept for the whole run. The reference conversions need '.' as the decimal
    // point whatever locale the process has set.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t{});
    if (locale == locale_t{})
        std::abort();
    return locale;
}

// ---------------------------------------------------------------------------
// The floating-point state

struct Flags {
    // The x87 unit and SSE keep separate sticky flags, so both are recorded and compared.
    std::uint16_t x87;
    std::uint32_t sse;
    bool operator==(const Flags&) const = default;
};

Flags ReadFlags()
{
    std::uint16_t status = 0;
    asm volatile("fnstsw %0" : "=m"(status));
    // Both masks keep the six exception flags. In the x87 status word that leaves out the
    // condition codes and the stack top, which ordinary instructions change.
    return {static_cast<std::uint16_t>(status & 0x3F), _mm_getcsr() & 0x3FU};
}

void SetFlags(int pattern)
{
    // Clearing first makes the pattern replace the old flags instead of adding to them. With every
    // condition masked, raising one only sets its flag and does not trap.
    std::feclearexcept(FE_ALL_EXCEPT);
    std::feraiseexcept(pattern);
}

std::string ShowFlags(const Flags& f)
{
    char text[64];
    std::snprintf(text, sizeof text, "x87 %02X sse %02X", static_cast<unsigned>(f.x87),
                  static_cast<unsigned>(f.sse));
    return text;
}

// Kept out of line: on entry to a call the x87 register stack must be empty.
[[gnu::noinline]] void CheckMode()
{
    const std::u16string_view none;
    const std::uint16_t control = fpmode::CurrentControlWord();
    if (control != fpmode::kLoadedControlWord)
        Fail("e: x87 control word as installed", none, "control word " + std::to_string(control));
    if (std::fegetround() != FE_TONEAREST)
        Fail("e: rounding to nearest", none, "fegetround " + std::to_string(std::fegetround()));
    const unsigned csr = _mm_getcsr();
    // The low six bits are sticky flags that ordinary arithmetic may set, so they are left out.
    // The remaining 0x1F80 means all six conditions masked, rounding to nearest, and neither
    // flush-to-zero nor denormals-are-zero.
    if ((csr & ~0x3FU) != 0x1F80U)
        Fail("e: SSE control as installed", none, "MXCSR " + std::to_string(csr));
    // fnstenv masks every condition afterwards, so the saved state goes
    // straight back.
    std::uint16_t environment[14] = {};
    asm volatile("fnstenv %0\n\tfldenv %0" : "+m"(environment));
    // In the 28-byte environment the tag word sits at byte offset 8, which is element 4 here. It
    // has two bits for each of the eight registers, and 11 means empty, so 0xFFFF is an empty
    // stack.
    if (environment[4] != 0xFFFF)
        Fail("e: x87 register stack empty", none, "tag word " + std::to_string(environment[4]));
}

// ---------------------------------------------------------------------------
// The grammar of a number, written independently of the parser

enum class Expect { Accept, Reject, Either };

// What the reference reader says about a text. The default is Reject, so Read can return early at
// any point where the grammar is broken; normalised is filled only once the grammar and the
// exponent limit have been passed.
struct Reading {
    Expect expect = Expect::Reject;
    // For the value check: sign, digits, '.', digits, 'e', exponent.
    std::string normalised;
};

// A number has at most this many pieces: blanks, sign, digits, separator,
// digits, exponent letter, sign, digits, blanks.
constexpr std::size_t kMaxPieces = 9;

// Matches the condensed shape of a text, not the text itself, so the cost does not grow with the
// number of digits. The groups are 1 sign, 2 integer digits, 3 separator, 4 fraction digits, 5
// exponent sign and 6 exponent digits; Read refers to them by number.
const std::regex& NumberShape(char16_t separator)
{
    // '#' stands for a run of digits, '_' for a run of blanks.
    static const std::regex comma(R"(_?([+-]?)(#?)(?:(,)(#?))?(?:[Ee]([+-]?)(#?))?_?)");
    static const std::regex dot(R"(_?([+-]?)(#?)(?:(\.)(#?))?(?:[Ee]([+-]?)(#?))?_?)");
    return separator == u',' ? comma : dot;
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Condenses the text to one character per piece, matches that shape, then judges the range by
// logarithms. For example, " -12,5E3" with a comma separator becomes the shape "_-#,#E#" and the
// normalised text "-12.5e3".
Reading Read(std::u16string_view text, char16_t separator)
{
    Reading reading;
    std::string ascii;
    ascii.reserve(text.size());
    for (const char16_t c : text) {
        // Rejecting here also keeps the narrowing below lossless; otherwise a wide unit could turn
        // into a digit or a sign.
        if (c > 0x7F)
            return reading;
        ascii.push_back(static_cast<char>(c));
    }

    // Where a piece lies in ascii. runs and shape grow together, so an index into the shape is
    // also the index of its run.
    struct Run {
        std::size_t start, length;
    };
    std::string shape;
    std::vector<Run> runs;
    for (std::size_t i = 0; i < ascii.size();) {
        const char c = ascii[i];
        std::size_t j = i + 1;
        char letter = c;
        if (IsDigit(c)) {
            while (j < ascii.size() && IsDigit(ascii[j]))
                ++j;
            letter = '#';
        } else if (c == ' ') {
            while (j < ascii.size() && ascii[j] == ' ')
                ++j;
            letter = '_';
        } else if (c != '+' && c != '-' && c != 'E' && c != 'e' &&
                   c != static_cast<char>(separator)) {
            // A literal '#' or '_' ends up here as well, so in the shape these two characters
            // stand only for runs.
            return reading;
        }
        // The longest valid shape has nine pieces, so a tenth settles the matter before the regex
        // is tried.
        if (shape.size() == kMaxPieces)
            return reading;
        shape.push_back(letter);
        runs.push_back({i, j - i});
        i = j;
    }

    std::smatch m;
    if (!std::regex_match(shape, m, NumberShape(separator)))
        return reading;
    // Either integer digits or the separator must be present. A lone "," therefore counts as zero,
    // while an empty text, blanks, a lone sign and "E5" are rejected.
    if (m.length(2) == 0 && m.length(3) == 0)
        return reading;
    const auto digits = [&](int group) {
        if (m.length(group) == 0)
            return std::string();
        // The group's position in the shape selects the run, which leads back to the actual
        // digits.
        const Run& run = runs[static_cast<std::size_t>(m.position(group))];
        return ascii.substr(run.start, run.length);
    };
    const bool negative = m.str(1) == "-";
    const std::string integer = digits(2);
    const std::string fraction = digits(4);
    const bool exponentNegative = m.str(5) == "-";
    const std::string exponentDigits = digits(6);

    // Exponent digits are taken while the value so far is below 500, so
    // every exponent below 5000 is read whole and any other leaves a digit.
    const std::size_t exponentLead =
        std::min(exponentDigits.find_first_not_of('0'), exponentDigits.size());
    const std::string exponentValue = exponentDigits.substr(exponentLead);
    // With leading zeros gone and equal length, comparing as strings gives the numeric order:
    // "4999" passes and "5000" is rejected. The bound also keeps std::stol below from overflowing.
    // An exponent of zeros only leaves an empty string, which counts as 0.
    if (exponentValue.size() > 4 || (exponentValue.size() == 4 && exponentValue >= "5000"))
        return reading;
    const long exponent =
        (exponentValue.empty() ? 0 : std::stol(exponentValue)) * (exponentNegative ? -1 : 1);

    // A plain "0" stands in when there are no digits at all, so "," becomes "0.e0", which strtod
    // can read; ",5" becomes ".5e0".
    reading.normalised = std::string(negative ? "-" : "") +
                         (integer.empty() && fraction.empty() ? "0" : integer) + "." + fraction +
                         "e" + std::to_string(exponent);

    // Range: the whole number of all mantissa digits and the value itself,
    // judged on their decimal logarithms; too close to call is either.
    const std::string all = integer + fraction;
    const std::string significant = all.substr(std::min(all.find_first_not_of('0'), all.size()));
    // A mantissa of zeros is zero whatever the exponent, and it has to leave here because there
    // would be no digits left to convert or to take a logarithm of.
    if (significant.empty()) {
        reading.expect = Expect::Accept;
        return reading;
    }
    // Nineteen decimal digits always fit in 64 bits; twenty might not. Each digit cut off adds one
    // to the logarithm, and the error of cutting is far below the margin used later.
    const std::size_t lead = std::min<std::size_t>(significant.size(), 19);
    const std::uint64_t leading = std::stoull(significant.substr(0, lead));
    const long double logInteger = std::log10(static_cast<long double>(leading)) +
                                   static_cast<long double>(significant.size() - lead);
    // For "12,5E3" the digits are 125, so logInteger is about 2.097; adding the exponent 3 and
    // taking off one fraction digit gives about 4.097, the logarithm of 12500.
    const long double logValue =
        logInteger + static_cast<long double>(exponent) - static_cast<long double>(fraction.size());
    const long double limit = std::log10(ToLongDouble(testsupport::kLargestExtended));
    constexpr long double margin = 1e-9L;
    if (logInteger > limit + margin || logValue > limit + margin)
        reading.expect = Expect::Reject;
    else if (logInteger < limit - margin && logValue < limit - margin)
        reading.expect = Expect::Accept;
    else
        reading.expect = Expect::Either;
    return reading;
}

// The number an accepted text must give: the double nearest to it, or where
// no double is near (beyond its range, or rounding to zero) the nearest
// Extended.
Extended ExpectedValue(const Reading& reading)
{
    const double nearest = strtod_l(reading.normalised.c_str(), nullptr, CLocale());
    // An infinity or a zero means that double has no usable neighbour: 1E400 and 1E-400 are both
    // still finite and non-zero as an Extended. A true zero also takes this path and keeps its
    // sign.
    if (std::isinf(nearest) || nearest == 0)
        return FromLongDouble(strtold_l(reading.normalised.c_str(), nullptr, CLocale()));
    return nearest;
}

std::u16string ExpectedMessage(std::u16string_view text)
{
    return u"'" + std::u16string(text) + u"' ist kein gültiger Gleitkommawert";
}

std::optional<Extended> Convert(std::u16string_view text, char16_t separator, int flagPattern)
{
    // The reference reading comes before the flags are set, since its logarithms would disturb
    // them. From SetFlags on, only the conversion under test may run until the flags are read
    // again.
    const Reading reading = Read(text, separator);
    SetFlags(flagPattern);
    const Flags before = ReadFlags();
    std::optional<Extended> value;
    try {
        value = TextZuZahl(text, separator);
    } catch (const EConvertError& error) {
        // The handler would also catch a derived class, so the exact type is compared.
        if (typeid(error) != typeid(EConvertError))
            Fail("b: rejection raises exactly EConvertError", text, error.ClassName());
        if (error.Message() != ExpectedMessage(text))
            Fail("b: message names the whole text", text,
                 "got \"" + Printable(error.Message()) + "\"");
    } catch (const Exception& error) {
        Fail("b: rejection raises exactly EConvertError", text, error.ClassName());
    } catch (...) {
        Fail("b: rejection raises exactly EConvertError", text, "a foreign exception");
    }
    const Flags after = ReadFlags();
    if (after != before)
        Fail("e: reading a text leaves the flags alone", text,
             ShowFlags(before) + " before, " + ShowFlags(after) + " after");

    // With Either, neither this check nor the next one can fail, but an accepted value is still
    // compared with the expected one below.
    if (value && reading.expect == Expect::Reject)
        Fail("a: accepted only inside grammar and range", text, "accepted as " + Show(*value));
    if (!value && reading.expect == Expect::Accept)
        Fail("a: a number in grammar and range is accepted", text, "rejected");
    if (value) {
        const Extended expected = ExpectedValue(reading);
        if (!testsupport::SameBits(expected, *value))
            Fail("a: the value is the nearest double (or Extended)", text,
                 "got " + Show(*value) + ", expected " + Show(expected) + " from \"" +
                     reading.normalised.substr(0, 200) + "\"");
    }
    return value;
}

// ---------------------------------------------------------------------------
// Number to text

const std::regex& FixedForm(char16_t separator)
{
    // Requires exactly one decimal and one to ten integer digits without a superfluous leading
    // zero.
    static const std::regex comma(R"(-?(0|[1-9][0-9]{0,9}),[0-9])");
    static const std::regex dot(R"(-?(0|[1-9][0-9]{0,9})\.[0-9])");
    return separator == u',' ? comma : dot;
}

const std::regex& ExponentForm(char16_t separator)
{
    // Allows up to ten significant digits without trailing zeros and a positive exponent of two or
    // three digits: "1,5E12" matches, "1,50E12" does not. There is no form for a negative
    // exponent, so a small value must appear in the fixed form.
    static const std::regex comma(R"(-?[1-9](,[0-9]{0,8}[1-9])?E[1-9][0-9]{1,2})");
    static const std::regex dot(R"(-?[1-9](\.[0-9]{0,8}[1-9])?E[1-9][0-9]{1,2})");
    return separator == u',' ? comma : dot;
}

// Checks the shown text for its form, its sign and its distance from the value. The distance is
// found by reading the text back with TextZuZahl, so both directions have to agree on the
// separator.
void CheckDisplay(double value, char16_t separator, int flagPattern, std::u16string_view origin)
{
    SetFlags(flagPattern);
    const Flags before = ReadFlags();
    std::u16string shown;
    try {
        shown = ZahlZuText(value, separator);
    } catch (...) {
        Fail("c: showing a number never fails", origin, "value " + Show(value));
    }
    const Flags after = ReadFlags();
    if (after != before)
        Fail("e: showing a number leaves the flags alone", origin,
             "value " + Show(value) + ": " + ShowFlags(before) + " before, " + ShowFlags(after) +
                 " after");

    const std::string detail = "value " + Show(value) + " shown as \"" + Printable(shown) + "\"";
    std::string ascii;
    for (const char16_t c : shown) {
        if (c > 0x7F)
            Fail("c: display text is plain", origin, detail);
        ascii.push_back(static_cast<char>(c));
    }
    const bool fixed = std::regex_match(ascii, FixedForm(separator));
    if (!fixed && !std::regex_match(ascii, ExponentForm(separator)))
        Fail("c: display text has the fixed or the exponent form", origin, detail);
    const std::string zero = std::string("0") + static_cast<char>(separator) + "0";
    if (ascii == "-" + zero)
        Fail("c: zero is shown without a sign", origin, detail);
    // A shown zero is exempt, because a value such as -0.04 rounds to "0,0" and loses its sign.
    if (ascii != zero && (ascii.front() == '-') != std::signbit(value))
        Fail("c: the sign is shown", origin, detail);
    if (fixed && std::fabs(value) >= 1e9 && ascii.back() != '0')
        Fail("c: no tenths from 1E9 on", origin, detail);

    Extended back = 0;
    try {
        back = TextZuZahl(shown, separator);
    } catch (...) {
        Fail("c: display text reads back", origin, detail);
    }
    const long double magnitude = std::fabs(static_cast<long double>(value));
    long double step = 0.1L;
    // From 1E10 on there are ten significant digits. For 1.5E12 the floor of the logarithm is 12,
    // so the step is 10^3, the weight of the tenth digit.
    if (magnitude >= 1e10L) // the bias only ever widens the step at a power of ten
        step = std::pow(10.0L, std::floor(std::log10(magnitude) + 1e-9L) - 9);
    else if (magnitude >= 1e9L)
        step = 1;
    // Half a step is the rounding of the display. The small relative terms allow for rounding in
    // this calculation and for reading the text back as a double.
    const long double tolerance = step / 2 * (1 + 1e-9L) + magnitude * 0x1p-50L;
    // Written as a negated comparison so that a NaN fails too.
    if (!(std::fabs(ToLongDouble(back) - value) <= tolerance))
        Fail("c: display text lies within half a step", origin,
             detail + ", read back as " + Show(back));
}

// ---------------------------------------------------------------------------
// Stores and formulas

const long double kDoubleOverflow = std::ldexp(1.0L, 1024) - std::ldexp(1.0L, 970);

void CheckOverflowError(const EOverflow& error, std::u16string_view text)
{
    if (typeid(error) != typeid(EOverflow))
        Fail("d: a failing store raises EOverflow", text, error.ClassName());
    if (error.Message() != messages::overflow)
        Fail("d: overflow message", text, Printable(error.Message()));
}

// Stores through the code under test and returns whether the target was written. A failed store
// must leave every bit of the old value in place.
bool Store(double& target, Extended value, std::u16string_view text)
{
    const double before = target;
    bool stored = false;
    try {
        SpeichereEingabe(target, value);
        stored = true;
    } catch (const EOverflow& error) {
        CheckOverflowError(error, text);
    } catch (const Exception& error) {
        Fail("d: a store succeeds or raises EOverflow", text, error.ClassName());
    }
    const bool beyond = std::fabs(ToLongDouble(value)) >= kDoubleOverflow;
    // Exactly one of the two must be true, so this catches both a missed overflow and a needless
    // one. The limit itself counts as beyond, since the tie between the largest double and 2^1024
    // goes to even, which is infinity.
    if (stored == beyond)
        Fail("d: a store overflows exactly beyond the double range", text,
             "value " + Show(value) + (stored ? " stored" : " overflowed"));
    if (!stored) {
        if (!SameBits(target, before))
            Fail("d: a failing store keeps the old value", text, Show(target));
        return false;
    }
    // The x87 unit's own rounding to double.
    if (!std::isfinite(target) || !SameBits(target, static_cast<double>(ToLongDouble(value))))
        Fail("d: the store keeps the double", text,
             "value " + Show(value) + " stored as " + Show(target));
    return true;
}

// A result as computed here, with a bound on how far the core's rounding
// may lead away from it.
struct Estimate {
    // error is an absolute bound, not a relative one.
    long double value;
    long double error;
};

constexpr long double kPiHere = 3.14159265358979323846264338327950288L;

// Recomputes both results in long double with differently grouped formulas, so only closeness can
// be expected, not equal bits. The slack is far wider than a few long double roundings.
void Estimates(Solid solid, Estimate& surface, Estimate& volume)
{
    constexpr long double slack = 1e-15L;
    const long double d = Durchmesser;
    const long double h = Hoehe;
    const long double a = Laenge;
    switch (solid) {
    case Solid::Zylinder: {
        const long double side = kPiHere * d * h;
        const long double ends = kPiHere * d * d / 2;
        // The bound adds magnitudes because the terms can cancel. With d = 2 and h = -1 the side
        // is -2π and the ends are 2π: the sum is about 0, yet the bound stays at 4π * 1e-15.
        surface = {side + ends, (std::fabs(side) + std::fabs(ends)) * slack};
        const long double v = kPiHere * d * d * h / 4;
        volume = {v, std::fabs(v) * slack};
        break;
    }
    case Solid::Kegel: {
        const long double s = std::sqrt(d * d / 4 + h * h);
        const long double side = kPiHere * d * s / 2;
        const long double base = kPiHere * d * d / 4;
        surface = {side + base, (std::fabs(side) + std::fabs(base)) * slack};
        const long double v = kPiHere * d * d * h / 12;
        volume = {v, std::fabs(v) * slack};
        break;
    }
    case Solid::Wuerfel: {
        const long double o = 6 * a * a;
        surface = {o, std::fabs(o) * slack};
        const long double v = a * a * a;
        volume = {v, std::fabs(v) * slack};
        break;
    }
    }
}

// The formulas as the x87 unit evaluates them in the program's mode.
void X87Results(Solid solid, double& surface, double& volume)
{
    testsupport::X87Formulas(solid, Durchmesser, Hoehe, Laenge, surface, volume);
}

bool CanFit(const Estimate& e)
{
    // Takes the smallest magnitude the estimate allows, while MustFit takes the largest. Near the
    // limit CanFit can hold while MustFit does not, and there both a store and an overflow are
    // accepted.
    return std::fabs(e.value) - e.error < kDoubleOverflow * (1 + 1e-15L);
}

bool MustFit(const Estimate& e)
{
    return std::fabs(e.value) + e.error < kDoubleOverflow * (1 - 1e-15L);
}

bool Near(double stored, const Estimate& e)
{
    // Adds the final rounding to double to the estimate's own bound. The last term covers results
    // near zero, where the spacing of subnormal doubles is fixed and a relative bound would be too
    // tight.
    const long double tolerance =
        e.error + std::fabs(e.value) * 0x1p-52L + 2 * std::numeric_limits<double>::denorm_min();
    return std::isfinite(stored) && std::fabs(stored - e.value) <= tolerance;
}

const char* Name(Solid solid)
{
    switch (solid) {
    case Solid::Zylinder:
        return "cylinder";
    case Solid::Kegel:
        return "cone";
    case Solid::Wuerfel:
        break;
    }
    return "cube";
}

// Runs one solid on the stored inputs and judges the outcome twice: roughly against the estimates,
// and bit for bit against the x87 results. Both references and the old results are taken before
// the call, because the call overwrites the stored results.
void Compute(Solid solid, const Input& input, std::u16string_view text)
{
    const double inputs[3] = {Durchmesser, Hoehe, Laenge};
    const double oldSurface = Oberflaeche;
    const double oldVolume = Volumen;
    Estimate surface{};
    Estimate volume{};
    Estimates(solid, surface, volume);
    double x87Surface = 0;
    double x87Volume = 0;
    X87Results(solid, x87Surface, x87Volume);

    bool overflow = false;
    try {
        testsupport::Berechne(solid);
    } catch (const EOverflow& error) {
        CheckOverflowError(error, text);
        overflow = true;
    } catch (const Exception& error) {
        Fail("d: computing succeeds or raises EOverflow", text, error.ClassName());
    }

    const std::string detail = std::string(Name(solid)) + " d " + Show(Durchmesser) + " h " +
                               Show(Hoehe) + " a " + Show(Laenge) + ": surface " +
                               Show(Oberflaeche) + " (about " + Show(surface.value) + "), volume " +
                               Show(Volumen) + " (about " + Show(volume.value) + ")";
    if (!SameBits(inputs[0], Durchmesser) || !SameBits(inputs[1], Hoehe) ||
        !SameBits(inputs[2], Laenge))
        Fail("d: computing keeps the inputs", text, detail);
    const std::string x87 =
        "; x87 unit: surface " + Show(x87Surface) + ", volume " + Show(x87Volume);
    if (!overflow) {
        if (!SameBits(Oberflaeche, x87Surface) || !SameBits(Volumen, x87Volume))
            Fail("f: stored results are the x87 unit's, bit for bit", text, detail + x87);
        if (!CanFit(surface) || !CanFit(volume))
            Fail("d: a result beyond the double range overflows", text, detail);
        if (!Near(Oberflaeche, surface) || !Near(Volumen, volume))
            Fail("d: stored results are finite and match the formulas", text, detail);
        CheckDisplay(Oberflaeche, input.separator, input.flagPattern, text);
        CheckDisplay(Volumen, input.separator, input.flagPattern, text);
        return;
    }
    // The surface is stored first: either its store failed, or it holds the
    // new surface and the volume's store failed.
    if (!SameBits(Volumen, oldVolume))
        Fail("d: an overflow keeps the old volume", text, detail);
    // An unchanged surface alone proves nothing, since the new one may equal the old, so the
    // estimate must also permit an overflow. With d = h = 1E110 the surface, about 4.7E220, is
    // stored, while the volume, near 7.9E329, overflows.
    const bool surfaceFailed = SameBits(Oberflaeche, oldSurface) && !MustFit(surface);
    const bool volumeFailed = Near(Oberflaeche, surface) && !MustFit(volume);
    if (!surfaceFailed && !volumeFailed)
        Fail("d: overflow only where a result is beyond the double range", text, detail);
    // Here an infinite x87 result marks the store that has to fail, which allows no margin near
    // the limit.
    const bool x87SurfaceFailed = std::isinf(x87Surface) && SameBits(Oberflaeche, oldSurface);
    const bool x87VolumeFailed =
        std::isfinite(x87Surface) && SameBits(Oberflaeche, x87Surface) && std::isinf(x87Volume);
    if (!x87SurfaceFailed && !x87VolumeFailed)
        Fail("f: a store overflows where the x87 unit's does", text, detail + x87);
    // Only the surface is shown again; the volume still holds its old value.
    CheckDisplay(Oberflaeche, input.separator, input.flagPattern, text);
}

// Reads and stores one field; false where the command would end.
bool Enter(double& target, const std::u16string& text, const Input& input)
{
    const std::optional<Extended> value = Convert(text, input.separator, input.flagPattern);
    // The order matters: a rejected text has no value to store, and after a failed store the
    // target still holds a value that does not belong to this text.
    if (!value || !Store(target, *value, text))
        return false;
    CheckDisplay(target, input.separator, input.flagPattern, text);
    return true;
}

void Run(Solid solid, const Input& input)
{
    if (solid == Solid::Wuerfel) {
        if (Enter(Laenge, input.first, input))
            Compute(solid, input, input.first);
        return;
    }
    // A diameter that fails stops the height from being read. A height that fails leaves the new
    // diameter stored, but nothing is computed.
    if (Enter(Durchmesser, input.first, input) && Enter(Hoehe, input.second, input))
        Compute(solid, input, input.second);
}

// Needs at least one byte, since the selector is read unconditionally; the caller returns early on
// empty input.
Input Decode(const std::uint8_t* data, std::size_t size)
{
    static constexpr int patterns[4] = {0, FE_ALL_EXCEPT, FE_INEXACT | FE_UNDERFLOW,
                                        FE_DIVBYZERO | FE_INVALID};
    Input input;
    const std::uint8_t selector = data[0];
    input.separator = (selector & 1) != 0 ? u'.' : u',';
    input.solids = (selector >> 1) & 3;
    input.flagPattern = patterns[(selector >> 4) & 3];
    const bool wide = (selector & 8) != 0;

    std::u16string* field = &input.first;
    bool split = false;
    const auto append = [&](char16_t unit, std::size_t count) {
        // Only the first bar splits. Later ones become part of the second text, where the number
        // grammar rejects them.
        if (unit == u'|' && count == 1 && !split) {
            split = true;
            field = &input.second;
            return;
        }
        // Every append is cut to the room left, so a field never exceeds kMaxUnits and this
        // subtraction cannot wrap around.
        const std::size_t room = kMaxUnits - field->size();
        field->append(std::min(count, room), unit);
    };
    std::size_t i = 1;
    if (wide) {
        // Units are read low byte first; an odd byte at the end is ignored.
        for (; i + 1 < size; i += 2)
            append(static_cast<char16_t>(data[i] | (data[i + 1] << 8)), 1);
    } else {
        while (i < size) {
            const std::uint8_t b = data[i];
            // An escape that lacks its operand bytes at the end of the input falls through and is
            // taken as an ordinary unit. A complete one such as FF 20 AC gives the single unit
            // 0x20AC.
            if (b == 0xFF && i + 2 < size) {
                const auto unit = static_cast<char16_t>((data[i + 1] << 8) | data[i + 2]);
                // An escaped '|' is part of the text.
                field->append(field->size() < kMaxUnits ? 1 : 0, unit);
                i += 3;
            } else if (b == 0xFE && i + 3 < size) {
                const auto count = static_cast<std::size_t>((data[i + 1] << 8) | data[i + 2]);
                // The bytes FE 01 00 30 append 256 zeros. This bypasses the splitting, so a bar
                // repeated this way stays in the text, even with a count of one.
                field->append(std::min(count, kMaxUnits - field->size()), data[i + 3]);
                i += 4;
            } else {
                append(b, 1);
                ++i;
            }
        }
    }
    // This depends on the bar, not on an empty second text: "5|" keeps an empty height, which is
    // then rejected.
    if (!split)
        input.second = input.first;
    return input;
}

} // namespace

// Called by libFuzzer once before the first input. CheckMode later compares the state with what is
// installed here.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fpmode::Install();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const Input input = Decode(data, size);
    // Set before anything is checked, so that Fail can name the whole input even when the failing
    // step knows only one text or none.
    gContext = std::string("separator '") + static_cast<char>(input.separator) + "', solids " +
               std::to_string(input.solids) + ", first \"" + Printable(input.first) +
               "\", second \"" + Printable(input.second) + "\"";

    // Every input starts from the stored values of a fresh program.
    Durchmesser = Hoehe = Laenge = Oberflaeche = Volumen = 0.0;
    switch (input.solids) {
    case 0:
        Run(Solid::Zylinder, input);
        break;
    case 1:
        Run(Solid::Kegel, input);
        break;
    case 2:
        Run(Solid::Wuerfel, input);
        break;
    default:
        // The later solids start from whatever results the earlier ones left, so a failing store
        // can be checked against old values other than zero.
        Run(Solid::Wuerfel, input);
        Run(Solid::Zylinder, input);
        Run(Solid::Kegel, input);
        break;
    }
    // Comes last, so it also covers the paths on which an overflow was raised and the mode was
    // installed again.
    CheckMode();
    return 0;
}
