// Window endpoint requests and replies come from another process; their
// decoders must take any bytes, and what they accept must encode back the same.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "common/core/Exception.h"
#include "platform/ipc/WindowWire.h"

using namespace rurovaz::platform::window_wire;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size >= kRequestHeaderSize) {
        const std::span<const uint8_t, kRequestHeaderSize> head(data, kRequestHeaderSize);
        try {
            const RequestHeader header = decodeRequestHeader(head);
            if (header.size > kMaxCopyDataSize) {
                __builtin_trap();  // the endpoint allocates this much
            }
            const std::vector<uint8_t> body(header.size);
            const std::vector<uint8_t> again = encodeRequest(header, body);
            if (std::memcmp(again.data(), data, kRequestHeaderSize) != 0) {
                __builtin_trap();
            }
        } catch (const rurovaz::ProtocolError&) {
        }
    }
    if (size >= kReplyHeaderSize) {
        const std::span<const uint8_t, kReplyHeaderSize> head(data, kReplyHeaderSize);
        try {
            const ReplyHeader header = decodeReplyHeader(head);
            if (header.size > kMaxTitleSize) {
                __builtin_trap();  // the sender allocates this much
            }
            const std::vector<uint8_t> again = encodeReply(header.status, header.result, std::string(header.size, 'x'));
            if (std::memcmp(again.data(), data, kReplyHeaderSize) != 0) {
                __builtin_trap();
            }
        } catch (const rurovaz::ProtocolError&) {
        }
    }
    return 0;
}
