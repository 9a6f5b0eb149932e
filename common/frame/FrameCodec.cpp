/*
 * Turns a CommandBuffer into the bytes of one wire frame, and a received payload back into a
 * Frame. encode() converts the body to the legacy code page, puts the header before it and
 * scrambles everything after the length; decode() reverses this on a payload whose length bytes
 * the caller has already taken off. Sending refuses text that the code page cannot hold, while
 * receiving replaces bytes it cannot read.
 */
#include "common/frame/FrameCodec.h"

#include <cstdint>
#include <cstdio>

#include "common/core/Log.h"
#include "common/settings/ServiceSettings.h"
#include "common/text/CodePage.h"

namespace rurovaz {
namespace {

constexpr size_t kStartMarkerLength = 20;
// The 20-character marker and the 8-character fixed field come first: 20 + 8 = 28.
constexpr size_t kCodeOffset = 28;
constexpr size_t kCodeLength = 3;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

FrameCodec::FrameCodec(std::string startMarker, Scrambler scrambler, std::string codePage)
    : startMarker_(std::move(startMarker)), scrambler_(std::move(scrambler)), codePage_(std::move(codePage)) {
    // The fixed offset at which decode() reads the code holds only for a marker of this length.
    if (startMarker_.size() != kStartMarkerLength) {
        throw FrameError("the frame start marker must be 20 characters, not " + std::to_string(startMarker_.size()));
    }
}

FrameCodec::FrameCodec(const ServiceSettings& settings)
    : FrameCodec(settings.markers.start, Scrambler(settings.scramblerKey), settings.codePage) {}

std::string FrameCodec::encode(const CommandBuffer& command) const {
    char code[kCodeLength + 1];
    std::snprintf(code, sizeof code, "%03d", command.code());

    std::string body;
    try {
        body = codepage::toLegacy(command.body(), codePage_);
    } catch (const CodePageError& e) {
        throw FrameError("body of message " + std::string(code) + " cannot be sent in " + codePage_ + ": " + e.what());
    }
    // CommandBuffer bounded the UTF-8 body, but a code page may need more bytes for some
    // characters, so the converted size is checked again.
    if (body.size() > kMaxFramePayload - kFrameHeaderLength) {
        throw FrameError("body of message " + std::string(code) + " takes " + std::to_string(body.size()) +
                         " bytes in " + codePage_ + ", more than a frame holds");
    }
    const uint32_t length = static_cast<uint32_t>(kFrameHeaderLength + body.size());
    std::string frame;
    frame.reserve(4 + length);
    for (int shift = 0; shift < 32; shift += 8) {
        // Lowest byte first. The length leaves out its own four bytes: a 10-byte body gives 31 +
        // 10 = 41, sent as 29 00 00 00 in hex.
        frame.push_back(static_cast<char>((length >> shift) & 0xFF));
    }
    frame.append(startMarker_).append(kFixedField).append(code).append(body);
    // The length stays unscrambled, since the receiver needs it to know how much to read.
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
    codepage::LenientText body =
        codepage::fromLegacyLenient(std::string_view(text).substr(kFrameHeaderLength), codePage_);
    if (body.replaced > 0) {
        Log::write("message %03d: %zu bytes of its body are not %s text, kept as U+FFFD", frame.code, body.replaced,
                   codePage_.c_str());
    }
    frame.body = std::move(body.utf8);
    return frame;
}

}  // namespace rurovaz
