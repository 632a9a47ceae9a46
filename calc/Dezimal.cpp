/*
 * Turns decimal digits and a power of ten into a binary value with a 128-bit significand whose top
 * bit is set and whose lowest bit also records any lost remainder, so one later rounding comes out
 * right. 10^k is split throughout: 5^k takes real multiplication or division, while 2^k only moves
 * the exponent. Short inputs with small powers stay in fixed-width integers; the rest go through
 * Big, whose limbs are multiplied up or divided bit by bit.
 */
#include "Dezimal.h"

#include "Wide.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <vector>

namespace {

using wide::U128;

// 5^k for k <= 27, the powers that fit in 64 bits with 10^k = 5^k * 2^k.
constexpr int kMaxFastPower = 27;

// k must not exceed kMaxFastPower: 5^28 needs 66 bits and would wrap.
constexpr std::uint64_t PowerOfFive(int k)
{
    std::uint64_t p = 1;
    for (int i = 0; i < k; ++i)
        p *= 5;
    return p;
}

// Unsigned integers of any size, least significant 32-bit limb first, no
// zero limb on top.
class Big {
  public:
    static Big FromDigits(std::string_view digits)
    {
        Big x;
        x.limbs_.reserve(digits.size() / 9 + 2);
        std::size_t i = 0;
        // Nine digits at a time: 10^9 < 2^32.
        while (i < digits.size()) {
            const std::size_t n = std::min<std::size_t>(9, digits.size() - i);
            std::uint32_t chunk = 0;
            std::uint32_t scale = 1;
            for (std::size_t k = 0; k < n; ++k) {
                chunk = chunk * 10 + static_cast<std::uint32_t>(digits[i + k] - '0');
                scale *= 10;
            }
            // The last chunk may be short, so scale follows its digit count: "1234567890" gives
            // 123456789, then that times 10 plus 0.
            x.MultiplyAdd(scale, chunk);
            i += n;
        }
        return x;
    }

    void MultiplyAdd(std::uint32_t factor, std::uint32_t addend)
    {
        // On an empty number the addend alone becomes the first limb, and an addend of 0 leaves it
        // empty. The factor must not be zero, as nothing here trims zero limbs.
        std::uint64_t carry = addend;
        for (std::uint32_t& limb : limbs_) {
            const std::uint64_t p = std::uint64_t{limb} * factor + carry;
            limb = static_cast<std::uint32_t>(p);
            carry = p >> 32;
        }
        if (carry != 0)
            limbs_.push_back(static_cast<std::uint32_t>(carry));
    }

    void MultiplyByPowerOfFive(std::int32_t k)
    {
        constexpr std::uint32_t fiveTo13 = 1220703125; // the largest below 2^32
        for (; k >= 13; k -= 13)
            MultiplyAdd(fiveTo13, 0);
        if (k > 0)
            MultiplyAdd(static_cast<std::uint32_t>(PowerOfFive(k)), 0);
    }

    std::int64_t BitLength() const
    {
        if (limbs_.empty())
            return 0;
        return static_cast<std::int64_t>(limbs_.size()) * 32 - std::countl_zero(limbs_.back());
    }

    bool IsZero() const { return limbs_.empty(); }

    void ShiftLeft(std::int64_t bits)
    {
        // Zero must return early, or the inserted limbs would stand as zero limbs on top.
        if (limbs_.empty() || bits == 0)
            return;
        const auto whole = static_cast<std::size_t>(bits / 32);
        const auto part = static_cast<int>(bits % 32);
        limbs_.insert(limbs_.begin(), whole, 0);
        // With part at 0 the carry's shift by 32 would be undefined.
        if (part != 0) {
            std::uint32_t carry = 0;
            for (std::size_t i = whole; i < limbs_.size(); ++i) {
                const std::uint32_t limb = limbs_[i];
                limbs_[i] = (limb << part) | carry;
                carry = limb >> (32 - part);
            }
            if (carry != 0)
                limbs_.push_back(carry);
        }
    }

    void ShiftRightOne()
    {
        std::uint32_t carry = 0;
        // Runs from the top down, so each limb's lowest bit can enter the next one at bit 31.
        for (std::size_t i = limbs_.size(); i-- > 0;) {
            const std::uint32_t limb = limbs_[i];
            limbs_[i] = (limb >> 1) | (carry << 31);
            carry = limb & 1;
        }
        Trim();
    }

    friend bool operator<(const Big& a, const Big& b)
    {
        // The limb count decides only because no zero limb stands on top.
        if (a.limbs_.size() != b.limbs_.size())
            return a.limbs_.size() < b.limbs_.size();
        return std::lexicographical_compare(a.limbs_.rbegin(), a.limbs_.rend(), b.limbs_.rbegin(),
                                            b.limbs_.rend());
    }

    // *this -= b, for b <= *this.
    void Subtract(const Big& b)
    {
        std::uint32_t borrow = 0;
        for (std::size_t i = 0; i < limbs_.size(); ++i) {
            // Held in 64 bits, so a limb of 2^32 - 1 plus a borrow does not wrap to 0.
            const std::uint64_t sub = std::uint64_t{i < b.limbs_.size() ? b.limbs_[i] : 0} + borrow;
            borrow = limbs_[i] < sub ? 1 : 0;
            limbs_[i] = static_cast<std::uint32_t>(limbs_[i] - sub);
        }
        Trim();
    }

    // The top 128 bits, the highest one set, with every bit below folded
    // into the lowest.
    U128 TopBits() const
    {
        const std::int64_t length = BitLength();
        U128 top;
        std::int64_t bit = length - 1;
        for (int k = 0; k < 128 && bit >= 0; ++k, --bit) {
            if (Bit(bit))
                (k < 64 ? top.high : top.low) |= std::uint64_t{1} << (63 - (k % 64));
        }
        // bit is the highest one left below; whole limbs first, then the rest.
        bool lost = false;
        // Of 200 bits, 72 are left: limbs 0 and 1 are tested whole, then bits 64 to 71.
        const auto whole = static_cast<std::size_t>((bit + 1) / 32);
        for (std::size_t i = 0; i < whole && !lost; ++i)
            lost = limbs_[i] != 0;
        for (std::int64_t i = static_cast<std::int64_t>(whole) * 32; i <= bit && !lost; ++i)
            lost = Bit(i);
        if (lost)
            top.low |= 1;
        return top;
    }

  private:
    bool Bit(std::int64_t i) const
    {
        return ((limbs_[static_cast<std::size_t>(i / 32)] >> (i % 32)) & 1) != 0;
    }

    void Trim()
    {
        while (!limbs_.empty() && limbs_.back() == 0)
            limbs_.pop_back();
    }

    std::vector<std::uint32_t> limbs_;
};

WideBinary FromU128(U128 x, std::int32_t exponentOfBitZero)
{
    // x must not be zero. For x = 3 with bit zero worth 2^0, shift is 126 and the exponent 1,
    // meaning 1.5 * 2^1.
    const int shift = wide::CountLeadingZeros(x);
    const U128 normalised = wide::ShiftLeft(x, shift);
    return WideBinary{false, exponentOfBitZero + 127 - shift, normalised.high, normalised.low};
}

// digits * 5^k * 2^k for 0 <= k <= 27 and fewer than 20 digits.
WideBinary ScaleUp(std::uint64_t d, std::int32_t k)
{
    // 19 digits stay below 2^64, so the 128-bit product is exact.
    return FromU128(wide::Multiply(d, PowerOfFive(k)), k);
}

// d / (5^k * 2^k) for 0 < k <= 27: two 64-bit quotient digits and a sticky
// remainder.
WideBinary ScaleDown(std::uint64_t d, std::int32_t k)
{
    const int dShift = std::countl_zero(d);
    const std::uint64_t dn = d << dShift;
    const std::uint64_t m = PowerOfFive(k);
    const int mShift = std::countl_zero(m);
    const std::uint64_t mn = m << mShift;
    std::int32_t exponent = mShift - dShift - k;
    std::uint64_t remainder = 0;
    std::uint64_t high = 0;
    // The quotient fits 64 bits only if the dividend's upper half is below mn, hence the halved dn
    // here; both branches leave the top bit of high set. For 1 / 10, dn = 2^63 is below mn = 5 *
    // 2^61 and the exponent goes from -3 to -4: 0.1 = 1.6 * 2^-4.
    if (dn >= mn) {
        high = wide::Divide(U128{dn >> 1, dn << 63}, mn, remainder);
    } else {
        high = wide::Divide(U128{dn, 0}, mn, remainder);
        --exponent;
    }
    std::uint64_t rest = 0;
    std::uint64_t low = wide::Divide(U128{remainder, 0}, mn, rest);
    if (rest != 0)
        low |= 1;
    return WideBinary{false, exponent, high, low};
}

// Any digits and exponent: the quotient (digits * 2^s) / 5^n taken to 66 or
// 67 bits by restoring division, its remainder sticky.
WideBinary ScaleDownExactly(Big n, std::int32_t k)
{
    Big m = Big::FromDigits("1");
    m.MultiplyByPowerOfFive(k);
    // At least 66 quotient bits are needed: 64 for an Extended's significand, one for the half and
    // one that can be sticky. For 1 / 10^28, 5^28 has 66 bits and s = 66 + 66 - 1 = 131.
    const std::int64_t s = 66 + m.BitLength() - n.BitLength();
    if (s >= 0)
        n.ShiftLeft(s);
    else
        m.ShiftLeft(-s);
    // Now 2^65 <= n / m < 2^67.
    m.ShiftLeft(66);
    U128 quotient;
    // At each step m is the divisor times 2^bit and n is below twice m, so one subtraction at most
    // settles the bit.
    for (int bit = 66; bit >= 0; --bit) {
        if (!(n < m)) {
            n.Subtract(m);
            (bit >= 64 ? quotient.high : quotient.low) |= std::uint64_t{1} << (bit % 64);
        }
        m.ShiftRightOne();
    }
    if (!n.IsZero())
        quotient.low |= 1; // below every quotient bit, so only sticky
    // value = quotient * 2^(-s) / 10^k
    return FromU128(quotient, static_cast<std::int32_t>(-s - k));
}

} // namespace

WideBinary ExactDecimal(std::string_view digits, std::int32_t exponent10)
{
    if (digits.size() < 20 && exponent10 >= -kMaxFastPower && exponent10 <= kMaxFastPower) {
        std::uint64_t d = 0;
        for (const char c : digits)
            d = d * 10 + static_cast<std::uint64_t>(c - '0');
        return exponent10 >= 0 ? ScaleUp(d, exponent10) : ScaleDown(d, -exponent10);
    }
    Big n = Big::FromDigits(digits);
    if (exponent10 < 0)
        return ScaleDownExactly(std::move(n), -exponent10);
    n.MultiplyByPowerOfFive(exponent10);
    // The length must be that of the whole product, as TopBits keeps only 128 bits of it. For
    // 10^28 it is 66, giving the exponent 65 + 28 = 93.
    const std::int64_t length = n.BitLength();
    const U128 top = n.TopBits();
    return WideBinary{false, static_cast<std::int32_t>(length - 1 + exponent10), top.high, top.low};
}
