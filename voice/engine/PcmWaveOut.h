#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/core/Thread.h"
#include "common/core/WindowSink.h"
#include "voice/engine/OpusCodec.h"
#include "voice/engine/SoundDevices.h"

namespace rurovaz::ambrix {

// Playback: decodes each received packet into the next slot of a 256-slot
// ring and plays the slots in order on its own thread. The first 312 decoded
// samples per channel (the decoder's pre-skip) are dropped. A slot holds the
// most one packet can decode to (120 ms of stereo); the ring is allocated once.
// One producer (writeBuffer) and one consumer (the play thread); the producer
// completes a slot before it advances.
class PcmWaveOut final : public Thread {
public:
    static constexpr int kSlots = 256;
    static constexpr size_t kSlotBytes = kMaxDecodedSamples * kChannels * sizeof(int16_t);
    static constexpr int kPreSkip = 312;

    // Decoder or output failures are logged to the window; every later write then only logs.
    PcmWaveOut(SoundDevices& devices, WindowSink& window);
    ~PcmWaveOut() override;

    // One received packet; a length of 0 does nothing.
    void writeBuffer(const uint8_t* bytes, size_t length);

    int nowIndex() const { return now_.load(); }
    int playIndex() const { return play_.load(); }

protected:
    void run() override;
    void onStop() override;

private:
    static int next(int index) { return index == kSlots - 1 ? 0 : index + 1; }
    void postLog(const std::string& text);
    int16_t* slot(int index) { return reinterpret_cast<int16_t*>(&ring_[static_cast<size_t>(index) * kSlotBytes]); }

    WindowSink& window_;
    std::unique_ptr<FrameDecoder> decoder_;
    std::unique_ptr<PcmOutput> output_;
    std::vector<uint8_t> ring_;
    std::vector<size_t> lengths_;
    std::vector<int16_t> scratch_;
    int skip_ = kPreSkip;
    std::atomic<int> now_{0};
    std::atomic<int> play_{0};
    std::mutex mutex_;
    std::condition_variable filled_;
};

}  // namespace rurovaz::ambrix
