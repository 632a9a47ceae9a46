#include "FloatingPoint.h"

#include "Exceptions.h"

#include <cfenv>
#include <xmmintrin.h>

namespace fpmode {

void Install() noexcept
{
    std::uint16_t word = kLoadedControlWord;
    asm volatile("fninit\n\tfldcw %0" : : "m"(word));
    // SSE: every condition masked, no flush-to-zero or denormals-are-zero,
    // rounding to nearest, flags clear.
    _mm_setcsr(0x1F80);
}

std::uint16_t CurrentControlWord() noexcept
{
    std::uint16_t word = 0;
    asm volatile("fnstcw %0" : "=m"(word));
    // Bit 6 is reserved and reads as one whatever was loaded.
    return static_cast<std::uint16_t>(word & ~0x0040U);
}

void ClearFlags() noexcept
{
    std::feclearexcept(FE_ALL_EXCEPT);
}

void RaiseFaults()
{
    const int raised = std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
    if (raised == 0)
        return;
    Install();
    if (raised & FE_INVALID)
        throw EInvalidOp(std::u16string(messages::invalidOp));
    if (raised & FE_DIVBYZERO)
        throw EZeroDivide(std::u16string(messages::zeroDivide));
    throw EOverflow(std::u16string(messages::overflow));
}

} // namespace fpmode
