/*
 * Wraps one Opus encoder and one decoder, each owning its library state for life. That state
 * carries over between packets, so each stream needs its own object.
 */
#include "voice/engine/OpusCodec.h"

#include <opus/opus.h>

namespace rurovaz::ambrix {

FrameEncoder::FrameEncoder() {
    int error = OPUS_OK;
    encoder_ = opus_encoder_create(kSampleRate, kChannels, kOpusApplication, &error);
    if (error != OPUS_OK || encoder_ == nullptr) {
        throw CodecError("opus_encoder_create error : " + std::to_string(error), error);
    }
}

FrameEncoder::~FrameEncoder() { opus_encoder_destroy(encoder_); }

int FrameEncoder::encode(const int16_t* frame, uint8_t* packet, int capacity) {
    // Opus counts samples per channel: 480 here means 960 values in `frame`.
    return opus_encode(encoder_, frame, kFrameSamples, packet, capacity);
}

FrameDecoder::FrameDecoder() {
    int error = OPUS_OK;
    decoder_ = opus_decoder_create(kSampleRate, kChannels, &error);
    if (error != OPUS_OK || decoder_ == nullptr) {
        throw CodecError("opus_decoder_create Error : " + std::to_string(error), error);
    }
}

FrameDecoder::~FrameDecoder() { opus_decoder_destroy(decoder_); }

int FrameDecoder::decode(const uint8_t* packet, int length, int16_t* pcm) {
    // The limit is also per channel, so `pcm` needs 5,760 * 2 = 11,520 values.
    return opus_decode(decoder_, packet, length, pcm, kMaxDecodedSamples, 0);
}

}  // namespace rurovaz::ambrix
