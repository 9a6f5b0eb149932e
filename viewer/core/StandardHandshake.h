#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "viewer/core/ByteStream.h"
#include "viewer/core/StreamReader.h"

namespace rurovaz::viewer {

// Where a standard session's password comes from: a prompt or a file. Asked on
// the session thread, only when the server wants one.
class PasswordSource {
public:
    virtual ~PasswordSource() = default;
    // Nothing when the operator cancelled.
    virtual std::optional<std::string> password() = 0;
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
}  // namespace security

// The opening of a session with any standard server: the version exchange
// (3.3, 3.7 or 3.8, the highest both sides speak), the security type (None or
// VNC Authentication), the security result, ClientInit and ServerInit. A
// refusal ends it with a SessionError carrying the server's reason.
class StandardHandshake {
public:
    // The longest reason or desktop name kept; longer ones are read through and cut.
    static constexpr uint32_t kMaxText = 4096;

    StandardHandshake(ByteStream& stream, StreamReader& reader, PasswordSource* passwords)
        : stream_(stream), reader_(reader), passwords_(passwords) {}

    ServerInit run(bool shared);

    // The minor version both speak (3, 7 or 8), once the versions were exchanged.
    int minorVersion() const { return minor_; }

private:
    void exchangeVersion();
    void negotiateSecurity();
    uint8_t chooseSecurity();
    void authenticate(uint8_t type);
    void readSecurityResult(bool resultSent);
    ServerInit readServerInit();
    std::string readText();
    [[noreturn]] void refuse(const std::string& what, bool reasonFollows);

    ByteStream& stream_;
    StreamReader& reader_;
    PasswordSource* passwords_;
    int minor_ = 3;
};

// ISO 8859-1 to UTF-8 and back; characters beyond U+00FF become '?'.
std::string utf8FromLatin1(std::string_view latin1);
std::string latin1FromUtf8(std::string_view utf8);

}  // namespace rurovaz::viewer
