#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The bytes between a window endpoint and the programs that reach it. Only our
// own programs speak it, and only on the same machine.
//
// One connection carries one request and its reply. All numbers are
// little-endian.
//
// Request: a 20-byte header, then `size` bytes of data.
//   offset  0  u8   kind: 1 query (the endpoint answers with its title),
//                   2 command (a WM_COMMAND identifier), 3 user message (a number
//                   and one integer parameter), 4 copy-data (a tag and bytes),
//                   5 bring to front, 6 close
//   offset  1  u8   flags: bit 0 post (reply on delivery, not after handling);
//                   only commands, user messages, bring to front and close may be
//                   posted; other bits are zero
//   offset  2  u16  zero
//   offset  4  u32  code: the command identifier, the message number or the copy-data tag
//   offset  8  i64  parameter of a user message, else zero
//   offset 16  u32  size of the data: copy-data only, at most 65,536; zero otherwise
//
// Reply: a 16-byte header, then `size` bytes of text.
//   offset  0  u8   status: 0 done (handled, or for a post delivered), 1 bad request,
//                   2 the endpoint's queue is full, 3 the handler failed
//   offset  1  u8[3] zero
//   offset  4  i64  result: what the handler returned for copy-data, else zero
//   offset 12  u32  size of the text: the UTF-8 title for a query, at most 4,096; zero otherwise
namespace rurovaz::platform::window_wire {

enum class Kind : uint8_t { Query = 1, Command = 2, UserMessage = 3, CopyData = 4, BringToFront = 5, Close = 6 };
enum class Status : uint8_t { Done = 0, BadRequest = 1, QueueFull = 2, HandlerFailed = 3 };

constexpr size_t kRequestHeaderSize = 20;
constexpr size_t kReplyHeaderSize = 16;
constexpr size_t kMaxCopyDataSize = 65536;
constexpr size_t kMaxTitleSize = 4096;
constexpr uint8_t kPostFlag = 0x01;

struct RequestHeader {
    Kind kind = Kind::Query;
    bool post = false;
    uint32_t code = 0;
    int64_t parameter = 0;
    uint32_t size = 0;
};

struct ReplyHeader {
    Status status = Status::Done;
    int64_t result = 0;
    uint32_t size = 0;
};

// Header and data, ready to send. Throws ProtocolError for a request that breaks the rules above.
std::vector<uint8_t> encodeRequest(const RequestHeader& header, std::span<const uint8_t> data);
// Throws ProtocolError for anything that breaks the rules above.
RequestHeader decodeRequestHeader(std::span<const uint8_t, kRequestHeaderSize> bytes);

// Header and text, ready to send; a title is cut to kMaxTitleSize bytes.
std::vector<uint8_t> encodeReply(Status status, int64_t result, std::string_view text);
// Throws ProtocolError for anything that breaks the rules above.
ReplyHeader decodeReplyHeader(std::span<const uint8_t, kReplyHeaderSize> bytes);

}  // namespace rurovaz::platform::window_wire
