/*
 * Carries framed commands over one TCP connection that another thread may close at any time.
 * streamMutex_ guards the stream pointer and the two state flags, and is held only for short looks
 * and swaps, not during network calls. Sending, receiving and connecting work on their own shared
 * pointer to the stream, so a close can abort a blocked call while the object stays alive until
 * that call returns.
 */
#include "service/ServerChannel.h"

#include <cerrno>

#include "common/core/StringStorage.h"

namespace rurovaz::service {
namespace {

ConnectError connectError(const platform::TcpError& error, const std::string& host, uint16_t port,
                          std::string_view serverName) {
    switch (error.step()) {
        case platform::TcpStep::Socket:
            return ConnectError("Error creating socket", error.errorNumber(), false);
        case platform::TcpStep::Resolve:
            return ConnectError(StringStorage::format("Failed to get server address (%s).\n", host.c_str()).str(), 0,
                                true);
        default:
            // A deliberate close is reported as ECANCELED, apart from a real connect failure.
            if (error.kind() == platform::TcpErrorKind::Aborted) {
                return ConnectError("connection stopped", ECANCELED, false);
            }
            // The name is a string_view, which need not end in a zero, hence the explicit length
            // in the format.
            return ConnectError(
                StringStorage::format("Failed to connect to %.*s %s port %d. (%d)", static_cast<int>(serverName.size()),
                                      serverName.data(), host.c_str(), static_cast<int>(port), error.errorNumber())
                    .str(),
                error.errorNumber(), true);
    }
}

}  // namespace

ServerChannel::~ServerChannel() { shutdownAndClose(); }

bool ServerChannel::open(const std::string& host, uint16_t port, std::string_view serverName,
                         std::chrono::milliseconds connectLimit) {
    shutdownAndClose();
    const auto stream = std::make_shared<platform::TcpStream>();
    {
        std::lock_guard<std::mutex> guard(streamMutex_);
        // Tested under the lock that also publishes the stream: a closeForGood() either is seen
        // here or finds the stream and aborts it.
        if (closedForGood_) {
            throw ConnectError("connection stopped", ECANCELED, false);
        }
        // Published before connecting so that shutdownAndClose() can abort the connect; connected_
        // stays false, so send and receive do not use it yet.
        stream_ = stream;
    }
    try {
        // A limit of zero or less means no deadline.
        stream->connect(
            host, port,
            connectLimit.count() > 0 ? std::optional(platform::Deadline::after(clock_, connectLimit)) : std::nullopt);
    } catch (const platform::TcpError& error) {
        std::lock_guard<std::mutex> guard(streamMutex_);
        // A close or another open() may have replaced the stream meanwhile; only this call's own
        // is cleared.
        if (stream_ == stream) {
            stream_.reset();
        }
        throw connectError(error, host, port, serverName);
    }
    const bool noDelay = stream->setNoDelay();
    std::lock_guard<std::mutex> guard(streamMutex_);
    if (stream_ != stream) {
        // Closed while the connect finished.
        throw ConnectError("connection stopped", ECANCELED, false);
    }
    connected_ = true;
    return noDelay;
}

bool ServerChannel::isOpen() const { return connectedStream() != nullptr; }

std::shared_ptr<platform::TcpStream> ServerChannel::connectedStream() const {
    std::lock_guard<std::mutex> guard(streamMutex_);
    return connected_ ? stream_ : nullptr;
}

void ServerChannel::send(const CommandBuffer& command) {
    const auto stream = connectedStream();
    // Without a connection nothing is sent and nothing thrown; a receive that follows fails with
    // ENOTCONN.
    if (!stream) {
        return;
    }
    const std::string frame = codec_.encode(command);
    try {
        stream->writeAll(frame.data(), frame.size());
    } catch (const platform::TcpError& error) {
        throw SystemError(StringStorage::format("send error = %d", error.errorNumber()).str(), error.errorNumber());
    }
}

void ServerChannel::receiveExactly(std::span<char> out) {
    const auto stream = connectedStream();
    if (!stream) {
        throw SystemError(StringStorage::format("recv error = %d", ENOTCONN).str(), ENOTCONN);
    }
    try {
        stream->readExactly(out.data(), out.size());
    } catch (const platform::TcpError& error) {
        throw SystemError(StringStorage::format("recv error = %d", error.errorNumber()).str(), error.errorNumber());
    }
}

int32_t ServerChannel::receiveLength() {
    unsigned char bytes[4];
    receiveExactly(std::span<char>(reinterpret_cast<char*>(bytes), sizeof bytes));
    // Least significant byte first: 02 01 00 00 gives 258, and FF FF FF FF gives -1.
    const uint32_t raw = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    return static_cast<int32_t>(raw);
}

void ServerChannel::closeForGood() {
    {
        std::lock_guard<std::mutex> guard(streamMutex_);
        // Set before closing, so that no open() can slip a new stream in afterwards.
        closedForGood_ = true;
    }
    shutdownAndClose();
}

void ServerChannel::shutdownAndClose() {
    std::shared_ptr<platform::TcpStream> stream;
    {
        std::lock_guard<std::mutex> guard(streamMutex_);
        // Swapping leaves null behind, so a second call finds nothing to abort.
        stream.swap(stream_);
        connected_ = false;
    }
    if (stream) {
        // Wakes a receive, send or connect on it; whoever still holds the
        // stream keeps it until that call returns, then the socket closes.
        stream->abort();
    }
}

}  // namespace rurovaz::service
