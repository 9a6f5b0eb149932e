/*
 * Runs a TCP server with one thread that accepts connections and one reader thread per connection.
 * A reader cuts the byte stream into frames, records each decoded one, then passes it to the
 * observer and after that to the handler, which can answer through the session. Other threads wait
 * on the recorded state or push bytes to a session. mutex_ guards the lists of sessions, closed
 * indexes and frames, and changed_ announces additions to them. Sessions stay listed until the
 * destructor runs, so their indexes and pointers hold while the server lives.
 */
#include "tools/service-sim/FrameServer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/core/Log.h"
#include "platform/net/Tcp.h"

namespace rurovaz::sim {

void FrameSession::send(const CommandBuffer& command) { sendRaw(server_.codec().encode(command)); }

// The lock keeps each frame whole when the handler's thread and another thread send on the same
// connection. A failed write is logged but not reported to the caller, so true from sendTo() does
// not mean that the bytes arrived.
void FrameSession::sendRaw(const std::string& bytes) {
    std::lock_guard<std::mutex> guard(sendMutex_);
    if (const platform::IoResult sent = platform::writeAll(fd_, bytes.data(), bytes.size()); !sent) {
        Log::write("sim: send to connection %d failed (%d)", index_, sent.error);
    }
}

// Shutting down instead of closing wakes a reader blocked on the socket, yet keeps the descriptor
// number taken until the destructor has joined that reader.
void FrameSession::close() { ::shutdown(fd_, SHUT_RDWR); }

FrameServer::FrameServer(FrameCodec codec, Handler handler, const std::string& address, uint16_t port)
    : codec_(std::move(codec)), handler_(std::move(handler)) {
    const auto failed = [&](int error) {
        return SystemError("cannot listen on " + address + ":" + std::to_string(port) + ": " + std::strerror(error),
                           error);
    };
    const auto bound = platform::parseIpv4(address);
    if (!bound) {
        throw failed(EINVAL);
    }
    try {
        listener_ = platform::listenTcp(*bound, port, 16).release();
    } catch (const platform::TcpError& error) {
        throw failed(error.errorNumber());
    }
    if (::pipe2(wake_, O_CLOEXEC) != 0) {
        // Saved first because close() may overwrite errno. The listener is closed by hand, as no
        // destructor runs for an object whose constructor throws.
        const int error = errno;
        ::close(listener_);
        throw failed(error);
    }
    port_ = platform::localPort(listener_);
    // Started last, since acceptLoop() uses the listener and the wake pipe at once.
    acceptor_ = std::thread(&FrameServer::acceptLoop, this);
}

FrameServer::~FrameServer() {
    const char stop = 1;
    // The byte makes wake_[0] readable and so ends the endless poll in acceptLoop(). Once that
    // thread is joined no session can be added, and the swap below takes them all.
    [[maybe_unused]] const ssize_t written = ::write(wake_[1], &stop, 1);
    acceptor_.join();
    std::vector<std::unique_ptr<FrameSession>> sessions;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // Swapped out so that the joins run without mutex_: a reader on its way out needs it in
        // markClosed() and would otherwise never finish.
        sessions.swap(sessions_);
    }
    for (auto& session : sessions) {
        session->close();
        session->reader_.join();
        ::close(session->fd_);
    }
    ::close(listener_);
    ::close(wake_[0]);
    ::close(wake_[1]);
}

void FrameServer::acceptLoop() {
    for (;;) {
        pollfd waits[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(waits, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if (waits[1].revents != 0) {
            return;
        }
        const int fd = platform::acceptTcp(listener_).release();
        if (fd < 0) {
            continue;
        }
        std::lock_guard<std::mutex> guard(mutex_);
        // The index is also the position in sessions_, which sendTo() relies on; removing or
        // reordering entries would break that.
        const int index = static_cast<int>(sessions_.size());
        sessions_.push_back(std::unique_ptr<FrameSession>(new FrameSession(*this, index, fd)));
        FrameSession& session = *sessions_.back();
        session.reader_ = std::thread(&FrameServer::readLoop, this, std::ref(session));
        changed_.notify_all();
    }
}

void FrameServer::readLoop(FrameSession& session) {
    for (;;) {
        unsigned char lengthBytes[4];
        if (!platform::readExactly(session.fd_, reinterpret_cast<char*>(lengthBytes), 4)) {
            break;
        }
        // The length comes lowest byte first: 2C 01 00 00 gives 300. FF FF FF FF gives -1, which
        // the range check refuses before a buffer is sized from it.
        const int32_t length = static_cast<int32_t>(
            static_cast<uint32_t>(lengthBytes[0]) | static_cast<uint32_t>(lengthBytes[1]) << 8 |
            static_cast<uint32_t>(lengthBytes[2]) << 16 | static_cast<uint32_t>(lengthBytes[3]) << 24);
        if (length < 1 || static_cast<size_t>(length) > kMaxFramePayload) {
            Log::write("sim: connection %d sent a frame length of %d", session.index_, length);
            break;
        }
        RecordedFrame recorded;
        recorded.session = session.index_;
        recorded.raw.assign(reinterpret_cast<char*>(lengthBytes), 4);
        recorded.raw.resize(4 + static_cast<size_t>(length));
        if (!platform::readExactly(session.fd_, recorded.raw.data() + 4, static_cast<size_t>(length))) {
            break;
        }
        try {
            // raw keeps the four length bytes in front, so a payload of 5 makes 9 bytes and
            // decoding starts at offset 4. A payload that fails to decode ends the reading and is
            // not recorded.
            recorded.frame = codec_.decode(std::string_view(recorded.raw).substr(4));
        } catch (const Exception& e) {
            Log::write("sim: connection %d sent a bad frame: %s", session.index_, e.what());
            break;
        }
        // Copied because the next line moves `recorded` away. Recording comes before the handler,
        // so whoever sees an answer already finds its request in frames().
        const Frame frame = recorded.frame;
        record(std::move(recorded));
        if (handler_) {
            handler_(session, frame);
        }
    }
    markClosed(session.index_);
}

void FrameServer::record(RecordedFrame frame) {
    std::function<void(const RecordedFrame&)> observer;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        frames_.push_back(frame);
        // The observer is copied under the lock and called without it, so it may itself call
        // methods that take mutex_.
        observer = observer_;
    }
    changed_.notify_all();
    if (observer) {
        observer(frame);
    }
}

void FrameServer::setObserver(std::function<void(const RecordedFrame&)> observer) {
    std::lock_guard<std::mutex> guard(mutex_);
    observer_ = std::move(observer);
}

void FrameServer::markClosed(int session) {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        closed_.push_back(session);
    }
    changed_.notify_all();
}

std::vector<RecordedFrame> FrameServer::frames() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return frames_;
}

size_t FrameServer::sessionCount() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return sessions_.size();
}

// Counts all frames since the start, over all connections: with 3 already recorded, waiting for 3
// returns at once.
bool FrameServer::awaitFrames(size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return frames_.size() >= count; });
}

bool FrameServer::awaitSessions(size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return sessions_.size() >= count; });
}

bool FrameServer::awaitClosed(int session, std::chrono::milliseconds limit) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, limit,
                             [&] { return std::find(closed_.begin(), closed_.end(), session) != closed_.end(); });
}

bool FrameServer::sendToLatest(const CommandBuffer& command) { return sendRawToLatest(codec_.encode(command)); }

bool FrameServer::sendTo(int session, const CommandBuffer& command) {
    // Encoded before the session is looked up, so a command that makes no frame throws even for an
    // unknown session.
    const std::string bytes = codec_.encode(command);
    FrameSession* target = nullptr;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        const bool open = std::find(closed_.begin(), closed_.end(), session) == closed_.end();
        if (session < 0 || static_cast<size_t>(session) >= sessions_.size() || !open) {
            return false;
        }
        target = sessions_[static_cast<size_t>(session)].get();
    }
    target->sendRaw(bytes);
    return true;
}

bool FrameServer::closeLatest() {
    std::lock_guard<std::mutex> guard(mutex_);
    if (sessions_.empty()) {
        return false;
    }
    // The shutdown ends the session's reader, which then reports it through markClosed(). The
    // entry stays in sessions_, so this is still the newest connection afterwards.
    sessions_.back()->close();
    return true;
}

bool FrameServer::sendRawToLatest(const std::string& bytes) {
    FrameSession* session = nullptr;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (sessions_.empty()) {
            return false;
        }
        session = sessions_.back().get();
    }
    session->sendRaw(bytes);
    return true;
}

}  // namespace rurovaz::sim
