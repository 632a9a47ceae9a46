#pragma once

// Between Extended and the compiler's long double, for tests only: exact both
// ways where long double is the x87 format; where it is binary128, which
// holds every Extended, exact to long double and rounded once from it.

#include "Extended.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace testsupport {

inline constexpr Extended kLargestExtended =
    Extended::FromBits(false, Extended::kMaxBiasedExponent - 1, UINT64_MAX);

#if LDBL_MANT_DIG == 64

inline long double ToLongDouble(Extended x)
{
    unsigned char bytes[sizeof(long double)] = {};
    const std::uint64_t significand = x.Significand();
    const auto signExponent =
        static_cast<std::uint16_t>((x.Negative() ? 0x8000U : 0U) | x.BiasedExponent());
    std::memcpy(bytes, &significand, 8);
    std::memcpy(bytes + 8, &signExponent, 2);
    long double v = 0;
    std::memcpy(&v, bytes, 10);
    return v;
}

inline Extended FromLongDouble(long double v)
{
    unsigned char bytes[sizeof(long double)] = {};
    std::memcpy(bytes, &v, 10);
    std::uint64_t significand = 0;
    std::uint16_t signExponent = 0;
    std::memcpy(&significand, bytes, 8);
    std::memcpy(&signExponent, bytes + 8, 2);
    return Extended::FromBits((signExponent & 0x8000U) != 0,
                              static_cast<std::uint16_t>(signExponent & 0x7FFFU), significand);
}

#elif LDBL_MANT_DIG == 113

// binary128: the same bias and exponent width, a 112-bit fraction.
inline long double ToLongDouble(Extended x)
{
    const unsigned __int128 fraction =
        static_cast<unsigned __int128>(x.Significand() & ~(std::uint64_t{1} << 63)) << 49;
    const unsigned __int128 bits =
        (static_cast<unsigned __int128>((x.Negative() ? 0x8000U : 0U) | x.BiasedExponent())
         << 112) |
        fraction;
    long double v = 0;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// A literal in a test table stands for the Extended nearest to it; the
// compiler has rounded it to 113 bits first, which could only mislead on a
// tie between two Extended values, so such a literal is refused.
inline Extended FromLongDouble(long double v)
{
    unsigned __int128 bits = 0;
    std::memcpy(&bits, &v, sizeof v);
    const bool negative = (bits >> 127) != 0;
    auto exponent = static_cast<std::uint16_t>((bits >> 112) & 0x7FFF);
    const unsigned __int128 fraction = bits & ((static_cast<unsigned __int128>(1) << 112) - 1);
    if (exponent == 0x7FFF)
        return Extended::FromBits(negative, exponent,
                                  (std::uint64_t{1} << 63) |
                                      static_cast<std::uint64_t>(fraction >> 49));
    const unsigned __int128 significand =
        exponent == 0 ? fraction : fraction | static_cast<unsigned __int128>(1) << 112;
    auto kept = static_cast<std::uint64_t>(significand >> 49);
    const auto dropped = static_cast<std::uint64_t>(significand) & ((std::uint64_t{1} << 49) - 1);
    constexpr std::uint64_t half = std::uint64_t{1} << 48;
    if (dropped == half)
        ADD_FAILURE() << "a long double literal lies on a tie between two Extended values";
    if (dropped > half || (dropped == half && (kept & 1) != 0)) {
        ++kept;
        if (kept == 0) {
            kept = std::uint64_t{1} << 63;
            ++exponent;
        } else if (exponent == 0 && kept == std::uint64_t{1} << 63) {
            exponent = 1;
        }
    }
    return Extended::FromBits(negative, exponent, kept);
}

#else
#error "the tests need long double in the x87 format or in binary128"
#endif

// An expected number in a table: an Extended, or a long double literal that
// stands for the Extended nearest to it.
struct Number {
    Number(Extended x) : value(x) {}
    Number(long double x) : value(FromLongDouble(x)) {}
    Extended value;
};

inline bool SameBits(Extended a, Extended b)
{
    return a.Negative() == b.Negative() && a.BiasedExponent() == b.BiasedExponent() &&
           a.Significand() == b.Significand();
}

inline std::string Describe(Extended x)
{
    char text[128];
    const long double v = ToLongDouble(x);
    std::snprintf(text, sizeof text, "%c%04X:%016llX (%La, %.21Lg)", x.Negative() ? '-' : '+',
                  static_cast<unsigned>(x.BiasedExponent()),
                  static_cast<unsigned long long>(x.Significand()), v, v);
    return text;
}

} // namespace testsupport

inline void PrintTo(Extended x, std::ostream* os)
{
    *os << testsupport::Describe(x);
}
