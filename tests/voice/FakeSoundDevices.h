#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include <opus/opus.h>

#include "voice/engine/SoundDevices.h"

namespace rurovaz::test {

using ambrix::CaptureKind;
using ambrix::PcmOutput;
using ambrix::PcmSource;
using ambrix::SoundDevices;

// Sources that give a fixed PCM in reads of a fixed size and then end, and an
// output that records what it was given.
class FakeSoundDevices final : public SoundDevices {
public:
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
        explicit Output(FakeSoundDevices& owner) : owner_(owner) {}
        void write(const int16_t* interleaved, size_t frames) override {
            {
                std::lock_guard<std::mutex> guard(owner_.mutex_);
                owner_.writes_.push_back(frames);
                owner_.played_.insert(owner_.played_.end(), interleaved, interleaved + frames * 2);
            }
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

// `frames` stereo frames of a sine tone at 48 kHz, both channels alike, little-endian bytes.
inline std::vector<uint8_t> tonePcm(double frequency, size_t frames, double amplitude = 8000.0) {
    std::vector<uint8_t> pcm;
    pcm.reserve(frames * 4);
    for (size_t i = 0; i < frames; ++i) {
        const auto value = static_cast<int16_t>(amplitude * std::sin(2.0 * 3.14159265358979 * frequency * i / 48000.0));
        const auto bits = static_cast<uint16_t>(value);
        for (int channel = 0; channel < 2; ++channel) {
            pcm.push_back(static_cast<uint8_t>(bits));
            pcm.push_back(static_cast<uint8_t>(bits >> 8));
        }
    }
    return pcm;
}

// What libopus itself makes of each whole 480-sample frame, with a fresh encoder of the module's format.
inline std::vector<std::vector<uint8_t>> referencePackets(const std::vector<uint8_t>& pcm) {
    int error = 0;
    OpusEncoder* encoder = opus_encoder_create(48000, 2, OPUS_APPLICATION_RESTRICTED_LOWDELAY, &error);
    std::vector<std::vector<uint8_t>> packets;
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

// The tone's frequency from the rising zero crossings of the left channel, each placed between its two samples:
// the median period between them, so that a gap or a click in what was heard (a loaded machine drops audio now and
// then) does not move it.
inline double measuredFrequency(const std::vector<int16_t>& interleaved) {
    std::vector<double> crossings;
    for (size_t i = 2; i < interleaved.size(); i += 2) {
        const double before = interleaved[i - 2];
        const double after = interleaved[i];
        if (before < 0 && after >= 0) {
            crossings.push_back(static_cast<double>(i / 2 - 1) + -before / (after - before));
        }
    }
    if (crossings.size() < 2) {
        return 0.0;
    }
    std::vector<double> periods(crossings.size() - 1);
    for (size_t i = 1; i < crossings.size(); ++i) {
        periods[i - 1] = crossings[i] - crossings[i - 1];
    }
    std::nth_element(periods.begin(), periods.begin() + static_cast<std::ptrdiff_t>(periods.size() / 2), periods.end());
    return 48000.0 / periods[periods.size() / 2];
}

}  // namespace rurovaz::test
