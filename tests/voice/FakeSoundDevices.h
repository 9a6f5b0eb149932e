/*
 * Stands in for the sound hardware in the voice tests and computes the Opus packets they compare
 * with. A test sets the PCM first; a source opened after that plays its own copy from the
 * beginning and then reads zero bytes. Outputs write into the shared FakeSoundDevices object under
 * its mutex and signal a condition variable, so that a test thread can wait for playback running
 * on another thread. The packet helper encodes the same PCM directly with libopus, which gives the
 * expected bytes without going through the engine.
 */
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include <opus/opus.h>

#include "tools/tone/ToneSignal.h"
#include "voice/engine/SoundDevices.h"

namespace rurovaz::test {

using ambrix::CaptureKind;
using ambrix::PcmOutput;
using ambrix::PcmSource;
using ambrix::SoundDevices;
using tone::measuredFrequency;
using tone::tonePcm;

// Sources that give a fixed PCM in reads of a fixed size and then end, and an
// output that records what it was given.
class FakeSoundDevices final : public SoundDevices {
public:
    // Call this before a source is opened: openSource copies these two values, so a source already
    // made keeps the PCM it was given.
    void setSourcePcm(std::vector<uint8_t> pcm, size_t readSize) {
        pcm_ = std::move(pcm);
        readSize_ = readSize;
    }

    std::unique_ptr<PcmSource> openSource(CaptureKind kind) override {
        opened_.push_back(kind);
        return std::make_unique<Source>(pcm_, readSize_);
    }
    std::unique_ptr<PcmOutput> openOutput() override { return std::make_unique<Output>(*this); }
    bool hasLoopback() const override { return true; }

    const std::vector<CaptureKind>& opened() const { return opened_; }

    // The frame counts of the output's writes, once there are `count` (bounded wait).
    std::vector<size_t> awaitWrites(size_t count) {
        std::unique_lock<std::mutex> lock(mutex_);
        // The predicate covers writes made before the wait began. After ten seconds without enough
        // writes the shorter list is returned, so the caller's comparison fails instead of
        // hanging.
        written_.wait_for(lock, std::chrono::seconds(10), [&] { return writes_.size() >= count; });
        return writes_;
    }
    std::vector<int16_t> played() {
        std::lock_guard<std::mutex> guard(mutex_);
        return played_;
    }

private:
    class Source final : public PcmSource {
    public:
        Source(std::vector<uint8_t> pcm, size_t readSize) : pcm_(std::move(pcm)), readSize_(readSize) {}
        size_t read(uint8_t* buffer, size_t size) override {
            // The smallest of three limits wins: with 1920 bytes left, a read size of 1920 and a
            // buffer of 4096, the first read gives 1920 and the next gives 0, which is the end.
            const size_t count = std::min({size, readSize_, pcm_.size() - offset_});
            std::memcpy(buffer, pcm_.data() + offset_, count);
            offset_ += count;
            return count;
        }
        std::string name() const override { return "fake"; }

    private:
        std::vector<uint8_t> pcm_;
        size_t readSize_;
        size_t offset_ = 0;
    };

    class Output final : public PcmOutput {
    public:
        // The fake must outlive its outputs, as they hold a plain reference to it.
        explicit Output(FakeSoundDevices& owner) : owner_(owner) {}
        void write(const int16_t* interleaved, size_t frames) override {
            {
                std::lock_guard<std::mutex> guard(owner_.mutex_);
                owner_.writes_.push_back(frames);
                // A frame is one left and one right sample, so 168 frames append 336 values.
                owner_.played_.insert(owner_.played_.end(), interleaved, interleaved + frames * 2);
            }
            // Signalled after the inner block has released the mutex, so a woken waiter can take
            // it at once.
            owner_.written_.notify_all();
        }

    private:
        FakeSoundDevices& owner_;
    };

    std::vector<uint8_t> pcm_;
    size_t readSize_ = 1920;
    std::vector<CaptureKind> opened_;
    std::mutex mutex_;
    std::condition_variable written_;
    std::vector<size_t> writes_;
    std::vector<int16_t> played_;
};

// What libopus itself makes of each whole 480-sample frame, with a fresh encoder of the module's format.
inline std::vector<std::vector<uint8_t>> referencePackets(const std::vector<uint8_t>& pcm) {
    int error = 0;
    OpusEncoder* encoder = opus_encoder_create(48000, 2, OPUS_APPLICATION_RESTRICTED_LOWDELAY, &error);
    std::vector<std::vector<uint8_t>> packets;
    // A step of 1920 bytes is 480 frames of two 16-bit samples. A shorter tail is dropped: 2000
    // bytes give one packet. The encoder keeps state between frames, so a later packet also
    // depends on the ones before it.
    for (size_t offset = 0; offset + 1920 <= pcm.size(); offset += 1920) {
        std::vector<int16_t> frame(960);
        std::memcpy(frame.data(), &pcm[offset], 1920);
        std::vector<uint8_t> packet(1920);
        const int length = opus_encode(encoder, frame.data(), 480, packet.data(), 1920);
        packet.resize(static_cast<size_t>(length));
        packets.push_back(packet);
    }
    opus_encoder_destroy(encoder);
    return packets;
}

}  // namespace rurovaz::test
