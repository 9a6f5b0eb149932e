#include "voice/engine/SoundCapture.h"

#include <cstring>

#include "voice/engine/WindowMessages.h"

namespace rurovaz::ambrix {

SoundCapture::SoundCapture(CaptureKind kind, SoundDevices& devices, Event& event, WindowSink& window, size_t readBytes)
    : kind_(kind),
      devices_(devices),
      event_(event),
      window_(window),
      readBytes_(readBytes),
      ring_([this](const std::string& line) { postLog(line); }) {
    try {
        encoder_ = std::make_unique<FrameEncoder>();
    } catch (const CodecError& e) {
        postLog(e.what());
    }
}

SoundCapture::~SoundCapture() { stopAndJoin(); }

void SoundCapture::postLog(const std::string& text) {
    std::string line = kind_ == CaptureKind::Loopback ? "OverVista : " : "UnderVista : ";
    if (kind_ == CaptureKind::Microphone) {
        line += "MicCapture : ";
    }
    // Queued: a capture thread never waits for the window.
    window_.post(logMessage(line + text));
}

void SoundCapture::run() {
    std::unique_ptr<PcmSource> source;
    try {
        source = devices_.openSource(kind_);
        postLog("DefaultDevice : " + source->name());
        std::vector<uint8_t> buffer(readBytes_);
        while (!isStopping()) {
            const size_t got = source->read(buffer.data(), buffer.size());
            if (got == 0) {
                postLog("Capture End");
                return;
            }
            gather(buffer.data(), got);
        }
    } catch (const Exception& e) {
        postLog(std::string("ERRRRR : ") + e.what());
    }
}

void SoundCapture::gather(const uint8_t* pcm, size_t size) {
    pending_.insert(pending_.end(), pcm, pcm + size);
    size_t used = 0;
    std::vector<int16_t> frame(kFrameSamples * kChannels);
    uint8_t packet[kFrameBytes];
    while (pending_.size() - used >= kFrameBytes) {
        if (encoder_ && !isStopping()) {
            std::memcpy(frame.data(), &pending_[used], kFrameBytes);
            // The PCM's byte count bounds the packet, as for any full frame.
            const int result = encoder_->encode(frame.data(), packet, static_cast<int>(kFrameBytes));
            ring_.store(packet, result);
            event_.set();
        }
        used += kFrameBytes;
    }
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(used));
}

}  // namespace rurovaz::ambrix
