#pragma once

#include <atomic>
#include <chrono>
#include <memory>

#include "common/core/Clock.h"
#include "common/core/Thread.h"
#include "common/core/WindowSink.h"
#include "voice/engine/SoundConfig.h"
#include "voice/engine/SoundSession.h"
#include "voice/engine/SoundStream.h"
#include "voice/engine/StartupType.h"

namespace rurovaz::ambrix {

// The server role: listens at creation and serves one peer. The peer's own
// thread builds the sound objects when the peer connects, reads and discards
// its hand-shake, then reads packets for the player; this thread sends one
// packet of each capture object whenever one signals. No keep-alives.
// Later connections are not accepted: the role serves one call.
class TcpServer final : public Thread {
public:
    static constexpr Clock::Duration kEventWait = std::chrono::milliseconds(500);

    TcpServer(const StartupType& startup, const SoundConfig& config, WindowSink& window, SoundDevices& devices,
              Clock& clock = Clock::system());
    ~TcpServer() override;

    // The port listened on (the command line's, or the one picked for port 0); 0 when listening failed.
    uint16_t port() const { return port_; }

protected:
    void run() override;
    void onStop() override { event_.set(); }

private:
    // The peer's connection thread.
    class Peer final : public Thread {
    public:
        explicit Peer(TcpServer& server) : server_(server) {}
        ~Peer() override { stopAndJoin(); }

    protected:
        void run() override;
        void onStop() override;

    private:
        // Reads and discards the hand-shake; false when the connection ended.
        bool readHandshake();
        // Until the connection ends: lengths and packets for the player.
        void serve();

        TcpServer& server_;
    };

    const StartupType startup_;
    const SoundConfig config_;
    WindowSink& window_;
    SoundDevices& devices_;
    Clock& clock_;
    Event event_;
    platform::StopSignal stopAccepting_;
    std::unique_ptr<platform::TcpListener> listener_;
    uint16_t port_ = 0;
    std::unique_ptr<SoundStream> stream_;
    std::unique_ptr<SoundSession> session_;
    std::atomic<bool> success_{false};
    Peer peer_{*this};
};

}  // namespace rurovaz::ambrix
