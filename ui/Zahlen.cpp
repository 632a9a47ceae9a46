#include "Zahlen.h"

#include "Dezimal.h"
#include "Exceptions.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cfenv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#ifdef _WIN32
#include <xmmintrin.h>
#endif

namespace {

bool IsBlank(char16_t c)
{
    return c == u' ';
}

bool IsDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// Saves the floating-point environment and errno, masks every condition and
// rounds to nearest while alive; puts everything back on the way out, so the
// run's flag-based fault check never sees what a conversion did.
class QuietFloatingPoint {
  public:
    QuietFloatingPoint() : savedErrno_(errno)
    {
#ifdef _WIN32
        // MinGW's environment functions keep only the x87 unit's state, so
        // the SSE unit's is kept here: all masked, nearest, flags clear.
        savedCsr_ = _mm_getcsr();
        _mm_setcsr(0x1F80);
#endif
        std::feholdexcept(&saved_);
        std::fesetround(FE_TONEAREST);
    }
    ~QuietFloatingPoint()
    {
        std::fesetenv(&saved_);
#ifdef _WIN32
        _mm_setcsr(savedCsr_);
#endif
        errno = savedErrno_;
    }
    QuietFloatingPoint(const QuietFloatingPoint&) = delete;
    QuietFloatingPoint& operator=(const QuietFloatingPoint&) = delete;

  private:
    std::fenv_t saved_;
    int savedErrno_;
#ifdef _WIN32
    unsigned int savedCsr_;
#endif
};

// The largest finite Extended, (2^64 - 1) * 2^16320, has this many digits
// before the decimal point (it is about 1.18973E4932).
constexpr std::size_t kLargestExtendedDigits = 4933;

// Whether the exact value exceeds the largest finite Extended.
bool ExceedsExtended(const WideBinary& value)
{
    constexpr std::int32_t top = Extended::kMaxBiasedExponent - 1 - Extended::kBias;
    return value.exponent > top ||
           (value.exponent == top && value.high == UINT64_MAX && value.low != 0);
}

[[noreturn]] void RaiseInvalid(std::u16string_view text)
{
    // Only the template's own %s is replaced; the user's text goes in as is.
    const std::u16string_view pattern = messages::invalidFloat;
    const std::size_t at = pattern.find(u"%s");
    std::u16string message;
    message.reserve(pattern.size() + text.size());
    message.append(pattern.substr(0, at));
    message.append(text);
    message.append(pattern.substr(at + 2));
    throw EConvertError(std::move(message));
}

// The exact decimal digits of a finite, non-zero double's magnitude, the
// first one non-zero, and the power of ten of that first digit. A double is
// m * 2^e; for e < 0 that is m * 5^-e / 10^-e, so whole numbers in base 10^9
// give every digit (at most 767 significant ones) without rounding.
struct Expansion {
    std::string digits;
    int exponent;
};

Expansion ExactExpansion(double value)
{
    const auto bits = BitCast<std::uint64_t>(value);
    const auto biased = static_cast<int>((bits >> 52) & 0x7FF);
    std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
    int binaryExponent = -1074;
    if (biased != 0) {
        mantissa |= std::uint64_t{1} << 52;
        binaryExponent = biased - 1075;
    }

    // Least significant limb first; 5^1074 * 2^53 and 2^1024 both fit.
    constexpr std::uint32_t kLimbBase = 1000000000;
    std::array<std::uint32_t, 90> limbs{};
    std::size_t used = 0;
    for (; mantissa != 0; mantissa /= kLimbBase)
        limbs[used++] = static_cast<std::uint32_t>(mantissa % kLimbBase);
    const auto multiply = [&](std::uint32_t factor) {
        std::uint64_t carry = 0;
        for (std::size_t i = 0; i < used; ++i) {
            const std::uint64_t product = std::uint64_t{limbs[i]} * factor + carry;
            limbs[i] = static_cast<std::uint32_t>(product % kLimbBase);
            carry = product / kLimbBase;
        }
        for (; carry != 0; carry /= kLimbBase)
            limbs[used++] = static_cast<std::uint32_t>(carry % kLimbBase);
    };
    // The factors stay below 2^31, so a limb's product fits in 64 bits.
    int scale = 0; // the digits stand for the whole number times 10^scale
    if (binaryExponent >= 0) {
        for (int left = binaryExponent; left > 0; left -= 30)
            multiply(std::uint32_t{1} << std::min(left, 30));
    } else {
        for (int left = -binaryExponent; left > 0; left -= 13) {
            std::uint32_t power = 1;
            for (int k = std::min(left, 13); k > 0; --k)
                power *= 5;
            multiply(power);
        }
        scale = binaryExponent;
    }

    Expansion expansion{std::to_string(limbs[used - 1]), 0};
    expansion.digits.reserve(used * 9);
    for (std::size_t i = used - 1; i-- > 0;) {
        const std::string limb = std::to_string(limbs[i]);
        expansion.digits.append(9 - limb.size(), '0');
        expansion.digits.append(limb);
    }
    expansion.exponent = static_cast<int>(expansion.digits.size()) - 1 + scale;
    // The display reads up to the eleventh digit.
    if (expansion.digits.size() < 11)
        expansion.digits.resize(11, '0');
    return expansion;
}
} // namespace

Extended TextZuZahl(std::u16string_view text, char16_t separator)
{
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n && IsBlank(text[i]))
        ++i;

    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }

    const std::size_t mantissaStart = i;
    const std::size_t integerStart = i;
    while (i < n && IsDigit(text[i]))
        ++i;
    const std::size_t integerEnd = i;
    std::size_t fractionStart = i;
    std::size_t fractionEnd = i;
    if (i < n && text[i] == separator) {
        ++i;
        fractionStart = i;
        while (i < n && IsDigit(text[i]))
            ++i;
        fractionEnd = i;
    }
    if (i == mantissaStart)
        RaiseInvalid(text);

    int exponent = 0;
    if (i < n && (text[i] == u'E' || text[i] == u'e')) {
        ++i;
        bool exponentNegative = false;
        if (i < n && (text[i] == u'+' || text[i] == u'-')) {
            exponentNegative = text[i] == u'-';
            ++i;
        }
        // A digit still waiting once the value has reached 500 is left over
        // and fails the end-of-text check below.
        while (i < n && IsDigit(text[i]) && exponent < 500) {
            exponent = exponent * 10 + (text[i] - u'0');
            ++i;
        }
        if (exponentNegative)
            exponent = -exponent;
    }

    while (i < n && IsBlank(text[i]))
        ++i;
    if (i != n)
        RaiseInvalid(text);

    // All mantissa digits form one whole number; its leading zeros do not
    // count.
    const std::size_t fractionLength = fractionEnd - fractionStart;
    std::size_t firstSignificant = integerStart;
    while (firstSignificant < integerEnd && text[firstSignificant] == u'0')
        ++firstSignificant;
    std::size_t significantCount = (integerEnd - firstSignificant) + fractionLength;
    if (firstSignificant == integerEnd) {
        firstSignificant = fractionStart;
        while (firstSignificant < fractionEnd && text[firstSignificant] == u'0')
            ++firstSignificant;
        significantCount = fractionEnd - firstSignificant;
    }
    const Extended zero = negative ? -0.0 : 0.0;
    if (significantCount == 0)
        return zero;

    // Checked on the count first, so a huge pasted text costs one pass.
    if (significantCount > kLargestExtendedDigits)
        RaiseInvalid(text);

    std::string digits;
    digits.reserve(significantCount);
    for (std::size_t k = firstSignificant; k < integerEnd; ++k)
        digits.push_back(static_cast<char>(text[k]));
    for (std::size_t k = std::max(firstSignificant, fractionStart); k < fractionEnd; ++k)
        digits.push_back(static_cast<char>(text[k]));
    if (significantCount == kLargestExtendedDigits && ExceedsExtended(ExactDecimal(digits, 0)))
        RaiseInvalid(text);

    // value = 0.<digits> * 10^pointExponent
    const std::int64_t pointExponent = static_cast<std::int64_t>(digits.size()) + exponent -
                                       static_cast<std::int64_t>(fractionLength);
    if (pointExponent > static_cast<std::int64_t>(kLargestExtendedDigits))
        RaiseInvalid(text);
    // Far below the smallest subnormal Extended (about 3.6E-4951).
    if (pointExponent < -5000)
        return zero;

    WideBinary exact =
        ExactDecimal(digits, static_cast<std::int32_t>(pointExponent -
                                                       static_cast<std::int64_t>(digits.size())));
    exact.negative = negative;
    if (ExceedsExtended(exact))
        RaiseInvalid(text);
    // The double nearest to the text, so that storing the number as a double
    // rounds nothing again (a second rounding through Extended could miss the
    // nearest double). Only where no double is near, above the double range
    // or below half its smallest subnormal, the nearest Extended; storing
    // that gives the same overflow or zero.
    const double nearest = RoundToDouble(exact);
    const std::uint64_t magnitudeBits = BitCast<std::uint64_t>(nearest) << 1;
    if (magnitudeBits == 0 || magnitudeBits == std::uint64_t{0x7FF} << 53)
        return RoundToExtended(exact);
    return nearest;
}

std::u16string ZahlZuText(double value, char16_t separator)
{
    const QuietFloatingPoint quiet;
    if (std::isnan(value))
        return u"NAN";
    if (std::isinf(value))
        return value < 0 ? u"-INF" : u"INF";

    const std::u16string zeroText{u'0', separator, u'0'};
    if (value == 0)
        return zeroText;

    const Expansion expansion = ExactExpansion(value);
    const std::string& significant = expansion.digits;
    const int exponent = expansion.exponent; // of the first significant digit

    // Digits kept: down to the tenths below 10^9, ten significant digits
    // from 10^9 on (that is down to the units between 10^9 and 10^10).
    const int kept = std::min(exponent + 2, 10);
    if (kept < 0)
        return zeroText;
    std::string rounded = significant.substr(0, static_cast<std::size_t>(kept));
    // Exact digits, so a first dropped digit of 5 or more means at least
    // half a step: round up.
    if (significant[static_cast<std::size_t>(kept)] >= '5') {
        std::size_t k = rounded.size();
        while (k > 0 && rounded[k - 1] == '9') {
            rounded[k - 1] = '0';
            --k;
        }
        if (k == 0)
            rounded.insert(rounded.begin(), '1');
        else
            ++rounded[k - 1];
    }
    if (rounded.empty())
        return zeroText;

    // rounded * 10^unitExponent is the rounded magnitude.
    const int unitExponent = exponent + 1 - kept;
    const int leadExponent = unitExponent + static_cast<int>(rounded.size()) - 1;

    std::u16string out;
    if (value < 0)
        out.push_back(u'-');
    const auto appendDigits = [&out](std::string_view ascii) {
        out.append(ascii.begin(), ascii.end());
    };
    const std::string_view digits = rounded;
    if (leadExponent < 10) {
        if (unitExponent < 0) {
            appendDigits(digits.size() == 1 ? std::string_view("0")
                                            : digits.substr(0, digits.size() - 1));
            out.push_back(separator);
            appendDigits(digits.substr(digits.size() - 1));
        } else {
            appendDigits(digits);
            out.push_back(separator);
            out.push_back(u'0');
        }
    } else {
        appendDigits(digits.substr(0, 1));
        const std::size_t last = digits.find_last_not_of('0');
        if (last > 0) {
            out.push_back(separator);
            appendDigits(digits.substr(1, last));
        }
        out.push_back(u'E');
        appendDigits(std::to_string(leadExponent));
    }
    return out;
}
