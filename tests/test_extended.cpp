// The extended arithmetic: hand-picked cases on every CPU, and many random
// operands whose results are compared bit for bit with the x87 unit on x86.
// Elsewhere the same operands give a digest of the results, which must be
// the digest the x87 unit gives.

#include "Exceptions.h"
#include "Extended.h"
#include "ExtendedTestSupport.h"
#include "FloatingPoint.h"
#include "Formeln.h"
#include "Zahlen.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfenv>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <vector>
#if defined(__x86_64__) || defined(__i386__)
#include <cstdlib>
#include <locale.h>
#define KOERPER_X86 1
#endif

namespace {

using testsupport::Describe;
using testsupport::FromLongDouble;
using testsupport::kLargestExtended;
using testsupport::Number;
using testsupport::SameBits;

constexpr unsigned kReported = Extended::kInvalid | Extended::kZeroDivide | Extended::kOverflow;
constexpr Extended kIndefinite = Extended::FromBits(true, 0x7FFF, 0xC000000000000000);
constexpr Extended kInfinity = Extended::FromBits(false, 0x7FFF, 0x8000000000000000);
constexpr Extended kSmallestSubnormal = Extended::FromBits(false, 0, 1);
constexpr Extended kSmallestNormal = Extended::FromBits(false, 1, 0x8000000000000000);

enum class Op { Add, Subtract, Multiply, Divide, Sqrt };

Extended Apply(Op op, Extended a, Extended b)
{
    switch (op) {
    case Op::Add:
        return a + b;
    case Op::Subtract:
        return a - b;
    case Op::Multiply:
        return a * b;
    case Op::Divide:
        return a / b;
    case Op::Sqrt:
        break;
    }
    return Sqrt(a);
}

const char* Name(Op op)
{
    static const char* const names[] = {"+", "-", "*", "/", "sqrt"};
    return names[static_cast<int>(op)];
}

// ---------------------------------------------------------------------------
// Cases with known results

struct Exact {
    const char* name;
    Op op;
    Number a, b;
    Number expected;
    unsigned faults;
};

void PrintTo(const Exact& c, std::ostream* os)
{
    *os << c.name;
}

class ExactResults : public ::testing::TestWithParam<Exact> {};

TEST_P(ExactResults, BitForBitWithTheirFlags)
{
    const Exact& c = GetParam();
    Extended::ClearFaults();
    const Extended result = Apply(c.op, c.a.value, c.b.value);
    EXPECT_TRUE(SameBits(c.expected.value, result))
        << Describe(c.a.value) << ' ' << Name(c.op) << ' ' << Describe(c.b.value) << ": expected "
        << Describe(c.expected.value) << ", got " << Describe(result);
    EXPECT_EQ(c.faults, Extended::Faults() & kReported);
}

INSTANTIATE_TEST_SUITE_P(
    Rounding, ExactResults,
    ::testing::Values(
        // Halfway between 1 and its neighbour above: the even one wins.
        Exact{"TieDownToEven", Op::Add, 1.0L, 0x1p-64L, 1.0L, 0},
        Exact{"TieUpToEven", Op::Add, 0x1.0000000000000002p0L, 0x1p-64L, 0x1.0000000000000004p0L,
              0},
        Exact{"JustAboveTie", Op::Add, 1.0L, 0x1.0000000000000002p-64L, 0x1.0000000000000002p0L, 0},
        Exact{"BorrowBelowOne", Op::Subtract, 1.0L, 0x1p-64L, 0x1.fffffffffffffffep-1L, 0},
        Exact{"BorrowTieToOne", Op::Subtract, 1.0L, 0x1p-65L, 1.0L, 0},
        Exact{"BorrowRoundsBackToOne", Op::Subtract, 1.0L, 0x1p-66L, 1.0L, 0},
        Exact{"BorrowRoundsDown", Op::Subtract, 1.0L, 0x1.8p-65L, 0x1.fffffffffffffffep-1L, 0},
        Exact{"FarSmallerOperand", Op::Subtract, 1.0L, 0x1p-1000L, 1.0L, 0},
        Exact{"Cancellation", Op::Subtract, 0x1.2345p0L, 0x1.2344p0L, 0x1p-16L, 0},
        Exact{"ExactCancellationIsPositive", Op::Subtract, 0x1.8p3L, 0x1.8p3L, 0.0L, 0},
        Exact{"NegativeZerosAdd", Op::Add, -0.0L, -0.0L, -0.0L, 0},
        Exact{"ProductTieToEven", Op::Multiply, 0x1.00000001p0L, 0x1.00000001p0L, 0x1.00000002p0L,
              0},
        Exact{"ProductTieUpToEven", Op::Multiply, 0x1.00000003p0L, 0x1.00000001p0L,
              0x1.0000000400000004p0L, 0},
        Exact{"Third", Op::Divide, 1.0L, 3.0L, 0x1.5555555555555556p-2L, 0},
        Exact{"TwoThirds", Op::Divide, 2.0L, 3.0L, 0x1.5555555555555556p-1L, 0},
        Exact{"SqrtTwo", Op::Sqrt, 2.0L, 0.0L, 0x1.6a09e667f3bcc908p0L, 0},
        Exact{"SqrtExact", Op::Sqrt, 0x1.21p-10L, 0.0L, 0x1.1p-5L, 0},
        // All 64 significand bits set, at an odd and an even exponent.
        Exact{"SqrtJustBelowFour", Op::Sqrt, 0xf.fffffffffffffffp-2L, 0.0L, 0xf.fffffffffffffffp-3L,
              0},
        Exact{"SqrtJustBelowEight", Op::Sqrt, 0xf.fffffffffffffffp-1L, 0.0L,
              0xb.504f333f9de6484p-2L, 0}));

INSTANTIATE_TEST_SUITE_P(
    Range, ExactResults,
    ::testing::Values(
        Exact{"ProductOverflows", Op::Multiply, kLargestExtended, 2.0L, kInfinity,
              Extended::kOverflow},
        Exact{"SumOverflows", Op::Add, kLargestExtended, kLargestExtended, kInfinity,
              Extended::kOverflow},
        // Half a unit would be a tie, rounded up to even and so beyond.
        Exact{"SumWithAQuarterUnitStaysFinite", Op::Add, kLargestExtended, 0x1p16318L,
              kLargestExtended, 0},
        Exact{"SumWithHalfAUnitOverflows", Op::Add, kLargestExtended, 0x1p16319L, kInfinity,
              Extended::kOverflow},
        Exact{"QuotientOverflows", Op::Divide, kLargestExtended, 0.5L, kInfinity,
              Extended::kOverflow},
        // Gradual underflow: results below the smallest normal keep what
        // bits they can and are rounded there, once.
        Exact{"HalfTheSmallestNormal", Op::Multiply, kSmallestNormal, 0.5L, 0x1p-16383L, 0},
        Exact{"SubnormalTieToZero", Op::Multiply, kSmallestSubnormal, 0.5L, 0.0L, 0},
        Exact{"SubnormalRoundsUp", Op::Multiply, kSmallestSubnormal, 0.75L, kSmallestSubnormal, 0},
        Exact{"SubnormalTieToEvenUp", Op::Multiply, Extended::FromBits(false, 0, 3), 0.5L,
              Extended::FromBits(false, 0, 2), 0},
        Exact{"SubnormalSum", Op::Add, kSmallestSubnormal, kSmallestSubnormal,
              Extended::FromBits(false, 0, 2), 0},
        Exact{"SubnormalsMakeANormal", Op::Add, Extended::FromBits(false, 0, 0x7FFFFFFFFFFFFFFF),
              kSmallestSubnormal, kSmallestNormal, 0},
        Exact{"RoundsUpIntoTheNormalRange", Op::Multiply,
              Extended::FromBits(false, 1, 0xFFFFFFFFFFFFFFFF), 0.5L, kSmallestNormal, 0},
        Exact{"QuotientFarBelowTheRange", Op::Divide, kSmallestNormal, kLargestExtended, 0.0L, 0},
        Exact{"SubnormalOperand", Op::Multiply, kSmallestSubnormal, 0x1p16383L, 0x1p-62L, 0},
        Exact{"SqrtOfSubnormal", Op::Sqrt, kSmallestSubnormal, 0.0L, 0x1.6a09e667f3bcc908p-8223L,
              0}));

INSTANTIATE_TEST_SUITE_P(
    Special, ExactResults,
    ::testing::Values(
        Exact{"DivisionByZero", Op::Divide, -1.0L, 0.0L, -kInfinity, Extended::kZeroDivide},
        Exact{"ZeroByZero", Op::Divide, 0.0L, 0.0L, kIndefinite, Extended::kInvalid},
        Exact{"InfinityMinusInfinity", Op::Subtract, kInfinity, kInfinity, kIndefinite,
              Extended::kInvalid},
        Exact{"ZeroTimesInfinity", Op::Multiply, 0.0L, kInfinity, kIndefinite, Extended::kInvalid},
        Exact{"SqrtOfNegative", Op::Sqrt, -2.0L, 0.0L, kIndefinite, Extended::kInvalid},
        Exact{"SqrtOfNegativeZero", Op::Sqrt, -0.0L, 0.0L, -0.0L, 0},
        Exact{"InfinityPlusNumber", Op::Add, -kInfinity, 1.0L, -kInfinity, 0},
        Exact{"NumberByInfinity", Op::Divide, 1.0L, -kInfinity, -0.0L, 0},
        Exact{"NaNPassesQuiet", Op::Add, 1.0L, kIndefinite, kIndefinite, 0}));

struct Narrowing {
    const char* name;
    Number value;
    double expected;
    bool overflow;
};

void PrintTo(const Narrowing& c, std::ostream* os)
{
    *os << c.name;
}

class ToDoubleRounds : public ::testing::TestWithParam<Narrowing> {};

TEST_P(ToDoubleRounds, ToNearestWithGradualUnderflow)
{
    const Narrowing& c = GetParam();
    Extended::ClearFaults();
    const double result = ToDouble(c.value.value);
    EXPECT_EQ(BitCast<std::uint64_t>(c.expected), BitCast<std::uint64_t>(result))
        << std::hexfloat << "expected " << c.expected << ", got " << result;
    EXPECT_EQ(c.overflow ? Extended::kOverflow : 0U, Extended::Faults() & kReported);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ToDoubleRounds,
    ::testing::Values(
        Narrowing{"TieToEven", 0x1.00000000000008p0L, 1.0, false},
        Narrowing{"TieToEvenUp", 0x1.00000000000018p0L, 0x1.0000000000002p0, false},
        Narrowing{"AboveTie", 0x1.0000000000000802p0L, 0x1.0000000000001p0, false},
        Narrowing{"LargestDouble", 0x1.fffffffffffff7fep1023L, DBL_MAX, false},
        Narrowing{"OverflowLimit", 0x1.fffffffffffff8p1023L, INFINITY, true},
        Narrowing{"NegativeOverflow", -0x1p1024L, -INFINITY, true},
        Narrowing{"HalfTheSmallestSubnormal", 0x1p-1075L, 0.0, false},
        Narrowing{"AboveHalfTheSmallestSubnormal", 0x1.0000000000000002p-1075L, 0x1p-1074, false},
        Narrowing{"SubnormalTieToEven", 0x1.8p-1074L, 0x1p-1073, false},
        Narrowing{"RoundsUpToTheSmallestNormal", 0x1.ffffffffffffffp-1023L, DBL_MIN, false},
        Narrowing{"FarBelow", -0x1p-16000L, -0.0, false},
        Narrowing{"Infinity", kInfinity, INFINITY, false}));

TEST(Widening, EveryDoubleAndFloatExactly)
{
    for (const double d :
         {0.0, -0.0, 1.0, -2.5, DBL_MAX, DBL_MIN, 0x1p-1074, -0x1.8p-1070, 0.1, double{INFINITY}}) {
        EXPECT_EQ(BitCast<std::uint64_t>(d), BitCast<std::uint64_t>(ToDouble(d)));
        EXPECT_EQ(static_cast<long double>(d), testsupport::ToLongDouble(d)) << d;
    }
    for (const float f : {2.0F, 3.0F, 6.0F, -0.1F, FLT_MAX, 0x1p-149F, -0.0F}) {
        EXPECT_EQ(static_cast<long double>(f), testsupport::ToLongDouble(Extended::FromFloat(f)))
            << f;
    }
}

// ---------------------------------------------------------------------------
// Random operands

// Raw engine output only, so every standard library draws the same numbers;
// and one draw per expression, since the order in which a call's arguments
// are evaluated differs between compilers and CPUs.
class Draw {
  public:
    explicit Draw(std::uint64_t seed) : random_(seed) {}

    std::uint64_t Bits() { return random_(); }
    std::uint64_t Below(std::uint64_t n) { return random_() % n; }
    bool Coin() { return (random_() & 1) != 0; }
    int Between(int low, int high)
    {
        return low + static_cast<int>(Below(static_cast<std::uint64_t>(high - low + 1)));
    }

    // A finite value with the given biased exponent, in its one encoding.
    Extended WithExponent(int biased)
    {
        const bool negative = Coin();
        const int shift = biased <= 0 ? Between(1, 64) : 0;
        const std::uint64_t bits = Bits();
        return Canonical(negative, biased, shift == 64 ? 0 : bits >> shift);
    }

    // The integer bit set for a normal, clear for a subnormal.
    static Extended Canonical(bool negative, int biased, std::uint64_t significand)
    {
        biased = std::max(0, std::min(biased, 0x7FFE));
        constexpr std::uint64_t integerBit = std::uint64_t{1} << 63;
        significand = biased == 0 ? significand & ~integerBit : significand | integerBit;
        return Extended::FromBits(negative, static_cast<std::uint16_t>(biased), significand);
    }

    // Significands with few bits set, or long runs, where carries and ties
    // happen.
    Extended Sparse(int biased)
    {
        Extended x = WithExponent(biased);
        std::uint64_t significand = x.Significand();
        switch (Below(4)) {
        case 0:
            significand &= ~(Bits() | Bits() | Bits());
            break;
        case 1:
            significand |= Bits() | Bits() | Bits();
            break;
        case 2: {
            const int down = Between(0, 63);
            significand = (significand >> down) << Between(0, 63);
        } break;
        default:
            break;
        }
        return Canonical(x.Negative(), x.BiasedExponent(), significand);
    }

    Extended Any() { return Sparse(Between(0, 0x7FFE)); }

  private:
    std::mt19937_64 random_;
};

struct Result {
    Extended value;
    double narrowed = 0;
    unsigned faults = 0;
    bool rejected = false;
};

// FNV-1a over the results' bits.
class Digest {
  public:
    void Add(std::uint64_t v)
    {
        for (int i = 0; i < 8; ++i) {
            hash_ = (hash_ ^ ((v >> (8 * i)) & 0xFF)) * 0x100000001B3ULL;
        }
    }
    void Add(const Result& r)
    {
        Add(r.value.Significand());
        Add(static_cast<std::uint64_t>(r.value.BiasedExponent()) | (r.value.Negative() ? 1U : 0U)
                                                                       << 15);
        Add(BitCast<std::uint64_t>(r.narrowed));
        Add(r.faults | (r.rejected ? 0x100U : 0U));
    }
    std::uint64_t Value() const { return hash_; }

  private:
    std::uint64_t hash_ = 0xCBF29CE484222325ULL;
};

#ifdef KOERPER_X86

// The x87 unit in the program's mode, with its flags in the same bit
// positions as ours.
unsigned X87Faults()
{
    return static_cast<unsigned>(std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW));
}

Result ReferenceArithmetic(Op op, Extended a, Extended b)
{
    fpmode::Install();
    const long double x = testsupport::ToLongDouble(a);
    const long double y = testsupport::ToLongDouble(b);
    volatile long double r = 0;
    switch (op) {
    case Op::Add:
        r = x + y;
        break;
    case Op::Subtract:
        r = x - y;
        break;
    case Op::Multiply:
        r = x * y;
        break;
    case Op::Divide:
        r = x / y;
        break;
    case Op::Sqrt: {
        // The unit's own instruction: a C library's sqrtl may treat a
        // negative operand in software and raise other flags.
        long double root = x;
        asm volatile("fsqrt" : "+t"(root));
        r = root;
        break;
    }
    }
    return Result{FromLongDouble(r), 0, X87Faults()};
}

Result ReferenceNarrowing(Extended a)
{
    fpmode::Install();
    volatile double narrowed = static_cast<double>(testsupport::ToLongDouble(a));
    return Result{Extended{}, narrowed, X87Faults()};
}

// The C library's reading in the "C" locale: named where the library has
// locale objects, the process's own (never set by a test) where it has not.
#ifdef _WIN32
double ReadDouble(const std::string& text)
{
    return std::strtod(text.c_str(), nullptr);
}
long double ReadLongDouble(const std::string& text)
{
    return std::strtold(text.c_str(), nullptr);
}
#else
locale_t CLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t{});
    return locale;
}
double ReadDouble(const std::string& text)
{
    return strtod_l(text.c_str(), nullptr, CLocale());
}
long double ReadLongDouble(const std::string& text)
{
    return strtold_l(text.c_str(), nullptr, CLocale());
}
#endif

// What the text conversion must give: the nearest double where one is
// near, else the nearest Extended; both correctly rounded by the C library.
[[maybe_unused]] Result ReferenceText(const std::string& text)
{
    const double nearest = ReadDouble(text);
    if (std::isinf(nearest) || nearest == 0) {
        const long double wide = ReadLongDouble(text);
        if (std::isinf(wide))
            return Result{Extended{}, 0, 0, true};
        return Result{FromLongDouble(wide)};
    }
    return Result{nearest};
}

#endif

Result Ours(Op op, Extended a, Extended b)
{
    Extended::ClearFaults();
    const Extended r = Apply(op, a, b);
    return Result{r, 0, Extended::Faults() & kReported};
}

Result OursNarrowing(Extended a)
{
    Extended::ClearFaults();
    const double narrowed = ToDouble(a);
    return Result{Extended{}, narrowed, Extended::Faults() & kReported};
}

Result OursText(const std::string& text)
{
    try {
        return Result{TextZuZahl(std::u16string(text.begin(), text.end()), u'.')};
    } catch (const EConvertError&) {
        return Result{Extended{}, 0, 0, true};
    }
}

bool Same(const Result& a, const Result& b)
{
    // Only one NaN can arise, the default one; any NaN counts as it.
    const auto isNaN = [](Extended x) { return !x.IsFinite() && (x.Significand() << 1) != 0; };
    const bool sameValue = SameBits(a.value, b.value) || (isNaN(a.value) && isNaN(b.value) &&
                                                          a.value.Negative() == b.value.Negative());
    return sameValue && BitCast<std::uint64_t>(a.narrowed) == BitCast<std::uint64_t>(b.narrowed) &&
           a.faults == b.faults && a.rejected == b.rejected;
}

std::string Show(const Result& r)
{
    char narrowed[40];
    std::snprintf(narrowed, sizeof narrowed, "%a", r.narrowed);
    return r.rejected
               ? std::string("rejected")
               : Describe(r.value) + " double " + narrowed + " faults " + std::to_string(r.faults);
}

// The decimal digits of (2 * lower + 1) * 2^e, exactly, as
// digits * 10^exponent10.
struct Decimal {
    std::string digits;
    int exponent10;
};

Decimal ExactDecimalOf(std::uint64_t lower, int e)
{
    // Base 10^9 limbs, least significant first.
    std::vector<std::uint32_t> limbs{static_cast<std::uint32_t>(lower % 1000000000),
                                     static_cast<std::uint32_t>(lower / 1000000000 % 1000000000),
                                     static_cast<std::uint32_t>(lower / 1000000000000000000)};
    const auto multiply = [&limbs](std::uint32_t factor, std::uint32_t addend = 0) {
        std::uint64_t carry = addend;
        for (std::uint32_t& limb : limbs) {
            const std::uint64_t p = std::uint64_t{limb} * factor + carry;
            limb = static_cast<std::uint32_t>(p % 1000000000);
            carry = p / 1000000000;
        }
        while (carry != 0) {
            limbs.push_back(static_cast<std::uint32_t>(carry % 1000000000));
            carry /= 1000000000;
        }
    };
    multiply(2, 1);
    // 2^-n = 5^n * 10^-n.
    int n = e >= 0 ? e : -e;
    const std::uint32_t big = e >= 0 ? (1U << 29) : 1220703125U; // 2^29, 5^13
    const int step = e >= 0 ? 29 : 13;
    for (; n >= step; n -= step)
        multiply(big);
    std::uint32_t rest = 1;
    for (int i = 0; i < n; ++i)
        rest *= e >= 0 ? 2 : 5;
    multiply(rest);
    std::string digits;
    for (auto it = limbs.rbegin(); it != limbs.rend(); ++it) {
        char part[16];
        std::snprintf(part, sizeof part, digits.empty() ? "%u" : "%09u", *it);
        if (!(digits.empty() && *it == 0))
            digits += part;
    }
    // Without trailing zeros the last digit is never 0.
    int exponent10 = e >= 0 ? 0 : e;
    while (digits.back() == '0') {
        digits.pop_back();
        ++exponent10;
    }
    return Decimal{digits, exponent10};
}

// "0.<digits>e<point>", the form that keeps the exponent small.
std::string Text(bool negative, const std::string& digits, int exponent10)
{
    return std::string(negative ? "-" : "") + "0." + digits + "e" +
           std::to_string(exponent10 + static_cast<int>(digits.size()));
}

// A text exactly halfway between two neighbouring numbers of `bits`
// significant bits in [2^e, 2^(e+1)), and the texts just above and below it.
void TieTexts(Draw& draw, int bits, int e, std::vector<std::string>& texts)
{
    // The midpoint: (2 * lower + 1) * 2^(e - bits).
    const std::uint64_t lower = ((std::uint64_t{1} << 63) | draw.Bits()) >> (64 - bits);
    const Decimal exact = ExactDecimalOf(lower, e - bits);
    const bool negative = draw.Coin();
    texts.push_back(Text(negative, exact.digits, exact.exponent10));
    texts.push_back(Text(negative, exact.digits + "1", exact.exponent10 - 1));
    // One less in the last digit, then nines, lies just below.
    std::string below = exact.digits;
    --below.back();
    texts.push_back(Text(negative, below + "999", exact.exponent10 - 3));
}

// Up to 30 random digits times a power of ten in [low, high], in the form
// "d.ddde<exponent>"; made here, so every C library gives the same texts.
std::string RandomText(Draw& draw, int low, int high)
{
    const int length = draw.Between(1, 30);
    std::string text(1, static_cast<char>('1' + draw.Below(9)));
    text += '.';
    for (int i = 1; i < length; ++i)
        text += static_cast<char>('0' + draw.Below(10));
    if (draw.Coin())
        text.insert(text.begin(), '-');
    return text + "e" + std::to_string(draw.Between(low, high));
}

struct Tally {
    std::size_t cases = 0;
    std::size_t mismatches = 0;
    Digest digest;
};

void Check(Tally& tally, const Result& ours, const std::optional<Result>& reference,
           const std::string& what)
{
    ++tally.cases;
    tally.digest.Add(ours);
    if (reference && !Same(ours, *reference) && ++tally.mismatches <= 20)
        ADD_FAILURE() << what << ": ours " << Show(ours) << ", x87 " << Show(*reference);
}

void RunArithmetic(Tally& tally, Op op, Extended a, Extended b)
{
    std::optional<Result> reference;
#ifdef KOERPER_X86
    reference = ReferenceArithmetic(op, a, b);
#endif
    Check(tally, Ours(op, a, b), reference, Describe(a) + " " + Name(op) + " " + Describe(b));
}

void RunNarrowing(Tally& tally, Extended a)
{
    std::optional<Result> reference;
#ifdef KOERPER_X86
    reference = ReferenceNarrowing(a);
#endif
    Check(tally, OursNarrowing(a), reference, "to double " + Describe(a));
}

void RunText(Tally& tally, const std::string& text)
{
    std::optional<Result> reference;
#if defined(KOERPER_X86) && !defined(_WIN32)
    // MinGW's C library is no reference for reading texts; the digest still
    // checks every result there.
    reference = ReferenceText(text);
#endif
    Check(tally, OursText(text), reference, "text \"" + text.substr(0, 120) + "\"");
}

// The digest of every result below, as the x87 unit gives them; printed
// when it differs, to be updated together with the operands.
constexpr std::uint64_t kX87Digest = 0x1B0389837FF0E9AE;

TEST(ExtendedProperty, SameBitsAsTheX87Unit)
{
    Draw draw(0x4B6F6572706572);
    Tally tally;
    constexpr int bias = Extended::kBias;
    const Op binary[] = {Op::Add, Op::Subtract, Op::Multiply, Op::Divide};

    // Two operands drawn one after the other.
    const auto run = [&tally](Op op, Extended a, Extended b) { RunArithmetic(tally, op, a, b); };
    for (int i = 0; i < 20000; ++i) {
        const Op op = binary[i % 4];
        // Anywhere in the range.
        Extended a = draw.Any();
        run(op, a, draw.Any());
        // Ordinary magnitudes.
        a = draw.Sparse(bias + draw.Between(-70, 70));
        run(op, a, draw.Sparse(bias + draw.Between(-70, 70)));
        // Close exponents: alignment, carries, cancellation.
        const int e = draw.Between(1, 0x7FFE);
        a = draw.Sparse(e);
        run(op, a, draw.Sparse(e - draw.Between(-3, 130)));
        // Results near the top and the bottom of the range, subnormals.
        const int top = draw.Between(-80, 80);
        a = draw.Sparse(0x7FFE - draw.Between(0, 100));
        run(op, a, draw.Sparse(op == Op::Divide ? bias - top : bias + top));
        a = draw.Sparse(draw.Between(0, 140));
        run(op, a, draw.Sparse(op == Op::Divide ? bias + top : bias - top));
        a = draw.Sparse(draw.Between(0, 3));
        run(op, a, draw.Sparse(draw.Between(0, 3)));
    }

    // Exact ties: two odd 33-bit significands make a product of 65 or 66
    // bits; a sum with a half-unit addend.
    for (int i = 0; i < 20000; ++i) {
        const auto factor = [&draw](int biased) {
            const std::uint64_t odd = (draw.Bits() >> 31) | (std::uint64_t{1} << 32) | 1;
            return Extended::FromBits(draw.Coin(), static_cast<std::uint16_t>(biased), odd << 31);
        };
        // Some of them where the product is subnormal.
        const bool tiny = draw.Below(3) == 0;
        const auto exponent = [&draw, tiny] {
            return tiny ? draw.Between(-8250, -8150) : draw.Between(-60, 60);
        };
        const Extended x = factor(bias + exponent());
        run(Op::Multiply, x, factor(bias + exponent()));
        const Extended a = draw.Sparse(draw.Between(1, 0x7FFE));
        const Op op = draw.Coin() ? Op::Add : Op::Subtract;
        const bool negative = draw.Coin();
        const int biased = a.BiasedExponent() - draw.Between(63, 66);
        run(op, a, Draw::Canonical(negative, biased, draw.Bits() >> 62));
    }

    // Square roots: anywhere, of subnormals, and of exact squares.
    for (int i = 0; i < 20000; ++i) {
        RunArithmetic(tally, Op::Sqrt, draw.Any(), Extended{});
        RunArithmetic(tally, Op::Sqrt, draw.Sparse(draw.Between(0, 2)), Extended{});
        const std::uint64_t root = draw.Bits() >> 32 | 1;
        const Extended r = Extended::FromBits(false, static_cast<std::uint16_t>(bias + 31),
                                              root << std::countl_zero(root));
        RunArithmetic(tally, Op::Sqrt, r * r, Extended{});
    }
    // Negative, zero and infinite operands.
    for (const Extended special : {Extended{-0.0}, Extended{0.0}, kInfinity, -kInfinity,
                                   kSmallestSubnormal, -kSmallestNormal, kLargestExtended}) {
        RunArithmetic(tally, Op::Sqrt, special, Extended{});
        for (const Op op : binary) {
            for (int i = 0; i < 50; ++i) {
                RunArithmetic(tally, op, special, draw.Any());
                RunArithmetic(tally, op, draw.Any(), special);
            }
        }
    }

    // Rounding to double: anywhere, around the overflow limit, in and around
    // the subnormal doubles, and ties at 53 bits.
    for (int i = 0; i < 20000; ++i) {
        RunNarrowing(tally, draw.Any());
        const std::uint64_t nearLimit = 0xFFFFFFFFFFFFFC00ULL + (draw.Bits() >> 54) - 512;
        RunNarrowing(tally, Extended::FromBits(draw.Coin(), bias + 1023, nearLimit | 1ULL << 63));
        RunNarrowing(tally, draw.Sparse(bias + draw.Between(-1090, -1010)));
        const Extended tie = draw.Sparse(bias + draw.Between(-1080, 1030));
        RunNarrowing(tally, Extended::FromBits(tie.Negative(), tie.BiasedExponent(),
                                               (tie.Significand() & ~0x7FFULL) | 0x400));
    }

    // Texts beyond the double range, below half its smallest subnormal, and
    // exactly on, just above and just below ties, for doubles and for
    // Extended.
    std::vector<std::string> texts;
    for (int i = 0; i < 1500; ++i) {
        // Not beyond the largest Extended: a text above it is refused however
        // near it lies, which the C library's reading cannot tell.
        texts.push_back(RandomText(draw, 300, 4931));
        // Down to where even the Extended subnormals end.
        texts.push_back(RandomText(draw, -4970, -320));
        texts.push_back(RandomText(draw, -330, 310));
    }
    for (int i = 0; i < 300; ++i) {
        // Up to about 4910 digits: all digits together must stay below the
        // largest Extended too.
        TieTexts(draw, 64, draw.Between(1024, 16300), texts);
        TieTexts(draw, 64, draw.Between(-6800, -1076), texts);
        TieTexts(draw, 53, draw.Between(-1021, 1023), texts);
        // Subnormal doubles: fewer bits, the last one worth 2^-1074.
        const int subnormalBits = draw.Between(1, 52);
        TieTexts(draw, subnormalBits, subnormalBits - 1075, texts);
    }
    for (const std::string& text : texts)
        RunText(tally, text);

    std::printf("%zu cases compared, digest %016llX\n", tally.cases,
                static_cast<unsigned long long>(tally.digest.Value()));
    EXPECT_EQ(0U, tally.mismatches) << "of " << tally.cases << " cases";
    EXPECT_EQ(kX87Digest, tally.digest.Value()) << std::hex << "digest " << tally.digest.Value();
}

// ---------------------------------------------------------------------------
// The formulas as a whole, with their stores

using testsupport::Solid;

// What a computation leaves behind: both results, and which store failed
// (0 none, 1 the surface, 2 the volume).
struct Outcome {
    double oberflaeche;
    double volumen;
    int failedStore;
};

constexpr double kUntouched = 1.5;

Outcome OursComputed(Solid solid, double x, double y)
{
    Oberflaeche = Volumen = kUntouched;
    SpeichereEingabe(solid == Solid::Wuerfel ? Laenge : Durchmesser, x);
    SpeichereEingabe(Hoehe, y);
    Outcome out{0, 0, 0};
    try {
        testsupport::Berechne(solid);
    } catch (const EOverflow&) {
        out.failedStore = Oberflaeche == kUntouched ? 1 : 2;
    }
    out.oberflaeche = Oberflaeche;
    out.volumen = Volumen;
    return out;
}

#ifdef KOERPER_X86
// The same brackets on the x87 unit in the program's mode, each result
// rounded to double by the unit; an infinity is a store that fails.
Outcome ReferenceComputed(Solid solid, double x, double y)
{
    fpmode::Install();
    double o = 0;
    double v = 0;
    testsupport::X87Formulas(solid, x, y, x, o, v);
    if (std::isinf(o))
        return Outcome{kUntouched, kUntouched, 1};
    if (std::isinf(v))
        return Outcome{o, kUntouched, 2};
    return Outcome{o, v, 0};
}
#endif

// The digest of every outcome below, as the x87 unit gives them.
constexpr std::uint64_t kX87FormulaDigest = 0x2D205A0D09B9F716;

TEST(ExtendedProperty, FormulasStoreTheX87UnitsBits)
{
    Draw draw(0x466F726D656C6E);
    Digest digest;
    std::size_t cases = 0;
    std::size_t mismatches = 0;
    // A double with its exponent in [low, high] (subnormal below -1022),
    // mostly positive; built from its bits, so no library rounds it.
    const auto number = [&draw](int low, int high) {
        const int biased = std::max(0, draw.Between(low, high) + 1023);
        const std::uint64_t sign = draw.Below(8) == 0 ? std::uint64_t{1} << 63 : 0;
        const std::uint64_t fraction = draw.Bits() >> 12;
        return BitCast<double>(sign | static_cast<std::uint64_t>(biased) << 52 | fraction);
    };
    // Ordinary lengths, any lengths, and lengths near where a store fails.
    const int ranges[][2] = {{-20, 40}, {-1080, 1023}, {330, 345}, {505, 515}, {1015, 1023}};
    for (int i = 0; i < 30000; ++i) {
        const auto solid = static_cast<Solid>(i % 3);
        const int* first = ranges[draw.Below(5)];
        const int* second = ranges[draw.Below(5)];
        const double x = number(first[0], first[1]);
        const double y = number(second[0], second[1]);
        const Outcome ours = OursComputed(solid, x, y);
        ++cases;
        digest.Add(BitCast<std::uint64_t>(ours.oberflaeche));
        digest.Add(BitCast<std::uint64_t>(ours.volumen));
        digest.Add(static_cast<std::uint64_t>(ours.failedStore));
#ifdef KOERPER_X86
        const Outcome x87 = ReferenceComputed(solid, x, y);
        const bool same =
            BitCast<std::uint64_t>(ours.oberflaeche) == BitCast<std::uint64_t>(x87.oberflaeche) &&
            BitCast<std::uint64_t>(ours.volumen) == BitCast<std::uint64_t>(x87.volumen) &&
            ours.failedStore == x87.failedStore;
        if (!same && ++mismatches <= 20)
            ADD_FAILURE() << std::hexfloat << "solid " << static_cast<int>(solid) << " with " << x
                          << ", " << y << ": ours " << ours.oberflaeche << ", " << ours.volumen
                          << " failed " << ours.failedStore << "; x87 " << x87.oberflaeche << ", "
                          << x87.volumen << " failed " << x87.failedStore;
#endif
    }
    std::printf("%zu computations compared, digest %016llX\n", cases,
                static_cast<unsigned long long>(digest.Value()));
    EXPECT_EQ(0U, mismatches) << "of " << cases << " computations";
    EXPECT_EQ(kX87FormulaDigest, digest.Value()) << std::hex << "digest " << digest.Value();
}

} // namespace
