#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "common/core/Exception.h"

namespace rurovaz {

// A server frame that is malformed, too long, or cut short.
class FrameError : public ProtocolError {
public:
    using ProtocolError::ProtocolError;
};

// Every item of a frame body, the last one included, ends with this.
constexpr std::string_view kFrameItemSeparator = "|!#!|";

// The largest payload (scrambled text) of a frame, in either direction.
constexpr size_t kMaxFramePayload = 4096;
// Start marker (20), fixed field "s0000001" (8), message code "%03d" (3).
constexpr size_t kFrameHeaderLength = 31;

// A message code and the body that is built by appending KEY=VALUE items.
class CommandBuffer {
public:
    // Bounded so that every frame we write fits the payload limit that
    // readers, ours included, enforce.
    static constexpr size_t kMaxBodyLength = kMaxFramePayload - kFrameHeaderLength;

    // The code must fit "%03d" in three digits: 0 to 999, else FrameError.
    explicit CommandBuffer(int code);

    // Appends key, '=', value and the separator. An item that would take the
    // body past kMaxBodyLength throws FrameError and leaves the body unchanged.
    CommandBuffer& append(std::string_view key, std::string_view value);
    // Appends text as it stands (a closing "\r\n" some senders put after the
    // last item); bounded like append().
    CommandBuffer& appendText(std::string_view text);

    int code() const { return code_; }
    const std::string& body() const { return body_; }

private:
    int code_;
    std::string body_;
};

}  // namespace rurovaz
