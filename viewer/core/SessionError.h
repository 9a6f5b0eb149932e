#pragma once

#include <string>

#include "common/core/Exception.h"

namespace rurovaz::viewer {

// What ended a standard session, as the operator is told it; the log keeps the error's own text.
enum class SessionFailure {
    Lost,                  // the connection broke or the server sent what cannot be read
    NotVncServer,          // the greeting is no RFB version
    Refused,               // the server refused the connection
    AuthenticationFailed,  // the password was wrong
    NoPassword,            // the server wants a password and none was given
    NoCommonSecurity,      // the server offers no security type the viewer speaks
    TlsFailed,             // the TLS hand-shake failed
    CertificateRefused,    // the server's certificate chains to nothing trusted or names another host
};

// Ends the session; the message is the session-ending text that is logged as the socket error.
class SessionError : public Exception {
public:
    explicit SessionError(const std::string& message, SessionFailure failure = SessionFailure::Lost,
                          std::string serverReason = {})
        : Exception(message), failure_(failure), serverReason_(std::move(serverReason)) {}

    SessionFailure failure() const { return failure_; }
    // The server's own words, when it gave a reason.
    const std::string& serverReason() const { return serverReason_; }

private:
    SessionFailure failure_;
    std::string serverReason_;
};

// What the window is given when a standard session ends (message kSessionFailed).
struct SessionFailureRecord {
    SessionFailure failure = SessionFailure::Lost;
    std::string detail;        // the logged text
    std::string serverReason;  // the server's own words, or empty
};

}  // namespace rurovaz::viewer
