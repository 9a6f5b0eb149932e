#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "viewer/core/ByteStream.h"
#include "viewer/core/SessionError.h"
#include "viewer/core/StreamReader.h"
#include "viewer/core/TlsStream.h"

namespace rurovaz::viewer {

// Where a standard session's password comes from: a prompt or a file. Asked on
// the session thread, only when the server wants one.
class PasswordSource {
public:
    virtual ~PasswordSource() = default;
    // Nothing when the operator cancelled.
    virtual std::optional<std::string> password() = 0;
};

// A password given up front (a password file, a test's).
class FixedPassword final : public PasswordSource {
public:
    explicit FixedPassword(std::string password) : password_(std::move(password)) {}
    std::optional<std::string> password() override { return password_; }

private:
    std::string password_;
};

// What a standard server says in its ServerInit.
struct ServerInit {
    int width = 0;
    int height = 0;
    std::array<uint8_t, 16> pixelFormat{};
    std::string desktopName;  // UTF-8
};

namespace security {
constexpr uint8_t kInvalid = 0;
constexpr uint8_t kNone = 1;
constexpr uint8_t kVncAuthentication = 2;
constexpr uint8_t kVeNCrypt = 19;
}  // namespace security

// VeNCrypt's sub-types that this viewer speaks: TLS without and with a certificate, then None or VNC
// Authentication inside it.
namespace vencrypt {
constexpr uint32_t kTlsNone = 257;
constexpr uint32_t kTlsVnc = 258;
constexpr uint32_t kX509None = 260;
constexpr uint32_t kX509Vnc = 261;
}  // namespace vencrypt

// Puts TLS over the connection; everything the hand-shake and the session read and send afterwards goes through it.
using StartTls = std::function<void(const TlsPeer& peer)>;

// The opening of a session with any standard server: the version exchange
// (3.3, 3.7 or 3.8, the highest both sides speak), the security type (None,
// VNC Authentication, or VeNCrypt's TLS with either inside), the security
// result, ClientInit and ServerInit. A refusal ends it with a SessionError
// carrying the server's reason.
class StandardHandshake {
public:
    // The longest reason or desktop name kept; longer ones are read through and cut.
    static constexpr uint32_t kMaxText = 4096;

    // Without `startTls` VeNCrypt is not offered. `peer` gives the X509 check's authorities and host name.
    StandardHandshake(ByteStream& stream, StreamReader& reader, PasswordSource* passwords, StartTls startTls = {},
                      TlsPeer peer = {})
        : stream_(stream),
          reader_(reader),
          passwords_(passwords),
          startTls_(std::move(startTls)),
          peer_(std::move(peer)) {}

    ServerInit run(bool shared);

    // The minor version both speak (3, 7 or 8), once the versions were exchanged.
    int minorVersion() const { return minor_; }

private:
    void exchangeVersion();
    void negotiateSecurity();
    uint8_t chooseSecurity();
    void authenticate(uint8_t type);
    void veNCrypt();
    bool speaks(uint8_t type) const;
    void readSecurityResult(bool resultSent);
    ServerInit readServerInit();
    std::string readText();
    [[noreturn]] void refuse(const std::string& what, SessionFailure failure, bool reasonFollows);

    ByteStream& stream_;
    StreamReader& reader_;
    PasswordSource* passwords_;
    StartTls startTls_;
    TlsPeer peer_;
    int minor_ = 3;
};

}  // namespace rurovaz::viewer
