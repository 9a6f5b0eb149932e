#pragma once

#include <string>
#include <string_view>

#include "common/frame/CommandBuffer.h"
#include "common/frame/Scrambler.h"

namespace rurovaz {

struct ServiceSettings;

// A received frame's message code and body.
struct Frame {
    int code = 0;
    std::string body;
};

// Frames on the main-server and gateway connections: a 4-byte little-endian
// signed length N, then N bytes of scrambled text. The text is the start
// marker, "s0000001", the code as "%03d" and the body, with no terminator.
class FrameCodec {
public:
    static constexpr std::string_view kFixedField = "s0000001";

    // The marker must be 20 characters (FrameError otherwise).
    FrameCodec(std::string startMarker, Scrambler scrambler);
    // The settings' start marker and scrambler key.
    explicit FrameCodec(const ServiceSettings& settings);

    // Length and payload, ready to send.
    std::string encode(const CommandBuffer& command) const;
    // The payload of one received frame. The marker and the fixed field are
    // not checked; a text shorter than the header, or whose code is not three
    // decimal digits, throws FrameError.
    Frame decode(std::string_view payload) const;

private:
    std::string startMarker_;
    Scrambler scrambler_;
};

}  // namespace rurovaz
