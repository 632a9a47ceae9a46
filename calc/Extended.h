#pragma once

#include <bit>
#include <concepts>
#include <cstdint>

// std::bit_cast, which not every standard library has (libc++ 13 lacks it):
// the compiler's builtin that it is made of.
template <class To, class From> constexpr To BitCast(const From& from) noexcept
{
    return __builtin_bit_cast(To, from);
}

// A number in the 80-bit extended format: a sign, a 15-bit biased exponent
// and a 64-bit significand with an explicit integer bit. The arithmetic is
// done in plain integers, so every CPU gives the same bits; on x86 it is
// checked against the x87 unit.
//
// Every operation rounds the exact result to nearest, ties to even, with
// gradual underflow. Invalid operations, division by zero and overflow are
// noted in flags (Faults) rather than trapped, like the x87 unit with every
// condition masked.
class Extended {
  public:
    static constexpr int kBias = 16383;
    static constexpr std::uint16_t kMaxBiasedExponent = 0x7FFF; // infinities and NaNs

    // Fault flags, at the bit positions of the x87 status word.
    static constexpr unsigned kInvalid = 0x01;
    static constexpr unsigned kZeroDivide = 0x04;
    static constexpr unsigned kOverflow = 0x08;

    constexpr Extended() noexcept = default; // +0

    // Every double and every float is an Extended, so widening is exact.
    constexpr Extended(double value) noexcept;
    static constexpr Extended FromFloat(float value) noexcept;
    // A long double would silently go through double here; convert it on
    // purpose instead.
    template <typename T>
    requires std::same_as<T, long double> Extended(T)
    = delete;

    static constexpr Extended FromBits(bool negative, std::uint16_t biasedExponent,
                                       std::uint64_t significand) noexcept
    {
        Extended x;
        x.significand_ = significand;
        x.signExponent_ =
            static_cast<std::uint16_t>((negative ? 0x8000U : 0U) | (biasedExponent & 0x7FFFU));
        return x;
    }

    constexpr bool Negative() const noexcept { return (signExponent_ & 0x8000U) != 0; }
    constexpr std::uint16_t BiasedExponent() const noexcept
    {
        return static_cast<std::uint16_t>(signExponent_ & 0x7FFFU);
    }
    constexpr std::uint64_t Significand() const noexcept { return significand_; }
    constexpr bool IsFinite() const noexcept { return BiasedExponent() != kMaxBiasedExponent; }

    constexpr Extended operator-() const noexcept
    {
        return FromBits(!Negative(), BiasedExponent(), significand_);
    }

    friend Extended operator+(Extended a, Extended b) noexcept;
    friend Extended operator-(Extended a, Extended b) noexcept;
    friend Extended operator*(Extended a, Extended b) noexcept;
    friend Extended operator/(Extended a, Extended b) noexcept;
    friend Extended Sqrt(Extended a) noexcept;

    // The flags raised since they were last cleared.
    static unsigned Faults() noexcept;
    static void ClearFaults() noexcept;

  private:
    std::uint64_t significand_ = 0;
    std::uint16_t signExponent_ = 0;
};

// The nearest double, ties to even; subnormal or zero below the double
// range, and an infinity with the overflow flag from 2^1024 - 2^970 on.
double ToDouble(Extended value) noexcept;

// An exact result with more bits than either format keeps:
// (high + low / 2^64) * 2^(exponent - 63), high with its top bit set, or
// zero when high is 0. The lowest bit of low also stands for anything
// non-zero below it, which is all that rounding once needs.
struct WideBinary {
    bool negative = false;
    std::int32_t exponent = 0;
    std::uint64_t high = 0;
    std::uint64_t low = 0;
};

// Round once to nearest, ties to even, with gradual underflow; beyond the
// range an infinity. Neither raises a flag.
Extended RoundToExtended(const WideBinary& value) noexcept;
double RoundToDouble(const WideBinary& value) noexcept;

constexpr Extended::Extended(double value) noexcept
{
    const auto bits = BitCast<std::uint64_t>(value);
    const bool negative = (bits >> 63) != 0;
    const auto exponent = static_cast<int>((bits >> 52) & 0x7FF);
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    constexpr std::uint64_t integerBit = std::uint64_t{1} << 63;
    if (exponent == 0x7FF) {
        // Infinity keeps only the integer bit; a NaN comes out quiet.
        *this =
            FromBits(negative, kMaxBiasedExponent,
                     integerBit | (fraction == 0 ? 0 : (std::uint64_t{1} << 62) | fraction << 11));
    } else if (exponent == 0) {
        if (fraction == 0) {
            *this = FromBits(negative, 0, 0);
        } else {
            // A subnormal double is a normal Extended.
            const int shift = std::countl_zero(fraction);
            *this = FromBits(negative, static_cast<std::uint16_t>(kBias - 1074 + 63 - shift),
                             fraction << shift);
        }
    } else {
        *this = FromBits(negative, static_cast<std::uint16_t>(exponent - 1023 + kBias),
                         integerBit | fraction << 11);
    }
}

constexpr Extended Extended::FromFloat(float value) noexcept
{
    const auto bits = BitCast<std::uint32_t>(value);
    const bool negative = (bits >> 31) != 0;
    const auto exponent = static_cast<int>((bits >> 23) & 0xFF);
    const std::uint64_t fraction = bits & ((1U << 23) - 1);
    constexpr std::uint64_t integerBit = std::uint64_t{1} << 63;
    if (exponent == 0xFF)
        return FromBits(negative, kMaxBiasedExponent,
                        integerBit |
                            (fraction == 0 ? 0 : (std::uint64_t{1} << 62) | fraction << 40));
    if (exponent == 0) {
        if (fraction == 0)
            return FromBits(negative, 0, 0);
        const int shift = std::countl_zero(fraction);
        return FromBits(negative, static_cast<std::uint16_t>(kBias - 149 + 63 - shift),
                        fraction << shift);
    }
    return FromBits(negative, static_cast<std::uint16_t>(exponent - 127 + kBias),
                    integerBit | fraction << 40);
}
