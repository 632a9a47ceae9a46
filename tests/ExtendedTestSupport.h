#pragma once

// Between Extended and the compiler's long double, for tests only: exact both
// ways where long double is the x87 format; where it is binary128, which
// holds every Extended, exact to long double and rounded once from it.

#include "Extended.h"
#include "Formeln.h"

#include <cfenv>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>

// WebAssembly has no floating-point flags and no rounding modes: its
// <cfenv> declares none of the conditions, so the tests of them skip there.
#ifdef FE_INVALID
#define KOERPER_FP_FLAGS 1
#endif

namespace testsupport {

inline constexpr const char* kNoFlags = "WebAssembly has no floating-point flags or rounding modes";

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

// binary128: the same bias and exponent width, a 112-bit fraction; the
// two 64-bit halves in little-endian order.
inline long double ToLongDouble(Extended x)
{
    const std::uint64_t fraction = x.Significand() & ~(std::uint64_t{1} << 63); // 63 bits
    const std::uint64_t halves[2] = {fraction << 49, (std::uint64_t{x.Negative() ? 1U : 0U} << 63) |
                                                         (std::uint64_t{x.BiasedExponent()} << 48) |
                                                         (fraction >> 15)};
    long double v = 0;
    std::memcpy(&v, halves, sizeof v);
    return v;
}

// A literal in a test table stands for the Extended nearest to it; the
// compiler has rounded it to 113 bits first, which could only mislead on a
// tie between two Extended values, so such a literal is refused.
inline Extended FromLongDouble(long double v)
{
    std::uint64_t halves[2] = {};
    std::memcpy(halves, &v, sizeof v);
    const bool negative = (halves[1] >> 63) != 0;
    auto exponent = static_cast<std::uint16_t>((halves[1] >> 48) & 0x7FFF);
    constexpr std::uint64_t integerBit = std::uint64_t{1} << 63;
    // The top 64 of the 113 significand bits, and the 49 below.
    std::uint64_t kept = ((halves[1] & ((std::uint64_t{1} << 48) - 1)) << 15) | (halves[0] >> 49);
    const std::uint64_t dropped = halves[0] & ((std::uint64_t{1} << 49) - 1);
    if (exponent == 0x7FFF)
        return Extended::FromBits(negative, exponent, integerBit | kept);
    if (exponent != 0)
        kept |= integerBit;
    constexpr std::uint64_t half = std::uint64_t{1} << 48;
    if (dropped == half) {
        std::fprintf(stderr, "a long double literal lies on a tie between two Extended values\n");
        std::abort();
    }
    if (dropped > half || (dropped == half && (kept & 1) != 0)) {
        ++kept;
        if (kept == 0) {
            kept = integerBit;
            ++exponent;
        } else if (exponent == 0 && kept == integerBit) {
            exponent = 1;
        }
    }
    return Extended::FromBits(negative, exponent, kept);
}

#else
#error "the tests need long double in the x87 format or in binary128"
#endif

enum class Solid { Zylinder, Kegel, Wuerfel };

// Runs the core's formula of a solid on the stored inputs.
inline void Berechne(Solid solid)
{
    switch (solid) {
    case Solid::Zylinder:
        BerechneZylinder();
        break;
    case Solid::Kegel:
        BerechneKegel();
        break;
    case Solid::Wuerfel:
        BerechneWuerfel();
        break;
    }
}

#if defined(__x86_64__) || defined(__i386__)
// The formulas with the core's brackets on the x87 unit, in the mode that is
// loaded, each result rounded to double by the unit: the bits the core must
// store.
inline void X87Formulas(Solid solid, long double d, long double h, long double a, double& surface,
                        double& volume)
{
    const long double pi = 0xC.90FDAA22168C235p-2L;
    const long double two = 2.0F;
    const long double three = 3.0F;
    const long double four = 4.0F;
    const long double six = 6.0F;
    volatile double o = 0;
    volatile double v = 0;
    switch (solid) {
    case Solid::Zylinder:
        o = static_cast<double>(((pi * d) * h) + (((pi * d) * d) / two));
        v = static_cast<double>((((pi * d) * d) / four) * h);
        break;
    case Solid::Kegel: {
        const long double s = std::sqrt(((d * d) / four) + (h * h));
        o = static_cast<double>(((s * (pi * d)) / two) + (((pi * d) * d) / four));
        v = static_cast<double>(((((pi * d) * d) / four) * h) / three);
        break;
    }
    case Solid::Wuerfel:
        o = static_cast<double>((six * a) * a);
        v = static_cast<double>((a * a) * a);
        break;
    }
    surface = o;
    volume = v;
}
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
