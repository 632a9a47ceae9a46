#pragma once

#include "Extended.h"

#include <cstdint>
#include <string_view>

// digits * 10^exponent10, exactly enough to be rounded once to a double or
// an Extended. digits are decimal digits ('0' to '9'), the first one not
// zero. Texts of up to 19 digits scaled by at most 10^27 either way take
// 128-bit integer arithmetic; anything else an exact big-integer division.
WideBinary ExactDecimal(std::string_view digits, std::int32_t exponent10);
