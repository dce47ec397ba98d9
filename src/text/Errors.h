#pragma once
// Error classes raised by the core. Errors are raised, never returned; the batch driver catches
// every error of one document, marks that document failed and goes on with the next.

#include <stdexcept>
#include <string>

namespace quillet {

// Base of every error the core raises on purpose. message() keeps the whole text, NUL bytes
// included (a quoted value or pattern may hold one); what() stops at the first NUL.
class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message) : std::runtime_error(message), m_message(message) {}
    explicit Error(const char* message) : Error(std::string(message)) {}
    const std::string& message() const noexcept { return m_message; }

private:
    std::string m_message;
};

// The whole message of any exception: message() for the core's own errors, what() otherwise.
inline std::string ErrorMessage(const std::exception& e) {
    if (const auto* own = dynamic_cast<const Error*>(&e))
        return own->message();
    return e.what();
}

// A text that must be a number is not one ("'12px' is not a valid integer value").
class EConvertError : public Error {
public:
    using Error::Error;
};

// A file could not be created, written, flushed or closed. The message names the path and the
// operating system's reason; code() is the errno value.
class EInOutError : public Error {
public:
    EInOutError(const std::string& message, int code) : Error(message), m_code(code) {}
    int code() const noexcept { return m_code; }

private:
    int m_code;
};

// A package part or document cannot be turned into a page (missing main part, unreadable part, ...).
class EConversionError : public Error {
public:
    using Error::Error;
};

} // namespace quillet
