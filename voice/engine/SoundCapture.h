#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/core/Clock.h"
#include "common/core/Thread.h"
#include "common/core/WindowSink.h"
#include "voice/engine/CaptureRing.h"
#include "voice/engine/OpusCodec.h"
#include "voice/engine/SoundDevices.h"

namespace rurovaz::ambrix {

// One capture object: reads PCM from its source on its own thread, encodes
// every whole 10 ms frame into one Opus packet, stores it in its ring and sets
// the network thread's event. A read that ends short of a frame is kept until
// the frame is complete, so the encoder never reads beyond gathered samples.
class SoundCapture final : public Thread {
public:
    // `readBytes`: bytes per source read ("packet_size" of sound.ini). Encoder
    // and device failures are only logged to the window; the network thread then
    // finds no packets.
    SoundCapture(CaptureKind kind, SoundDevices& devices, Event& event, WindowSink& window, size_t readBytes);
    ~SoundCapture() override;

    // The next finished packet (see CaptureRing::getBuffer).
    bool getBuffer(std::vector<uint8_t>& bytes) { return ring_.getBuffer(bytes); }
    CaptureKind kind() const { return kind_; }

protected:
    void run() override;

private:
    void postLog(const std::string& text);
    void gather(const uint8_t* pcm, size_t size);

    const CaptureKind kind_;
    SoundDevices& devices_;
    Event& event_;
    WindowSink& window_;
    const size_t readBytes_;
    CaptureRing ring_;
    std::unique_ptr<FrameEncoder> encoder_;
    std::vector<uint8_t> pending_;
};

}  // namespace rurovaz::ambrix
