#include "platform/ipc/Mailslot.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

#include "platform/ipc/IpcError.h"
#include "platform/ipc/RuntimeFolder.h"

namespace rurovaz::platform {
namespace {

// Room for the 20,480-byte log records, and for bursts of them while the reader catches up.
constexpr int kSendBufferSize = 1024 * 1024;

}  // namespace

MailslotReader::MailslotReader(std::string_view name)
    : slot_(runtimeSocketPath(RuntimeArea::Mailslot, name), SOCK_DGRAM) {}

std::optional<size_t> MailslotReader::read(void* buffer, size_t size) {
    for (;;) {
        if (waitFor(slot_.fd(), POLLIN, &stop_, std::nullopt) == WaitResult::Stopped) {
            return std::nullopt;
        }
        const ssize_t received = ::recv(slot_.fd(), buffer, size, MSG_DONTWAIT);
        if (received >= 0) {
            return static_cast<size_t>(received);
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            throw IpcError("cannot read mailslot " + path().string(), errno);
        }
    }
}

MailslotSender::MailslotSender(std::string name, Clock& clock, Clock::Duration roomLimit)
    : name_(std::move(name)), clock_(clock), roomLimit_(roomLimit) {}

bool MailslotSender::send(const void* record, size_t size) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!fd_ && !open()) {
        return false;
    }
    const std::optional<Deadline> deadline = Deadline::after(clock_, roomLimit_);
    for (;;) {
        const ssize_t sent = ::send(fd_.get(), record, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent >= 0) {
            return static_cast<size_t>(sent) == size;
        }
        if (errno == EINTR) {
            continue;
        }
        // A full queue is waited out; anything else (the reader is gone, the record is
        // too big) drops the record and the socket, and the next record opens it again.
        if ((errno != EAGAIN && errno != EWOULDBLOCK) ||
            waitFor(fd_.get(), POLLOUT, nullptr, deadline) != WaitResult::Ready) {
            fd_.reset();
            return false;
        }
    }
}

bool MailslotSender::open() {
    try {
        UniqueFd fd = connectTo(runtimeSocketPath(RuntimeArea::Mailslot, name_), SOCK_DGRAM);
        // The kernel caps this at its own limit; the default already carries one record.
        ::setsockopt(fd.get(), SOL_SOCKET, SO_SNDBUF, &kSendBufferSize, sizeof(kSendBufferSize));
        fd_ = std::move(fd);
        return true;
    } catch (const Exception&) {
        // No reader (or no safe folder to find one in): the record is dropped, as promised.
        return false;
    }
}

}  // namespace rurovaz::platform
