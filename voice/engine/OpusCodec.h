#pragma once

#include <cstddef>
#include <cstdint>

#include "common/core/Exception.h"

struct OpusEncoder;
struct OpusDecoder;

// One Opus encoder and one decoder for the module's single format: 48,000 Hz,
// two interleaved 16-bit channels, 10 ms (480-sample) frames.
namespace rurovaz::ambrix {

inline constexpr int kSampleRate = 48000;
inline constexpr int kChannels = 2;
inline constexpr int kFrameSamples = 480;
inline constexpr size_t kFrameBytes = kFrameSamples * kChannels * sizeof(int16_t);  // 1,920
// The most a decoder may give for one packet (120 ms), per channel.
inline constexpr int kMaxDecodedSamples = 5760;
// Opus restricted low-delay application.
inline constexpr int kOpusApplication = 2051;

// The library refused to create an encoder or decoder; errorNumber() is its code.
class CodecError : public SystemError {
public:
    using SystemError::SystemError;
};

class FrameEncoder {
public:
    // Library defaults for every control (bit rate, complexity...). Throws CodecError.
    FrameEncoder();
    ~FrameEncoder();
    FrameEncoder(const FrameEncoder&) = delete;
    FrameEncoder& operator=(const FrameEncoder&) = delete;

    // One frame of kFrameSamples interleaved pairs into at most `capacity` bytes:
    // the packet length, or the library's negative error code.
    int encode(const int16_t* frame, uint8_t* packet, int capacity);

private:
    OpusEncoder* encoder_ = nullptr;
};

class FrameDecoder {
public:
    // Throws CodecError.
    FrameDecoder();
    ~FrameDecoder();
    FrameDecoder(const FrameDecoder&) = delete;
    FrameDecoder& operator=(const FrameDecoder&) = delete;

    // Samples per channel written to `pcm` (room for kMaxDecodedSamples pairs),
    // or the library's negative error code. No forward error correction.
    int decode(const uint8_t* packet, int length, int16_t* pcm);

private:
    OpusDecoder* decoder_ = nullptr;
};

}  // namespace rurovaz::ambrix
