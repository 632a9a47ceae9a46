#pragma once

#include <cstdint>

// The floating-point mode of the whole run: 64-bit significand, rounding to
// nearest; invalid operation, division by zero and overflow are reported as
// errors, underflow, denormal operands and inexact results pass silently.
namespace fpmode {

// The mode as a control word of the x87 unit.
inline constexpr std::uint16_t kControlWord = 0x1332;

// The conditions are detected through the unit's status flags rather than
// hardware traps, so the word actually loaded keeps every condition masked.
inline constexpr std::uint16_t kLoadedControlWord = kControlWord | 0x003F;

// Re-initialises the x87 and SSE units (empty register stack, clear flags)
// and loads the mode.
void Install() noexcept;

// The control word the x87 unit holds now.
std::uint16_t CurrentControlWord() noexcept;

// Forgets conditions raised by code that is not ours (the toolkit's own
// arithmetic), so the next check only sees what happened since.
void ClearFlags() noexcept;

// Raises EInvalidOp, EZeroDivide or EOverflow when one of the reported
// conditions happened since the flags were last cleared. Before raising it
// re-installs the mode, so the next calculation starts clean.
void RaiseFaults();

} // namespace fpmode
