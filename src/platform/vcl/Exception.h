#pragma once
// The exceptions that carry a user-visible message: the component library raises them and the
// default error display shows what() of any that escapes a handler.

#include "Types.h"

#include <exception>

namespace vcl {

/// Base of the library's exceptions; the message is the text the user sees.
class Exception : public std::exception {
public:
    explicit Exception(AnsiString message) : m_message(std::move(message)) {}

    /// The message as bytes.
    const AnsiString& Message() const { return m_message; }
    const char* what() const noexcept override { return m_message.c_str(); }

private:
    AnsiString m_message;
};

/// A media device refused a command or none is open.
class EMCIDeviceError : public Exception {
public:
    using Exception::Exception;
};

/// A value does not fit the type it is stored in.
class ERangeError : public Exception {
public:
    ERangeError() : Exception("Range check error") {}
};

/// An integer addition or subtraction overflowed.
class EIntOverflow : public Exception {
public:
    EIntOverflow() : Exception("Integer overflow") {}
};

} // namespace vcl
