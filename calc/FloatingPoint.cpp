#include "FloatingPoint.h"

#include "Exceptions.h"
#include "Extended.h"

#include <cfenv>
#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#define KOERPER_X86 1
#endif

namespace fpmode {

void Install() noexcept
{
#ifdef KOERPER_X86
    std::uint16_t word = kLoadedControlWord;
    asm volatile("fninit\n\tfldcw %0" : : "m"(word));
    // SSE: every condition masked, no flush-to-zero or denormals-are-zero,
    // rounding to nearest, flags clear.
    _mm_setcsr(0x1F80);
#else
    std::fesetenv(FE_DFL_ENV);
#endif
    Extended::ClearFaults();
}

std::uint16_t CurrentControlWord() noexcept
{
#ifdef KOERPER_X86
    std::uint16_t word = 0;
    asm volatile("fnstcw %0" : "=m"(word));
    // Bit 6 is reserved and reads as one whatever was loaded.
    return static_cast<std::uint16_t>(word & ~0x0040U);
#else
    return kLoadedControlWord;
#endif
}

void ClearFlags() noexcept
{
    Extended::ClearFaults();
}

void RaiseFaults()
{
    const unsigned raised = Extended::Faults();
    if (raised == 0)
        return;
    Install();
    if (raised & Extended::kInvalid)
        throw EInvalidOp(std::u16string(messages::invalidOp));
    if (raised & Extended::kZeroDivide)
        throw EZeroDivide(std::u16string(messages::zeroDivide));
    throw EOverflow(std::u16string(messages::overflow));
}

} // namespace fpmode
