#pragma once

#include <stdexcept>
#include <string>

namespace rurovaz {

// Base of every failure the programs throw. Carries a UTF-8 message text that
// the catching code logs and, for network threads, inspects to pick an event code.
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}

    std::string message() const { return what(); }
};

// A socket, pipe or file operation failed; carries the system error number.
class SystemError : public Exception {
public:
    SystemError(const std::string& message, int errorNumber) : Exception(message), errorNumber_(errorNumber) {}

    int errorNumber() const { return errorNumber_; }

private:
    int errorNumber_;
};

// Bytes from a peer or a file did not follow the expected layout.
class ProtocolError : public Exception {
public:
    using Exception::Exception;
};

}  // namespace rurovaz
