#pragma once

#include <string>
#include <string_view>

// The program's error classes. Messages are kept as UTF-16 so a rejected
// field text travels into the message box exactly as the user typed it.
class Exception {
  public:
    // Out of line so it can note where in the program the error was raised.
    explicit Exception(std::u16string message);
    virtual ~Exception() = default;
    Exception(const Exception&) = default;
    Exception& operator=(const Exception&) = default;

    const std::u16string& Message() const noexcept { return message_; }
    virtual const char* ClassName() const noexcept { return "Exception"; }
    // The code address that raised the error, for the start-up failure report.
    const void* Address() const noexcept { return address_; }

  private:
    std::u16string message_;
    const void* address_;
};

#define KOERPER_EXCEPTION_CLASS(Name, Base)                                                        \
    class Name : public Base {                                                                     \
      public:                                                                                      \
        using Base::Base;                                                                          \
        const char* ClassName() const noexcept override { return #Name; }                          \
    }

KOERPER_EXCEPTION_CLASS(EConvertError, Exception);
KOERPER_EXCEPTION_CLASS(EOutOfMemory, Exception);
KOERPER_EXCEPTION_CLASS(EMathError, Exception);
KOERPER_EXCEPTION_CLASS(EOverflow, EMathError);
KOERPER_EXCEPTION_CLASS(EZeroDivide, EMathError);
KOERPER_EXCEPTION_CLASS(EInvalidOp, EMathError);
KOERPER_EXCEPTION_CLASS(EUnderflow, EMathError);

#undef KOERPER_EXCEPTION_CLASS

namespace messages {
inline constexpr std::u16string_view overflow = u"Gleitkommaüberlauf";
inline constexpr std::u16string_view zeroDivide = u"Gleitkommadivision durch Null";
inline constexpr std::u16string_view invalidOp = u"Ungültige Gleitkommaoperation";
inline constexpr std::u16string_view underflow = u"Gleitkommaunterlauf";
inline constexpr std::u16string_view outOfMemory = u"Zu wenig Arbeitsspeicher";
// %s stands for the rejected text.
inline constexpr std::u16string_view invalidFloat = u"'%s' ist kein gültiger Gleitkommawert";
} // namespace messages

// The one out-of-memory object, made at start-up so raising it needs no
// allocation.
const EOutOfMemory& OutOfMemoryError();
