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
// On the wire the body is in the legacy code page (the servers' 8-bit text);
// inside, CommandBuffer and Frame bodies are UTF-8. The conversion lives here
// so that every program speaking frames converts the same way.
class FrameCodec {
public:
    static constexpr std::string_view kFixedField = "s0000001";

    // The marker must be 20 characters (FrameError otherwise); `codePage` is
    // the wire bodies' code page as iconv names it.
    FrameCodec(std::string startMarker, Scrambler scrambler, std::string codePage);
    // The settings' start marker, scrambler key and code page.
    explicit FrameCodec(const ServiceSettings& settings);

    // Length and payload, ready to send. A body with a character the code
    // page lacks, or one that grows past kMaxFramePayload, throws FrameError.
    std::string encode(const CommandBuffer& command) const;
    // The payload of one received frame. The marker and the fixed field are
    // not checked; a text shorter than the header, or whose code is not three
    // decimal digits, throws FrameError. A body byte outside the code page
    // becomes U+FFFD (logged), so one stray byte does not drop the connection.
    Frame decode(std::string_view payload) const;

private:
    std::string startMarker_;
    Scrambler scrambler_;
    std::string codePage_;
};

}  // namespace rurovaz
