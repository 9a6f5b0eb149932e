#pragma once

#include <atomic>
#include <chrono>
#include <memory>

#include "common/core/Clock.h"
#include "common/core/Thread.h"
#include "common/core/WindowSink.h"
#include "voice/engine/PacketReceiver.h"
#include "voice/engine/SoundConfig.h"
#include "voice/engine/SoundSession.h"
#include "voice/engine/SoundStream.h"
#include "voice/engine/StartupType.h"

namespace rurovaz::ambrix {

// Posts the window message that ends the program for a fault that ends the
// connection; true for those, false for a fault that is only logged.
bool reportConnectionEnd(StreamFault fault, WindowSink& window);

// The client role's receive thread: reads lengths and packets and hands each
// packet to the player. When it ends, for any reason, it sets the shared event
// so that the sending thread notices at once.
class TcpPlayer final : public Thread {
public:
    TcpPlayer(PcmWaveOut* player, SoundStream& stream, Event& event, WindowSink& window);
    ~TcpPlayer() override;

    bool hasEnded() const { return ended_.load(); }

protected:
    void run() override;
    void onStop() override { stream_.abort(); }

private:
    // False when the session ends.
    bool receiveOne();

    SoundStream& stream_;
    PacketReceiver receiver_;
    Event& event_;
    WindowSink& window_;
    std::atomic<bool> ended_{false};
};

// The client role: connects at creation (read time-out 5 s), sends the sound
// hand-shake, builds the sound objects and the receive thread; its own body
// sends a keep-alive every two minutes and, whenever a capture object signals,
// one packet of each capture object.
class TcpClient final : public Thread {
public:
    static constexpr Clock::Duration kReadTimeout = std::chrono::seconds(5);
    static constexpr Clock::Duration kKeepAliveInterval = std::chrono::minutes(2);
    static constexpr Clock::Duration kEventWait = std::chrono::milliseconds(500);

    TcpClient(const StartupType& startup, const SoundConfig& config, WindowSink& window, SoundDevices& devices,
              Clock& clock = Clock::system());
    ~TcpClient() override;

    bool isConnected() const { return stream_ != nullptr; }

protected:
    void run() override;
    void onStop() override { event_.set(); }

private:
    void connected(const StartupType& startup, const SoundConfig& config, SoundDevices& devices);
    // False when the session ends.
    bool sendKeepAlive();

    WindowSink& window_;
    Clock& clock_;
    Event event_;
    std::unique_ptr<SoundStream> stream_;
    std::unique_ptr<SoundSession> session_;
    std::unique_ptr<TcpPlayer> receiver_;
};

}  // namespace rurovaz::ambrix
