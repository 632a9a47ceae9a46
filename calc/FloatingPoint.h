#pragma once

#include <cstdint>

// The floating-point mode of the whole run: 64-bit significand, rounding to
// nearest; invalid operation, division by zero and overflow are reported as
// errors, underflow, denormal operands and inexact results pass silently.
//
// The program's own arithmetic (Extended) always works that way, on every
// CPU, and notes the reported conditions in its own flags. On x86 the mode is
// also loaded into the x87 and SSE units, so that the hardware, against which
// the arithmetic is checked, and any code that is not ours run in it too.
// Elsewhere the control word has no hardware to go into: precision control is
// an x87 notion, and the exception masks only ever served to keep the
// conditions as flags. There Install resets the CPU's own environment to
// rounding to nearest with no traps, and the control word reads back as the
// word the arithmetic implements.
namespace fpmode {

// The mode as a control word of the x87 unit.
inline constexpr std::uint16_t kControlWord = 0x1332;

// The conditions are detected through flags rather than hardware traps, so
// the word actually loaded keeps every condition masked.
inline constexpr std::uint16_t kLoadedControlWord = kControlWord | 0x003F;

// Re-initialises the floating-point units (on x86: empty x87 register stack,
// clear flags), loads the mode and clears the arithmetic's flags.
void Install() noexcept;

// The control word in force: on x86 the one the x87 unit holds now.
std::uint16_t CurrentControlWord() noexcept;

// Forgets conditions noted before, so the next check only sees what the
// arithmetic did since.
void ClearFlags() noexcept;

// Raises EInvalidOp, EZeroDivide or EOverflow when one of the reported
// conditions happened since the flags were last cleared. Before raising it
// re-installs the mode, so the next calculation starts clean.
void RaiseFaults();

} // namespace fpmode
