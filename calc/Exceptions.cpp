#include "Exceptions.h"

Exception::Exception(std::u16string message)
    : message_(std::move(message)), address_(__builtin_return_address(0))
{
}

namespace {
// Constructed during static initialisation, before any window exists.
const EOutOfMemory outOfMemory{std::u16string(messages::outOfMemory)};
} // namespace

const EOutOfMemory& OutOfMemoryError()
{
    return outOfMemory;
}
