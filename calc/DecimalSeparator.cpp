#include "DecimalSeparator.h"

// Starts as a full stop, which stands until another separator is assigned.
char16_t DecimalSeparator = u'.';
