#pragma once
// glibc's trap switches, which the core's tests use, for MinGW. The x87
// control word and the SSE control register hold the masks in the bit order
// of the FE_ values.
#include <cfenv>
#include <cstdint>
#include <xmmintrin.h>

inline int fegetexcept()
{
    std::uint16_t word = 0;
    asm volatile("fnstcw %0" : "=m"(word));
    return ~word & FE_ALL_EXCEPT;
}

inline int KoerperSetTraps(int excepts, bool enable)
{
    const int old = fegetexcept();
    excepts &= FE_ALL_EXCEPT;
    std::uint16_t word = 0;
    asm volatile("fnstcw %0" : "=m"(word));
    word = static_cast<std::uint16_t>(enable ? word & ~excepts : word | excepts);
    asm volatile("fldcw %0" : : "m"(word));
    const unsigned int masks = static_cast<unsigned int>(excepts) << 7;
    _mm_setcsr(enable ? _mm_getcsr() & ~masks : _mm_getcsr() | masks);
    return old;
}

inline int feenableexcept(int excepts)
{
    return KoerperSetTraps(excepts, true);
}

inline int fedisableexcept(int excepts)
{
    return KoerperSetTraps(excepts, false);
}
