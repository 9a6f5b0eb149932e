/*
 * Takes a fresh connection through the opening exchange of the RFB protocol and returns the
 * server's screen size, pixel format and name. The steps run strictly in order on one byte stream,
 * and each must consume exactly what the server sent, or the next one reads from the wrong place.
 * The minor version settled first decides how the security type is chosen, whether a result is
 * awaited and whether a refusal carries a reason. With VeNCrypt, TLS is started midway and the
 * rest of the exchange runs inside it. A refusal or mismatch leaves by way of SessionError.
 */
#include "viewer/core/StandardHandshake.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "common/core/Log.h"
#include "common/core/StringStorage.h"
#include "common/text/CodePage.h"
#include "viewer/core/ClientMessages.h"
#include "viewer/core/SessionError.h"
#include "viewer/core/VncAuthentication.h"

namespace rurovaz::viewer {
namespace {

constexpr size_t kVersionSize = 12;
constexpr uint32_t kSecurityOk = 0;

// A desktop name or reason as UTF-8: servers send UTF-8 or ISO 8859-1.
std::string serverText(const std::string& bytes) {
    // UTF-8 goes first because it can fail on bytes that do not fit it; ISO 8859-1 gives every
    // byte a character, so trying it first would never reach UTF-8.
    try {
        return codepage::fromLegacy(bytes, "UTF-8");
    } catch (const CodePageError&) {
        return codepage::fromLegacy(bytes, "ISO-8859-1");
    }
}

}  // namespace

ServerInit StandardHandshake::run(bool shared) {
    exchangeVersion();
    negotiateSecurity();
    stream_.send(client::sharedFlag(shared));
    ServerInit init = readServerInit();
    Log::write("standard session with \"%s\", %dx%d", init.desktopName.c_str(), init.width, init.height);
    return init;
}

void StandardHandshake::exchangeVersion() {
    std::array<uint8_t, kVersionSize> greeting{};
    reader_.read(greeting);
    // The copy gives sscanf the terminating zero that the 12 raw bytes lack.
    const std::string text(greeting.begin(), greeting.end());
    int major = 0;
    int minor = 0;
    if (std::sscanf(text.c_str(), "RFB %03d.%03d\n", &major, &minor) != 2 || major < 3) {
        Log::write("Version = %.11s", text.c_str());
        throw SessionError("not a VNC server (its greeting is not an RFB version)", SessionFailure::NotVncServer);
    }
    // 3.5 speaks as 3.3; anything newer than 3.8 (3.889 included) gets 3.8.
    minor_ = major > 3 || minor >= 8 ? 8 : minor == 7 ? 7 : 3;
    Log::write("server RFB %d.%d, speaking 3.%d", major, minor, minor_);
    stream_.send(client::version(3, minor_));
}

void StandardHandshake::negotiateSecurity() {
    const uint8_t type = chooseSecurity();
    if (type == security::kVeNCrypt) {
        veNCrypt();
        return;
    }
    authenticate(type);
}

// An empty startTls_ makes VeNCrypt count as unknown, so chooseSecurity passes over it and takes a
// later type in the server's list if it can.
bool StandardHandshake::speaks(uint8_t type) const {
    return type == security::kNone || type == security::kVncAuthentication ||
           (type == security::kVeNCrypt && startTls_);
}

// Version 0.2: the sub-types as 32-bit words, the viewer's choice, the server's acceptance, then TLS and the inner
// type inside it.
void StandardHandshake::veNCrypt() {
    const uint8_t major = reader_.u8();
    const uint8_t minor = reader_.u8();
    if (major != 0 || minor < 2) {
        // Answers with version 0.0, which tells the server that no version was agreed, before
        // giving up.
        stream_.send({0, 0});
        throw SessionError(
            StringStorage::format("VeNCrypt %d.%d is not the 0.2 this viewer speaks", major, minor).str(),
            SessionFailure::NoCommonSecurity);
    }
    stream_.send({0, 2});
    // Zero means accepted here, whereas the answer to the sub-type further down has to be 1.
    if (reader_.u8() != 0) {
        refuse("the server refused VeNCrypt 0.2", SessionFailure::NoCommonSecurity, false);
    }
    const uint8_t count = reader_.u8();
    std::vector<uint32_t> offered;
    std::string list;
    for (int i = 0; i < count; ++i) {
        offered.push_back(reader_.u32());
        list += std::to_string(offered.back()) + " ";
    }
    Log::write("VeNCrypt sub-types offered: %s", list.c_str());
    // The server's order decides: the first sub-type in its list that is known here wins. An empty
    // list finds nothing and ends in the error below.
    const auto chosen = std::find_if(offered.begin(), offered.end(), [](uint32_t subtype) {
        return subtype == vencrypt::kTlsNone || subtype == vencrypt::kTlsVnc || subtype == vencrypt::kX509None ||
               subtype == vencrypt::kX509Vnc;
    });
    if (chosen == offered.end()) {
        throw SessionError("the server offers no VeNCrypt sub-type this viewer speaks (offered: " + list + ")",
                           SessionFailure::NoCommonSecurity);
    }
    const uint32_t subtype = *chosen;
    stream_.send({static_cast<uint8_t>(subtype >> 24), static_cast<uint8_t>(subtype >> 16),
                  static_cast<uint8_t>(subtype >> 8), static_cast<uint8_t>(subtype)});
    if (reader_.u8() != 1) {
        refuse("the server declined the TLS connection", SessionFailure::TlsFailed, false);
    }
    // Works on a copy, so peer_ keeps the values it was constructed with.
    TlsPeer peer = peer_;
    peer.anonymous = subtype == vencrypt::kTlsNone || subtype == vencrypt::kTlsVnc;
    if (peer.anonymous) {
        Log::write("anonymous TLS: the connection is encrypted, the server is not authenticated");
    }
    // Must come before authenticate, so that the challenge, the response and the result all travel
    // inside TLS.
    startTls_(peer);
    const bool withPassword = subtype == vencrypt::kTlsVnc || subtype == vencrypt::kX509Vnc;
    // The sub-type already names the inner method, so no second list of security types is read.
    authenticate(withPassword ? security::kVncAuthentication : security::kNone);
}

// Under 3.3 the server dictates one type as a 32-bit word and gets no reply. From 3.7 on it sends
// a counted list of single bytes and waits for the chosen one. In both forms a zero in first place
// means refusal, with the reason text behind it.
uint8_t StandardHandshake::chooseSecurity() {
    if (minor_ == 3) {
        const uint32_t type = reader_.u32();
        if (type == security::kInvalid) {
            refuse("the server refused the connection", SessionFailure::Refused, true);
        }
        if (type != security::kNone && type != security::kVncAuthentication) {  // 3.3 has no VeNCrypt
            throw SessionError(StringStorage::format("the server wants security type %u, not offered here", type).str(),
                               SessionFailure::NoCommonSecurity);
        }
        return static_cast<uint8_t>(type);
    }
    const uint8_t count = reader_.u8();
    if (count == 0) {
        refuse("the server refused the connection", SessionFailure::Refused, true);
    }
    const std::vector<uint8_t> offered = reader_.bytes(count);
    std::string list;
    for (const uint8_t type : offered) {
        list += std::to_string(type) + " ";
    }
    Log::write("security types offered: %s", list.c_str());
    // The server lists them best first.
    for (const uint8_t type : offered) {
        if (speaks(type)) {
            stream_.send({type});
            return type;
        }
    }
    throw SessionError("the server offers no security type this viewer speaks (offered: " + list + ")",
                       SessionFailure::NoCommonSecurity);
}

void StandardHandshake::authenticate(uint8_t type) {
    if (type == security::kVncAuthentication) {
        std::array<uint8_t, 16> challenge{};
        reader_.read(challenge);
        // A missing source and a cancelled prompt end the same way, whereas an empty string counts
        // as a given password and is answered with.
        std::optional<std::string> password = passwords_ != nullptr ? passwords_->password() : std::nullopt;
        if (!password) {
            throw SessionError("the server wants a password and none was given", SessionFailure::NoPassword);
        }
        const std::array<uint8_t, 16> response = vncAuthenticationResponse(*password, challenge);
        stream_.sendAll(response);
        readSecurityResult(true);
        return;
    }
    // None: 3.8 still sends the result, the older versions go straight on.
    readSecurityResult(minor_ >= 8);
}

void StandardHandshake::readSecurityResult(bool resultSent) {
    if (!resultSent) {
        return;
    }
    const uint32_t result = reader_.u32();
    if (result != kSecurityOk) {
        // Only 3.8 puts a reason after a failed result; looking for one from an older server would
        // wait for bytes that it does not send.
        refuse("authentication failed", SessionFailure::AuthenticationFailed, minor_ >= 8);
    }
    Log::write("security accepted");
}

// Set reasonFollows only where the protocol puts a length and text next in the stream, since
// readText blocks until they arrive. The reason goes into the error twice: within the full text
// and by itself.
void StandardHandshake::refuse(const std::string& what, SessionFailure failure, bool reasonFollows) {
    std::string text = what;
    std::string reason;
    if (reasonFollows) {
        reason = readText();
        if (!reason.empty()) {
            text += ": " + reason;
        }
    }
    Log::write("%s", text.c_str());
    throw SessionError(text, failure, reason);
}

std::string StandardHandshake::readText() {
    const uint32_t length = reader_.u32();
    const std::vector<uint8_t> kept = reader_.bytes(std::min(length, kMaxText));
    // Reads past the part not kept, so the stream stays in step: a length of 5000 keeps 4096 bytes
    // and skips 904. kept never exceeds length, so the subtraction cannot wrap.
    reader_.skip(length - kept.size());
    return serverText(std::string(kept.begin(), kept.end()));
}

// The fields are read in wire order: two 16-bit sizes, 16 bytes of pixel format kept undecoded,
// then the name with its length.
ServerInit StandardHandshake::readServerInit() {
    ServerInit init;
    init.width = reader_.u16();
    init.height = reader_.u16();
    reader_.read(init.pixelFormat);
    init.desktopName = readText();
    return init;
}

}  // namespace rurovaz::viewer
