// FramebufferUpdates straight into the rectangle decoders. The first byte
// chooses the form (bit 0: the public Tight form), the protocol level (bit 1:
// 14, else 26) and whether the cursor is drawn (bit 2); the rest is a run of
// updates, each after its type byte, decoded until the bytes run out.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "common/cipher/SealedCipher.h"
#include "common/core/Exception.h"
#include "tests/common/cipher/CipherTestData.h"
#include "viewer/core/ByteStream.h"
#include "viewer/core/UpdateDecoder.h"

using namespace rurovaz;
using namespace rurovaz::viewer;

namespace {

class InputStream : public ByteStream {
public:
    InputStream(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    void sendAll(std::span<const uint8_t>) override {}
    void receiveExactly(std::span<uint8_t> buffer) override {
        if (size_ - position_ < buffer.size()) {
            throw SystemError("recv error = 0", 0);
        }
        std::memcpy(buffer.data(), data_ + position_, buffer.size());
        position_ += buffer.size();
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t position_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    InputStream stream(data + 1, size - 1);
    StreamReader reader(stream);
    SealedCipher cipher(test::cipherTestConstants());
    cipher.rekey(test::kTestSeeds);
    Framebuffer framebuffer;
    framebuffer.resize(64, 48);
    UpdateDecoder decoder(reader, cipher, framebuffer);
    decoder.setAgentLevel(data[0] & 2 ? 14 : 26);
    decoder.setStandardForm(data[0] & 1);
    decoder.cursor().setDrawn(data[0] & 4);
    try {
        for (;;) {
            decoder.decode();
        }
    } catch (const Exception&) {
        // The bytes ran out or the session would end: either way it ends cleanly.
    }
    return 0;
}
