/*
 * Carries the connecting side of a sound call on two threads that share one stream and one
 * manual-reset event. Connecting, the hand-shake and the set-up of the sound session happen in the
 * TcpClient constructor, on the caller's thread; failures there are logged, not thrown. After that
 * TcpPlayer blocks on incoming data while TcpClient::run sleeps on the event and does the sending.
 * Either side can end the call, and the window hears of it through reportConnectionEnd.
 */
#include "voice/engine/TcpClient.h"

#include "common/core/Log.h"
#include "voice/engine/SoundWire.h"
#include "voice/engine/WindowMessages.h"

namespace rurovaz::ambrix {

bool reportConnectionEnd(StreamFault fault, WindowSink& window) {
    switch (fault) {
        case StreamFault::PeerClosed:
            window.post(plainMessage(kSocketClosedMessage));
            return true;
        case StreamFault::Aborted:
            window.post(plainMessage(kConnectionAbortMessage));
            return true;
        case StreamFault::Other:
            break;
    }
    return false;
}

TcpPlayer::TcpPlayer(PcmWaveOut* player, SoundStream& stream, Event& event, WindowSink& window)
    : stream_(stream), receiver_(stream, player, PacketReceiver::kClientTexts), event_(event), window_(window) {}

// The thread has to be joined here: once the base destructor runs, virtual calls no longer reach
// this class's onStop, and the members that run() uses are gone.
TcpPlayer::~TcpPlayer() { stopAndJoin(); }

void TcpPlayer::run() {
    while (!isStopping() && stream_.waitInput() && receiveOne()) {
    }
    Log::write("Exit");
    // The flag goes up before the event. The sending thread tests it only after a wake-up, so in
    // the other order it could look too early and then reset the event.
    ended_ = true;
    event_.set();
}

bool TcpPlayer::receiveOne() {
    const auto fault = receiver_.receiveOne();
    // True means go on. A fault during a stop comes from our own abort in onStop, so it is not
    // reported, and run() then leaves through isStopping().
    return !fault || isStopping() || !reportConnectionEnd(*fault, window_);
}

TcpClient::TcpClient(const StartupType& startup, const SoundConfig& config, WindowSink& window, SoundDevices& devices,
                     Clock& clock)
    : window_(window), clock_(clock), event_(Event::Reset::Manual, clock) {
    Log::write("Connect IP : %s, %d", startup.connectIp().c_str(), startup.port());
    try {
        // Checked before the cast to 16 bits, which would turn 70000 into 4464.
        if (startup.port() < 0 || startup.port() > 0xFFFF) {
            throw StreamError("port out of range", EINVAL, StreamFault::Other);
        }
        auto stream = std::make_unique<SoundStream>(clock_, kReadTimeout);
        stream->connect(startup.connectIp(), static_cast<uint16_t>(startup.port()));
        // Stored only after connect() succeeded, since isConnected() merely tests this pointer.
        stream_ = std::move(stream);
    } catch (const Exception& e) {
        Log::write("TCPClient Exception : %s", e.what());
        return;
    }
    try {
        connected(startup, config, devices);
    } catch (const Exception& e) {
        Log::write("TCPClient Exception : %s", e.what());
    }
}

TcpClient::~TcpClient() {
    // The sending thread goes first because it uses all three objects. The receiver is destroyed
    // before the session, whose player it was given.
    stopAndJoin();
    if (receiver_) {
        receiver_->requestStop();
        receiver_->join();
    }
    if (stream_) {
        stream_->abort();
    }
    receiver_.reset();
    session_.reset();
}

void TcpClient::connected(const StartupType& startup, const SoundConfig& config, SoundDevices& devices) {
    const std::string handshake = soundHandshake(config.markers, startup.qoraCid(), config.codePage);
    // The hand-shake must precede every length on the wire, as the server reads it by byte count.
    stream_->write(handshake.data(), handshake.size());
    Log::write("Server Connected DATA : %s, %zu", handshake.c_str(), handshake.size());
    const RolePlan plan = RolePlan::of(startup.moduleType(), startup.functionType(), devices.hasLoopback());
    session_ = std::make_unique<SoundSession>(plan, devices, event_, window_, config.sound.packetSize);
    if (session_->player() != nullptr) {
        receiver_ = std::make_unique<TcpPlayer>(session_->player(), *stream_, event_, window_);
        receiver_->resume();
    }
}

bool TcpClient::sendKeepAlive() {
    Log::write("Ping Send");
    const auto length = encodeLength(0);
    try {
        stream_->write(length.data(), length.size());
    } catch (const StreamError& e) {
        Log::write("Ping Send : %s", e.what());
        return !reportConnectionEnd(e.fault(), window_);
    }
    return true;
}

void TcpClient::run() {
    Clock::TimePoint lastKeepAlive = clock_.now();
    while (!isStopping()) {
        // Tested before the wait, because a wait that times out skips the rest of the loop. With
        // waits of 500 ms a keep-alive is at most about half a second late, plus any time spent
        // sending.
        if (stream_ && clock_.now() - lastKeepAlive >= kKeepAliveInterval) {
            lastKeepAlive = clock_.now();
            if (!sendKeepAlive()) {
                return;
            }
        }
        if (!event_.wait(kEventWait) || isStopping()) {
            continue;
        }
        if (receiver_ && receiver_->hasEnded()) {
            return;
        }
        if (session_) {
            if (const auto fault = session_->sendPending(*stream_, "FSoundCaptureUnderVista")) {
                reportConnectionEnd(*fault, window_);
                return;
            }
        }
        event_.reset();
    }
}

}  // namespace rurovaz::ambrix
