#include "Extended.h"

#include "Wide.h"

#include <utility>

namespace {

using wide::U128;

constexpr std::uint64_t kIntegerBit = std::uint64_t{1} << 63;
constexpr std::uint64_t kHalf = std::uint64_t{1} << 63;

unsigned gFaults = 0;

// What an invalid operation gives: the x87 unit's default NaN.
constexpr Extended kIndefinite =
    Extended::FromBits(true, Extended::kMaxBiasedExponent, 0xC000000000000000ULL);

bool IsNaN(Extended x)
{
    return !x.IsFinite() && (x.Significand() << 1) != 0;
}

bool IsInfinity(Extended x)
{
    return !x.IsFinite() && (x.Significand() << 1) == 0;
}

bool IsZero(Extended x)
{
    return x.BiasedExponent() == 0 && x.Significand() == 0;
}

Extended Infinity(bool negative)
{
    return Extended::FromBits(negative, Extended::kMaxBiasedExponent, kIntegerBit);
}

Extended Zero(bool negative)
{
    return Extended::FromBits(negative, 0, 0);
}

Extended Invalid()
{
    gFaults |= Extended::kInvalid;
    return kIndefinite;
}

// A NaN operand passes through, made quiet; of two, the larger significand
// wins, as on the x87 unit. A signalling one is an invalid operation.
Extended PropagateNaN(Extended a, Extended b)
{
    constexpr std::uint64_t quiet = std::uint64_t{1} << 62;
    const bool aNaN = IsNaN(a);
    const bool bNaN = IsNaN(b);
    if ((aNaN && (a.Significand() & quiet) == 0) || (bNaN && (b.Significand() & quiet) == 0))
        gFaults |= Extended::kInvalid;
    Extended pick = a;
    if (!aNaN || (bNaN && (b.Significand() | quiet) > (a.Significand() | quiet)))
        pick = b;
    return Extended::FromBits(pick.Negative(), pick.BiasedExponent(), pick.Significand() | quiet);
}

// A finite non-zero operand as significand * 2^(exponent - 63), the
// significand's top bit set; subnormals are normalised here.
struct Unpacked {
    bool negative;
    std::int32_t exponent;
    std::uint64_t significand;
};

Unpacked Unpack(Extended x)
{
    Unpacked u{x.Negative(), static_cast<std::int32_t>(x.BiasedExponent()) - Extended::kBias,
               x.Significand()};
    if (x.BiasedExponent() == 0)
        u.exponent = 1 - Extended::kBias;
    const int shift = std::countl_zero(u.significand);
    u.significand <<= shift;
    u.exponent -= shift;
    return u;
}

// Rounds an exact result; beyond the range it raises the overflow flag.
Extended Finish(const WideBinary& exact)
{
    const Extended rounded = RoundToExtended(exact);
    if (!rounded.IsFinite())
        gFaults |= Extended::kOverflow;
    return rounded;
}

// The sum of magnitudes or their difference, rounded once.
Extended AddMagnitudes(Unpacked a, Unpacked b, bool subtract)
{
    // The larger magnitude first; its sign is the result's. b's sign is
    // already the one it is added with.
    if (a.exponent < b.exponent || (a.exponent == b.exponent && a.significand < b.significand))
        std::swap(a, b);
    // Anything shifted out below the 128 bits stays sticky.
    const U128 x{a.significand, 0};
    const U128 y = wide::ShiftRightJam(U128{b.significand, 0},
                                       static_cast<std::uint32_t>(a.exponent - b.exponent));
    std::int32_t exponent = a.exponent;
    U128 r;
    if (!subtract) {
        bool carry = false;
        r = wide::Add(x, y, carry);
        if (carry) {
            r = wide::ShiftRightJam(r, 1);
            r.high |= kIntegerBit;
            ++exponent;
        }
    } else {
        r = wide::Subtract(x, y);
        if (r.high == 0 && r.low == 0)
            return Zero(false); // exact cancellation gives +0 when rounding to nearest
        const int shift = wide::CountLeadingZeros(r);
        r = wide::ShiftLeft(r, shift);
        exponent -= shift;
    }
    return Finish(WideBinary{a.negative, exponent, r.high, r.low});
}

Extended Sum(Extended a, Extended b, bool subtract)
{
    if (IsNaN(a) || IsNaN(b))
        return PropagateNaN(a, b);
    const bool bNegative = b.Negative() != subtract;
    if (IsInfinity(a)) {
        if (IsInfinity(b) && a.Negative() != bNegative)
            return Invalid();
        return a;
    }
    if (IsInfinity(b))
        return Infinity(bNegative);
    if (IsZero(b)) {
        if (IsZero(a))
            return Zero(a.Negative() && bNegative);
        return a;
    }
    if (IsZero(a))
        return Extended::FromBits(bNegative, b.BiasedExponent(), b.Significand());
    Unpacked ua = Unpack(a);
    Unpacked ub = Unpack(b);
    ub.negative = bNegative;
    return AddMagnitudes(ua, ub, ua.negative != ub.negative);
}

} // namespace

unsigned Extended::Faults() noexcept
{
    return gFaults;
}

void Extended::ClearFaults() noexcept
{
    gFaults = 0;
}

Extended RoundToExtended(const WideBinary& value) noexcept
{
    if (value.high == 0)
        return Zero(value.negative);
    std::int32_t biased = value.exponent + Extended::kBias;
    if (biased >= Extended::kMaxBiasedExponent)
        return Infinity(value.negative);
    U128 r{value.high, value.low};
    if (biased <= 0) {
        // Subnormal: the significand moves down to the smallest exponent
        // first, and is rounded there, once.
        r = wide::ShiftRightJam(r, static_cast<std::uint32_t>(1 - biased));
        biased = 0;
    }
    if (r.low > kHalf || (r.low == kHalf && (r.high & 1) != 0)) {
        ++r.high;
        if (r.high == 0) {
            r.high = kIntegerBit;
            ++biased;
        } else if (biased == 0 && r.high == kIntegerBit) {
            biased = 1; // rounded up into the normal range
        }
    }
    if (biased >= Extended::kMaxBiasedExponent)
        return Infinity(value.negative);
    return Extended::FromBits(value.negative, static_cast<std::uint16_t>(biased), r.high);
}

double RoundToDouble(const WideBinary& value) noexcept
{
    const std::uint64_t sign = value.negative ? kIntegerBit : 0;
    constexpr std::uint64_t infinity = std::uint64_t{0x7FF} << 52;
    if (value.high == 0)
        return BitCast<double>(sign);
    std::int32_t biased = value.exponent + 1023;
    if (biased >= 0x7FF)
        return BitCast<double>(sign | infinity);
    // 53 bits are kept, fewer for a subnormal.
    const std::int32_t shift = 11 + (biased <= 0 ? 1 - biased : 0);
    U128 r = wide::ShiftRightJam(U128{value.high, value.low}, static_cast<std::uint32_t>(shift));
    if (biased <= 0)
        biased = 0;
    if (r.low > kHalf || (r.low == kHalf && (r.high & 1) != 0))
        ++r.high;
    // r.high holds the integer bit at bit 52, so a carry out of the
    // significand and out of the subnormal range land in the exponent.
    const std::uint64_t bits =
        (static_cast<std::uint64_t>(biased == 0 ? 0 : biased - 1) << 52) + r.high;
    if (bits >= infinity)
        return BitCast<double>(sign | infinity);
    return BitCast<double>(sign | bits);
}

double ToDouble(Extended value) noexcept
{
    const std::uint64_t sign = value.Negative() ? kIntegerBit : 0;
    constexpr std::uint64_t infinity = std::uint64_t{0x7FF} << 52;
    if (IsInfinity(value))
        return BitCast<double>(sign | infinity);
    if (IsNaN(value)) // quiet, with the top of the payload
        return BitCast<double>(sign | infinity | (std::uint64_t{1} << 51) |
                               ((value.Significand() << 1) >> 12));
    if (IsZero(value))
        return BitCast<double>(sign);
    const Unpacked u = Unpack(value);
    const double rounded = RoundToDouble(WideBinary{u.negative, u.exponent, u.significand, 0});
    if ((BitCast<std::uint64_t>(rounded) << 1) == infinity << 1)
        gFaults |= Extended::kOverflow;
    return rounded;
}

Extended operator+(Extended a, Extended b) noexcept
{
    return Sum(a, b, false);
}

Extended operator-(Extended a, Extended b) noexcept
{
    return Sum(a, b, true);
}

Extended operator*(Extended a, Extended b) noexcept
{
    if (IsNaN(a) || IsNaN(b))
        return PropagateNaN(a, b);
    const bool negative = a.Negative() != b.Negative();
    if (IsInfinity(a) || IsInfinity(b)) {
        if (IsZero(a) || IsZero(b))
            return Invalid();
        return Infinity(negative);
    }
    if (IsZero(a) || IsZero(b))
        return Zero(negative);
    const Unpacked ua = Unpack(a);
    const Unpacked ub = Unpack(b);
    U128 p = wide::Multiply(ua.significand, ub.significand);
    // Two significands in [1, 2) give a product in [1, 4).
    std::int32_t exponent = ua.exponent + ub.exponent + 1;
    if ((p.high & kIntegerBit) == 0) {
        p = wide::ShiftLeft(p, 1);
        --exponent;
    }
    return Finish(WideBinary{negative, exponent, p.high, p.low});
}

Extended operator/(Extended a, Extended b) noexcept
{
    if (IsNaN(a) || IsNaN(b))
        return PropagateNaN(a, b);
    const bool negative = a.Negative() != b.Negative();
    if (IsInfinity(a)) {
        if (IsInfinity(b))
            return Invalid();
        return Infinity(negative);
    }
    if (IsInfinity(b))
        return Zero(negative);
    if (IsZero(b)) {
        if (IsZero(a))
            return Invalid();
        gFaults |= Extended::kZeroDivide;
        return Infinity(negative);
    }
    if (IsZero(a))
        return Zero(negative);
    const Unpacked ua = Unpack(a);
    const Unpacked ub = Unpack(b);
    // The dividend is scaled so the 64-bit quotient has its top bit set.
    std::int32_t exponent = ua.exponent - ub.exponent;
    std::uint64_t remainder = 0;
    std::uint64_t quotient = 0;
    if (ua.significand >= ub.significand) {
        quotient = wide::Divide(U128{ua.significand >> 1, ua.significand << 63}, ub.significand,
                                remainder);
    } else {
        quotient = wide::Divide(U128{ua.significand, 0}, ub.significand, remainder);
        --exponent;
    }
    // A quotient never lies exactly halfway, but the remainder tells above
    // or below half; that and the sticky bit is all that rounding needs.
    std::uint64_t low = 0;
    if (remainder != 0)
        low =
            remainder > ub.significand - remainder ? 0xC000000000000000ULL : 0x4000000000000000ULL;
    return Finish(WideBinary{negative, exponent, quotient, low});
}

Extended Sqrt(Extended a) noexcept
{
    if (IsNaN(a))
        return PropagateNaN(a, a);
    if (IsZero(a))
        return a;
    if (a.Negative())
        return Invalid();
    if (IsInfinity(a))
        return a;
    const Unpacked u = Unpack(a);
    // value = n * 2^(2k) with n a 128-bit integer, so the root is
    // isqrt(n) * 2^k; an odd exponent leaves one more bit in n.
    const bool odd = (u.exponent & 1) != 0;
    const U128 n = odd ? U128{u.significand, 0} : U128{u.significand >> 1, u.significand << 63};
    wide::Rest rest = wide::Rest::None;
    const std::uint64_t root = wide::SquareRoot(n, rest);
    std::uint64_t low = 0;
    if (rest != wide::Rest::None)
        low = rest == wide::Rest::AboveHalf ? 0xC000000000000000ULL : 0x4000000000000000ULL;
    return Finish(WideBinary{false, u.exponent >> 1, root, low});
}
