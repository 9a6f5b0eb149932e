#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The launcher's pipe "\\.\pipe\master<pipe ID>": the viewer started for a
// connection checks in on it ("checkClient:<session ID>", answered "acceptok"
// or "dont_accept") and keeps it open for the session; any client may have an
// event code posted to the launcher's main window ("MyMsg <code>"). Every
// message is a text followed by its zero byte.
namespace rurovaz::launcher_pipe {

inline constexpr std::string_view kCheckClient = "checkClient:";
inline constexpr std::string_view kPostCommand = "MyMsg ";
// The replies as written: each with its zero byte (9 and 12 bytes).
inline constexpr std::string_view kAccept{"acceptok", 9};
inline constexpr std::string_view kRefuse{"dont_accept", 12};

// The launcher reads a message with one read of at most this many bytes.
inline constexpr size_t kRequestLimit = 512;
// The viewer reads the reply with one read of at most this many bytes.
inline constexpr size_t kReplyLimit = 256;
// The viewer builds its check-in in a buffer of this size, zero byte included.
inline constexpr size_t kCheckInBuffer = 128;
// The launcher keeps at most this much of a checked-in ID.
inline constexpr size_t kMaxIdLength = 31;

// The pipe's name for a connection's pipe ID (the viewer's argument "pipe").
std::string pipeName(std::string_view pipeId);

// The viewer's check-in, zero byte included.
std::string checkInMessage(std::string_view sessionId);

// What one message (its text up to the first zero byte) asks the launcher for:
// "checkClient:" or "MyMsg " anywhere in it; anything else asks for nothing.
struct Request {
    enum class Kind { None, CheckIn, PostCommand };
    Kind kind = Kind::None;
    std::string id;   // CheckIn: the text after the first ':', cut at its first '@' and to kMaxIdLength
    int command = 0;  // PostCommand: the number after "MyMsg " (0 when there is none)
};
Request parseRequest(std::string_view text);

// How the viewer reads that answer: "dont_accept" anywhere in it refuses,
// anything else accepts.
bool isRefusal(std::string_view reply);

}  // namespace rurovaz::launcher_pipe
