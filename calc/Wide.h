#pragma once

// 128-bit unsigned integers from two 64-bit halves, for the extended
// arithmetic. Portable C++ only: no compiler's own wide type.

#include <bit>
#include <cstdint>

namespace wide {

struct U128 {
    std::uint64_t high = 0;
    std::uint64_t low = 0;
};

inline bool Less(U128 a, U128 b)
{
    return a.high < b.high || (a.high == b.high && a.low < b.low);
}

inline U128 Add(U128 a, U128 b, bool& carry)
{
    U128 r{a.high + b.high, a.low + b.low};
    const bool lowCarry = r.low < a.low;
    carry = r.high < a.high || (lowCarry && r.high == UINT64_MAX);
    r.high += lowCarry ? 1 : 0;
    return r;
}

// a - b for a >= b.
inline U128 Subtract(U128 a, U128 b)
{
    return U128{a.high - b.high - (a.low < b.low ? 1 : 0), a.low - b.low};
}

inline int CountLeadingZeros(U128 x)
{
    return x.high != 0 ? std::countl_zero(x.high) : 64 + std::countl_zero(x.low);
}

// x * 2^n for n < 128.
inline U128 ShiftLeft(U128 x, int n)
{
    if (n == 0)
        return x;
    if (n >= 64)
        return U128{x.low << (n - 64), 0};
    return U128{(x.high << n) | (x.low >> (64 - n)), x.low << n};
}

// x / 2^n, with every bit shifted out folded into the lowest bit kept.
inline U128 ShiftRightJam(U128 x, std::uint32_t n)
{
    if (n == 0)
        return x;
    if (n >= 128)
        return U128{0, (x.high | x.low) != 0 ? 1U : 0U};
    if (n >= 64) {
        const std::uint32_t m = n - 64;
        const std::uint64_t lost = (m == 0 ? 0 : x.high << (64 - m)) | x.low;
        return U128{0, (x.high >> m) | (lost != 0 ? 1 : 0)};
    }
    const std::uint64_t lost = x.low << (64 - n);
    return U128{x.high >> n, (x.high << (64 - n)) | (x.low >> n) | (lost != 0 ? 1 : 0)};
}

inline U128 Multiply(std::uint64_t a, std::uint64_t b)
{
    const std::uint64_t a0 = a & 0xFFFFFFFF;
    const std::uint64_t a1 = a >> 32;
    const std::uint64_t b0 = b & 0xFFFFFFFF;
    const std::uint64_t b1 = b >> 32;
    const std::uint64_t p00 = a0 * b0;
    const std::uint64_t p01 = a0 * b1;
    const std::uint64_t p10 = a1 * b0;
    const std::uint64_t p11 = a1 * b1;
    const std::uint64_t middle = (p00 >> 32) + (p01 & 0xFFFFFFFF) + (p10 & 0xFFFFFFFF);
    return U128{p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32),
                (middle << 32) | (p00 & 0xFFFFFFFF)};
}

// n / d and its remainder, for d with its top bit set and n.high < d, so
// the quotient fits in 64 bits. Two steps of schoolbook division in base
// 2^32, each digit estimated from the divisor's top half and corrected.
inline std::uint64_t Divide(U128 n, std::uint64_t d, std::uint64_t& remainder)
{
    constexpr std::uint64_t base = std::uint64_t{1} << 32;
    const std::uint64_t d1 = d >> 32;
    const std::uint64_t d0 = d & 0xFFFFFFFF;
    const std::uint64_t n1 = n.low >> 32;
    const std::uint64_t n0 = n.low & 0xFFFFFFFF;

    std::uint64_t q1 = n.high / d1;
    std::uint64_t rest = n.high - q1 * d1;
    while (q1 >= base || q1 * d0 > ((rest << 32) | n1)) {
        --q1;
        rest += d1;
        if (rest >= base)
            break;
    }
    const std::uint64_t middle = (n.high << 32) + n1 - q1 * d; // fits: below d

    std::uint64_t q0 = middle / d1;
    rest = middle - q0 * d1;
    while (q0 >= base || q0 * d0 > ((rest << 32) | n0)) {
        --q0;
        rest += d1;
        if (rest >= base)
            break;
    }
    remainder = (middle << 32) + n0 - q0 * d;
    return (q1 << 32) | q0;
}

// Where an integer square root leaves the exact one: on it, below
// root + 1/2 or above it (never on it).
enum class Rest { None, BelowHalf, AboveHalf };

// floor(sqrt(x)), bit by bit.
inline std::uint64_t SquareRoot64(std::uint64_t x)
{
    std::uint64_t root = 0;
    for (std::uint64_t bit = std::uint64_t{1} << 62; bit != 0; bit >>= 2) {
        if (x >= root + bit) {
            x -= root + bit;
            root = (root >> 1) + bit;
        } else {
            root >>= 1;
        }
    }
    return root;
}

// floor(sqrt(n)) for n >= 2^126: the root of the top half gives 32 bits,
// one Newton step from above about 64, and at most a few steps down make it
// exact.
inline std::uint64_t SquareRoot(U128 n, Rest& rest)
{
    std::uint64_t root = UINT64_MAX;
    if (n.high == UINT64_MAX) {
        // (2^64 - 1)^2 <= n < 2^128; the remainder is 2^64 - 1 + n.low.
        rest = n.low != 0 ? Rest::AboveHalf : Rest::BelowHalf;
        return root;
    }
    const std::uint64_t top = SquareRoot64(n.high);
    // From above: sqrt(n) < (top + 1) * 2^32, and n.high < start.
    const std::uint64_t start = top == 0xFFFFFFFF ? UINT64_MAX : (top + 1) << 32;
    std::uint64_t unused = 0;
    const std::uint64_t q = Divide(n, start, unused);
    root = (start >> 1) + (q >> 1) + (start & q & 1); // never below floor(sqrt(n))
    U128 square = Multiply(root, root);
    while (Less(n, square)) {
        --root;
        square = Multiply(root, root);
    }
    const U128 remainder = Subtract(n, square);
    // n - root^2 > root exactly when n lies above (root + 1/2)^2.
    if (remainder.high == 0 && remainder.low == 0)
        rest = Rest::None;
    else if (remainder.high != 0 || remainder.low > root)
        rest = Rest::AboveHalf;
    else
        rest = Rest::BelowHalf;
    return root;
}

} // namespace wide
