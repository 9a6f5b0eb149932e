/*
 * Wraps the platform's TCP stream and listener for the viewer, putting their failures into the
 * viewer's own words. A connection gets its socket either by dialling out or by adopting one
 * already accepted, and both ways then turn off Nagle's delay. The listener waits in a loop, hands
 * the first accepted socket to its handler and closes later ones until it is stopped or accepting
 * fails.
 */
#include "viewer/core/TcpConnection.h"

#include "common/core/Exception.h"
#include "common/core/Log.h"
#include "common/core/StringStorage.h"
#include "platform/net/Tcp.h"

namespace rurovaz::viewer {
namespace {

// The same failure in the viewer's words: "send error = %d", "recv error = %d".
platform::TcpError worded(const platform::TcpError& error, const char* format) {
    // Step, number and kind are carried over unchanged, so a caller can still tell failures apart
    // by them.
    return platform::TcpError(error.step(), StringStorage::format(format, error.errorNumber()).str(),
                              error.errorNumber(), error.kind());
}

// A function of its own so that the listener can be built in the constructor's initialiser list
// with its errors already translated.
platform::TcpListener listenOnAnyAddress(uint16_t port) {
    in_addr any{};
    any.s_addr = htonl(INADDR_ANY);
    try {
        return platform::TcpListener(any, port, 5);
    } catch (const platform::TcpError& error) {
        switch (error.step()) {
            case platform::TcpStep::Bind:
                Log::write("bind 에러 %d", error.errorNumber());
                throw SystemError(StringStorage::format("bind 에러 %d", error.errorNumber()).str(),
                                  error.errorNumber());
            case platform::TcpStep::Listen:
                throw SystemError("listen failed", error.errorNumber());
            default:
                throw SystemError("Error creating socket", error.errorNumber());
        }
    }
}

}  // namespace

void TcpConnection::connect(const std::string& host, uint16_t port) {
    try {
        stream_.connect(host, port);
    } catch (const platform::TcpError& error) {
        switch (error.step()) {
            case platform::TcpStep::Socket:
                throw SystemError("Error creating socket", error.errorNumber());
            case platform::TcpStep::Resolve:
                throw Exception("Failed to get server address");
            default:
                throw SystemError(
                    StringStorage::format("%s:%d 연결실패 (%d)", host.c_str(), port, error.errorNumber()).str(),
                    error.errorNumber());
        }
    }
    // Set only once the connection stands, so a failed attempt leaves the earlier name in place.
    // At most 63 characters are kept.
    host_ = host.substr(0, 63);
    Log::write("서버 연결 성공 (%s:%d)", host.c_str(), port);
    noDelay();
}

void TcpConnection::adopt(platform::UniqueFd socket) {
    // An adopted socket comes without a host name, so one left from an earlier connect must not
    // linger.
    host_.clear();
    stream_.adopt(std::move(socket));
    noDelay();
}

void TcpConnection::noDelay() {
    // A failure here is only logged; the connection still works, though small messages may be held
    // back.
    if (!stream_.setNoDelay()) {
        Log::write("Nagle's algorithm 비활성화 실패");
    }
}

void TcpConnection::sendAll(std::span<const uint8_t> bytes) {
    // Without a socket the bytes are dropped silently and the caller sees no error; receiveExactly
    // has no such early return.
    if (!stream_.hasSocket()) {
        return;
    }
    try {
        stream_.writeAll(bytes.data(), bytes.size());
    } catch (const platform::TcpError& error) {
        throw worded(error, "send error = %d");
    }
}

void TcpConnection::receiveExactly(std::span<uint8_t> buffer) {
    try {
        stream_.readExactly(buffer.data(), buffer.size());
    } catch (const platform::TcpError& error) {
        throw worded(error, "recv error = %d");
    }
}

Listener::Listener(uint16_t port, AcceptHandler onAccept)
    : listener_(listenOnAnyAddress(port)), onAccept_(std::move(onAccept)) {
    Log::write("Open Listening Port %d\n", listener_.port());
}

// The stop belongs in this destructor because run() uses listener_ and onAccept_, which are
// destroyed as soon as its body ends.
Listener::~Listener() { stopAndJoin(); }

void Listener::run() {
    bool sessionTaken = false;
    for (;;) {
        platform::UniqueFd client;
        try {
            // Returns an empty descriptor when stop_ ends the wait. An error ends the loop for
            // good, with no further attempt to accept.
            client = listener_.accept(&stop_, std::nullopt);
        } catch (const platform::TcpError& error) {
            Log::write("Listening End\n");
            Log::write("accept error = %d", error.errorNumber());
            return;
        }
        if (!client) {
            return;  // stopped
        }
        if (sessionTaken) {
            // One session per viewer: a second agent is turned away.
            Log::write("second connection on the listening port closed");
            // Leaving this pass destroys client, which closes the socket.
            continue;
        }
        // Never reset, so later connections are closed even after the first session has ended. The
        // handler runs inside this loop, and nothing more is accepted until it returns.
        sessionTaken = true;
        onAccept_(std::move(client));
    }
}

}  // namespace rurovaz::viewer
