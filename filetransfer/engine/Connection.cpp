#include "filetransfer/engine/Connection.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/ipc/IpcError.h"
#include "platform/net/Tcp.h"

namespace rurovaz::tobrel {

namespace {
constexpr size_t kReadBufferSize = 64 * 1024;
}

Connection::Connection(platform::UniqueFd socket, Clock& clock, Clock::Duration readTimeout)
    : socket_(std::move(socket)), clock_(clock), readTimeout_(readTimeout), readBuffer_(kReadBufferSize) {
    platform::setNoDelay(socket_.get());
}

platform::UniqueFd Connection::connectTcp(const std::string& host, uint16_t port) {
    try {
        return platform::connectTcp(host, port);
    } catch (const platform::TcpError& error) {
        if (error.step() == platform::TcpStep::Resolve) {
            throw ConnectionError("cannot resolve " + host, error.errorNumber());
        }
        throw ConnectionError(
            "cannot connect to " + host + ":" + std::to_string(port) + ": " + std::strerror(error.errorNumber()),
            error.errorNumber());
    }
}

void Connection::readExact(void* buffer, size_t size) {
    auto* out = static_cast<uint8_t*>(buffer);
    const size_t buffered = std::min(size, readEnd_ - readStart_);
    std::memcpy(out, readBuffer_.data() + readStart_, buffered);
    readStart_ += buffered;
    out += buffered;
    size -= buffered;
    while (size > 0) {
        const auto deadline = platform::Deadline::after(clock_, readTimeout_);
        // A big read goes straight into the caller's buffer; a small one fills ours.
        const bool direct = size >= readBuffer_.size();
        uint8_t* target = direct ? out : readBuffer_.data();
        const size_t room = direct ? size : readBuffer_.size();
        size_t got = 0;
        try {
            got = platform::receiveSome(socket_.get(), target, room, &stop_, deadline);
        } catch (const platform::IpcError& error) {
            throw ConnectionError("connection read failed: " + error.message(), error.errorNumber());
        }
        if (got == 0) {
            throw ConnectionError(isOpen() ? "connection closed by the peer" : "connection closed", ECONNRESET);
        }
        if (direct) {
            out += got;
            size -= got;
            continue;
        }
        const size_t used = std::min(got, size);
        std::memcpy(out, readBuffer_.data(), used);
        readStart_ = used;
        readEnd_ = got;
        out += used;
        size -= used;
    }
}

std::string Connection::readBytes(size_t size) {
    // The text grows with the bytes that arrive, so a peer that announces a long
    // text and sends less makes us allocate no more than it sent (plus one piece).
    constexpr size_t kPiece = 64 * 1024;
    std::string bytes;
    while (bytes.size() < size) {
        const size_t filled = bytes.size();
        const size_t piece = std::min(kPiece, size - filled);
        bytes.resize(filled + piece);
        readExact(bytes.data() + filled, piece);
    }
    return bytes;
}

void Connection::write(const void* data, size_t size) {
    std::lock_guard guard(writeMutex_);
    try {
        platform::sendAll(socket_.get(), data, size, &stop_, std::nullopt);
    } catch (const platform::IpcError& error) {
        throw ConnectionError("connection write failed: " + error.message(), error.errorNumber());
    }
}

void Connection::writeWithin(const void* data, size_t size, Clock::Duration limit) {
    std::lock_guard guard(writeMutex_);
    try {
        platform::sendAll(socket_.get(), data, size, &stop_, platform::Deadline::after(clock_, limit));
    } catch (const platform::IpcError& error) {
        throw ConnectionError("connection write failed: " + error.message(), error.errorNumber());
    }
}

bool Connection::waitInput(Clock::Duration limit) {
    if (readStart_ < readEnd_) {
        return true;
    }
    return platform::waitFor(socket_.get(), POLLIN, &stop_, platform::Deadline::after(clock_, limit)) ==
           platform::WaitResult::Ready;
}

void Connection::close() {
    stop_.signal();
    ::shutdown(socket_.get(), SHUT_RDWR);
}

}  // namespace rurovaz::tobrel
