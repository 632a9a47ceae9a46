#pragma once

#include "DecimalSeparator.h"
#include "Extended.h"

#include <string>
#include <string_view>

// Reads a field's whole text as a number. Raises EConvertError naming the
// whole text when it is not one.
Extended TextZuZahl(std::u16string_view text, char16_t separator);
inline Extended TextZuZahl(std::u16string_view text)
{
    return TextZuZahl(text, DecimalSeparator);
}

// The display text of a stored result: fixed point with one decimal, the
// exponent form from 1E10 on.
std::u16string ZahlZuText(double value, char16_t separator);
inline std::u16string ZahlZuText(double value)
{
    return ZahlZuText(value, DecimalSeparator);
}
