#include "voice/engine/PcmWaveOut.h"

#include <cstring>

#include "voice/engine/WindowMessages.h"

namespace rurovaz::ambrix {

PcmWaveOut::PcmWaveOut(SoundDevices& devices, WindowSink& window)
    : window_(window), scratch_(static_cast<size_t>(kMaxDecodedSamples) * kChannels) {
    try {
        decoder_ = std::make_unique<FrameDecoder>();
    } catch (const CodecError& e) {
        postLog(e.what());
        return;
    }
    ring_.assign(static_cast<size_t>(kSlots) * kSlotBytes, 0);
    lengths_.assign(kSlots, 0);
    try {
        output_ = devices.openOutput();
    } catch (const DeviceError& e) {
        postLog(e.what());
    }
}

PcmWaveOut::~PcmWaveOut() { stopAndJoin(); }

void PcmWaveOut::postLog(const std::string& text) { window_.post(logMessage(text)); }

void PcmWaveOut::writeBuffer(const uint8_t* bytes, size_t length) {
    if (length == 0) {
        return;
    }
    if (!decoder_) {
        postLog("Player WriteBuffer Exception : no decoder");
        return;
    }
    const int index = now_.load(std::memory_order_relaxed);
    const int decoded = decoder_->decode(bytes, static_cast<int>(length), scratch_.data());
    if (decoded < 0) {
        postLog("Player WriteBuffer Exception : opus_decode error " + std::to_string(decoded));
        return;
    }
    if (decoded <= skip_) {
        skip_ -= decoded;
        return;
    }
    const size_t values = static_cast<size_t>(decoded - skip_) * kChannels;
    std::memcpy(slot(index), &scratch_[static_cast<size_t>(skip_) * kChannels], values * sizeof(int16_t));
    lengths_[index] = values * sizeof(int16_t);
    skip_ = 0;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        now_.store(next(index), std::memory_order_release);
    }
    filled_.notify_one();
}

void PcmWaveOut::onStop() {
    std::lock_guard<std::mutex> guard(mutex_);
    filled_.notify_all();
}

void PcmWaveOut::run() {
    while (!isStopping()) {
        int index = 0;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            filled_.wait(lock, [&] { return isStopping() || now_.load(std::memory_order_acquire) != play_.load(); });
            if (isStopping()) {
                return;
            }
            index = play_.load();
        }
        if (output_) {
            try {
                output_->write(slot(index), lengths_[index] / (kChannels * sizeof(int16_t)));
            } catch (const DeviceError& e) {
                postLog(std::string("Pa_WriteStream error : ") + e.what());
            }
        }
        play_.store(next(index));
    }
}

}  // namespace rurovaz::ambrix
