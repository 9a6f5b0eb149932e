// Frames from an untrusted peer: the reader, the decoder and the value lookup.
// Input: one byte giving the lookup key's length (mod 17), the key, then the stream.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "common/frame/FrameReader.h"
#include "common/frame/FrameValue.h"
#include "fuzz/support/ServiceCodec.h"

using namespace rurovaz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    if (input.empty()) {
        return 0;
    }
    const size_t keyLength = std::min<size_t>(static_cast<uint8_t>(input[0]) % 17, input.size() - 1);
    const std::string_view key = input.substr(1, keyLength);
    BufferByteSource source(input.substr(1 + keyLength));

    FrameReader reader(fuzz::serviceFrameCodec(), [&source](std::span<char> out) { source(out); });
    try {
        for (;;) {
            const Frame frame = reader.next();
            if (frame.code < 0 || frame.code > 999) {
                __builtin_trap();
            }
            findFrameValue(frame.body, "CMD");
            findFrameValue(frame.body, key);
        }
    } catch (const FrameError&) {
        // Every malformed or cut stream ends here.
    }
    return 0;
}
