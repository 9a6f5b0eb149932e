#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/frame/FrameCodec.h"

namespace rurovaz::sim {

// One frame as it arrived: its bytes on the wire (length and payload) and
// what they say.
struct RecordedFrame {
    int session = 0;
    std::string raw;
    Frame frame;
};

class FrameServer;

// One accepted connection of a FrameServer.
class FrameSession {
public:
    int index() const { return index_; }
    void send(const CommandBuffer& command);
    // Bytes as they are, for frames no well-behaved server would send.
    void sendRaw(const std::string& bytes);
    void close();

private:
    friend class FrameServer;
    FrameSession(FrameServer& server, int index, int fd) : server_(server), index_(index), fd_(fd) {}

    FrameServer& server_;
    int index_;
    int fd_;
    std::mutex sendMutex_;
    std::thread reader_;
};

// A TCP server on a loopback address that speaks the main-server frame format:
// it accepts any number of connections, records every frame each sends, and
// hands each frame to a handler on that connection's thread.
class FrameServer {
public:
    using Handler = std::function<void(FrameSession&, const Frame&)>;

    // Port 0 takes a free port; port() tells which.
    FrameServer(FrameCodec codec, Handler handler, const std::string& address = "127.0.0.1", uint16_t port = 0);
    ~FrameServer();
    FrameServer(const FrameServer&) = delete;
    FrameServer& operator=(const FrameServer&) = delete;

    uint16_t port() const { return port_; }
    const FrameCodec& codec() const { return codec_; }

    std::vector<RecordedFrame> frames() const;
    size_t sessionCount() const;
    // Bounded waits (real time) for the test or the script; false on time-out.
    bool awaitFrames(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
    bool awaitSessions(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
    // Waits until a connection has closed its end.
    bool awaitClosed(int session, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

    // Called on the connection's thread for every frame, after it was recorded.
    void setObserver(std::function<void(const RecordedFrame&)> observer);

    // To the newest connection; false when there is none.
    bool sendToLatest(const CommandBuffer& command);
    // To connection `session` while it is open; false when it is unknown or
    // its client has closed it. A command that makes no frame throws FrameError.
    bool sendTo(int session, const CommandBuffer& command);
    bool sendRawToLatest(const std::string& bytes);
    // Closes the newest connection as a server that drops its client does.
    bool closeLatest();

private:
    friend class FrameSession;
    void acceptLoop();
    void readLoop(FrameSession& session);
    void record(RecordedFrame frame);
    void markClosed(int session);

    FrameCodec codec_;
    Handler handler_;
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    uint16_t port_ = 0;
    std::thread acceptor_;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<std::unique_ptr<FrameSession>> sessions_;
    std::vector<int> closed_;
    std::vector<RecordedFrame> frames_;
    std::function<void(const RecordedFrame&)> observer_;
};

}  // namespace rurovaz::sim
