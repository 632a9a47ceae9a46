#pragma once

// The decimal separator in force: the platform layer sets it from the
// user's locale at start-up and again when the locale changes; both number
// conversions read it.
extern char16_t DecimalSeparator;
