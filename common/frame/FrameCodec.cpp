#include "common/frame/FrameCodec.h"

#include <cstdint>
#include <cstdio>

#include "common/settings/ServiceSettings.h"

namespace rurovaz {
namespace {

constexpr size_t kStartMarkerLength = 20;
constexpr size_t kCodeOffset = 28;
constexpr size_t kCodeLength = 3;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

FrameCodec::FrameCodec(std::string startMarker, Scrambler scrambler)
    : startMarker_(std::move(startMarker)), scrambler_(std::move(scrambler)) {
    if (startMarker_.size() != kStartMarkerLength) {
        throw FrameError("the frame start marker must be 20 characters, not " + std::to_string(startMarker_.size()));
    }
}

FrameCodec::FrameCodec(const ServiceSettings& settings)
    : FrameCodec(settings.markers.start, Scrambler(settings.scramblerKey)) {}

std::string FrameCodec::encode(const CommandBuffer& command) const {
    char code[kCodeLength + 1];
    std::snprintf(code, sizeof code, "%03d", command.code());

    const uint32_t length = static_cast<uint32_t>(kFrameHeaderLength + command.body().size());
    std::string frame;
    frame.reserve(4 + length);
    for (int shift = 0; shift < 32; shift += 8) {
        frame.push_back(static_cast<char>((length >> shift) & 0xFF));
    }
    frame.append(startMarker_).append(kFixedField).append(code).append(command.body());
    scrambler_.apply(std::span<char>(frame).subspan(4));
    return frame;
}

Frame FrameCodec::decode(std::string_view payload) const {
    if (payload.size() < kFrameHeaderLength) {
        throw FrameError("frame text of " + std::to_string(payload.size()) + " bytes is shorter than its " +
                         std::to_string(kFrameHeaderLength) + "-byte header");
    }
    const std::string text = scrambler_.apply(payload);
    Frame frame;
    for (size_t i = kCodeOffset; i < kCodeOffset + kCodeLength; ++i) {
        if (!isDigit(text[i])) {
            throw FrameError("frame message code is not three decimal digits");
        }
        frame.code = frame.code * 10 + (text[i] - '0');
    }
    frame.body = text.substr(kFrameHeaderLength);
    return frame;
}

}  // namespace rurovaz
