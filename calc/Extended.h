#pragma once

#include <limits>

// All arithmetic runs in the x87 80-bit extended format.
using Extended = long double;

static_assert(std::numeric_limits<Extended>::digits == 64,
              "Extended must carry a 64-bit significand (x87 extended format)");
static_assert(std::numeric_limits<Extended>::max_exponent == 16384,
              "Extended must have the 15-bit exponent of the x87 extended format");
