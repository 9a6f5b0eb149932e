/*
 * Finds the windows of other programs and sends them requests. A search reads class names and pids
 * from the file names in the window area, then asks candidates for their title, which also shows
 * that someone still answers there. Every request, title queries included, goes through
 * WindowTarget::request(), which opens a connection of its own, writes the request, reads one
 * reply and turns a status other than Done into an IpcError.
 */
#include "platform/ipc/WindowTarget.h"

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <tuple>

#include "common/core/Exception.h"
#include "common/core/Log.h"
#include "platform/ipc/IpcError.h"
#include "platform/ipc/RuntimeFolder.h"
#include "platform/ipc/UnixSocket.h"

namespace rurovaz::platform {
namespace {

using window_wire::Kind;

// A socket file in the window area, named <class>@<pid>.
struct Registration {
    // Class and pid come from the file name alone; describe() finds out whether a window answers.
    std::string className;
    pid_t pid = 0;
    std::filesystem::path path;
};

std::optional<pid_t> parsePid(std::string_view digits) {
    // Ten digits are enough for INT_MAX (2147483647) and keep the sum far from overflow.
    // 2147483648 passes here but fails the range check at the end, as does 0.
    if (digits.empty() || digits.size() > 10) {
        return std::nullopt;
    }
    long long value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    if (value <= 0 || value > INT_MAX) {
        return std::nullopt;
    }
    return static_cast<pid_t>(value);
}

std::vector<Registration> listRegistrations() {
    std::vector<Registration> registrations;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(runtimeFolder(RuntimeArea::Window), error)) {
        const std::string name = entry.path().filename().string();
        // The last @ separates the pid, so a class name may itself contain one: a@b@42 is class
        // a@b with pid 42. Names without a class or a valid pid are skipped.
        const size_t at = name.rfind('@');
        if (at == std::string::npos || at == 0) {
            continue;
        }
        if (const std::optional<pid_t> pid = parsePid(std::string_view(name).substr(at + 1))) {
            registrations.push_back({name.substr(0, at), *pid, entry.path()});
        }
    }
    if (error) {
        Log::write("cannot list the window endpoints: %s", error.message().c_str());
    }
    // Directory order is unspecified, so sorting decides which of several matching windows a
    // search returns: within a class, the lowest pid that answers.
    std::sort(registrations.begin(), registrations.end(), [](const Registration& a, const Registration& b) {
        return std::tie(a.className, a.pid) < std::tie(b.className, b.pid);
    });
    return registrations;
}

// The window behind a registration, or nothing when its process has gone. A file
// that refuses connections and whose process no longer exists is removed.
std::optional<WindowInfo> describe(const Registration& registration) {
    try {
        // Asking for the title doubles as the test for life. It runs with the default limit, so a
        // window that hangs can hold up a search for 5 seconds.
        std::string title = WindowTarget(registration.path).title();
        return WindowInfo{registration.className, std::move(title), registration.pid, registration.path};
    } catch (const IpcError& e) {
        if (e.errorNumber() == ECONNREFUSED) {
            // A refusal alone does not prove the owner dead: a live process may have bound its
            // socket and not be listening yet. Signal 0 sends nothing and only checks; EPERM would
            // mean that the process exists, so the file goes only on ESRCH.
            if (::kill(registration.pid, 0) != 0 && errno == ESRCH) {
                ::unlink(registration.path.c_str());
            }
        } else if (e.errorNumber() != ENOENT) {
            // ENOENT is not logged, as a window may simply close between the listing and the
            // connection.
            Log::write("window %s skipped: %s", registration.path.c_str(), e.what());
        }
        return std::nullopt;
    }
}

}  // namespace

std::vector<WindowInfo> enumerateWindows() {
    std::vector<WindowInfo> windows;
    for (const Registration& registration : listRegistrations()) {
        if (std::optional<WindowInfo> window = describe(registration)) {
            windows.push_back(std::move(*window));
        }
    }
    return windows;
}

std::optional<WindowInfo> findWindowByClass(std::string_view className) {
    for (const Registration& registration : listRegistrations()) {
        // Compared before asking, so only windows of this class are contacted; one that does not
        // answer gives way to the next pid.
        if (registration.className == className) {
            if (std::optional<WindowInfo> window = describe(registration)) {
                return window;
            }
        }
    }
    return std::nullopt;
}

std::optional<WindowInfo> findWindowByTitle(std::string_view title) {
    for (const Registration& registration : listRegistrations()) {
        // The file name does not hold the title, so the windows are asked in turn until one
        // matches.
        std::optional<WindowInfo> window = describe(registration);
        if (window && window->title == title) {
            return window;
        }
    }
    return std::nullopt;
}

WindowTarget::WindowTarget(std::filesystem::path path, Clock& clock, Clock::Duration deliveryLimit)
    : path_(std::move(path)), clock_(clock), deliveryLimit_(deliveryLimit) {}

void WindowTarget::command(uint32_t id, Delivery delivery) { request(Kind::Command, delivery, id, 0, {}); }

void WindowTarget::userMessage(uint32_t message, int64_t parameter, Delivery delivery) {
    request(Kind::UserMessage, delivery, message, parameter, {});
}

int64_t WindowTarget::copyData(uint32_t tag, std::span<const uint8_t> data) {
    // Has to be a send, since a post is answered before the handler has a result.
    return request(Kind::CopyData, Delivery::Send, tag, 0, data).result;
}

void WindowTarget::bringToFront(Delivery delivery) { request(Kind::BringToFront, delivery, 0, 0, {}); }

void WindowTarget::close(Delivery delivery) { request(Kind::Close, delivery, 0, 0, {}); }

std::string WindowTarget::title() { return request(Kind::Query, Delivery::Send, 0, 0, {}).text; }

WindowTarget::Answer WindowTarget::request(Kind kind, Delivery delivery, uint32_t code, int64_t parameter,
                                           std::span<const uint8_t> data) {
    if (data.size() > window_wire::kMaxCopyDataSize) {
        throw ProtocolError("copy-data of " + std::to_string(data.size()) + " bytes is too big for a window");
    }
    window_wire::RequestHeader header;
    header.kind = kind;
    header.post = delivery == Delivery::Post;
    header.code = code;
    header.parameter = parameter;
    header.size = static_cast<uint32_t>(data.size());
    const std::vector<uint8_t> bytes = window_wire::encodeRequest(header, data);

    // Both limits count from now. A query and a post are answered on delivery; a
    // send once its handler is done.
    const std::optional<Deadline> deliveryDeadline = Deadline::after(clock_, deliveryLimit_);
    std::optional<Deadline> answerDeadline = deliveryDeadline;
    // With limits of 5 and 30 seconds, a send must be delivered by second 5 and answered by second
    // 30, not 35. With no result limit it waits as long as the handler takes.
    if (kind != Kind::Query && !header.post) {
        answerDeadline = resultLimit_ ? std::optional<Deadline>(Deadline::after(clock_, *resultLimit_)) : std::nullopt;
    }
    UniqueFd connection = connectTo(path_, SOCK_STREAM);
    sendAll(connection.get(), bytes.data(), bytes.size(), nullptr, deliveryDeadline);
    const auto receive = [&](void* buffer, size_t size) {
        // No stop signal is given, so false can only mean that the stream ended.
        if (!receiveExactly(connection.get(), buffer, size, nullptr, answerDeadline)) {
            throw IpcError("window " + path_.string() + " went away before answering", ECONNRESET);
        }
    };
    uint8_t head[window_wire::kReplyHeaderSize];
    receive(head, sizeof(head));
    window_wire::ReplyHeader reply;
    try {
        reply = window_wire::decodeReplyHeader(head);
    } catch (const ProtocolError& e) {
        // Rethrown as IpcError, so that callers can treat a broken reply like the other failures
        // of a window.
        throw IpcError("window " + path_.string() + ": " + e.what(), EPROTO);
    }
    // Sized first because receive() fills the text in place. It is read whatever the status says.
    Answer answer{reply.result, std::string(reply.size, '\0')};
    receive(answer.text.data(), answer.text.size());

    switch (reply.status) {
        case window_wire::Status::Done:
            return answer;
        case window_wire::Status::BadRequest:
            throw IpcError("window " + path_.string() + " refused the request", EPROTO);
        case window_wire::Status::QueueFull:
            // Refused before queueing, so the handler has not seen the request and sending it
            // again cannot run it twice.
            throw IpcError("window " + path_.string() + " has a full queue", EAGAIN);
        case window_wire::Status::HandlerFailed:
            // The handler was called and threw, so part of its work may already be done.
            throw IpcError("window " + path_.string() + " failed to handle the request", ECANCELED);
    }
    throw IpcError("window " + path_.string() + " answered with an unknown status", EPROTO);
}

}  // namespace rurovaz::platform
