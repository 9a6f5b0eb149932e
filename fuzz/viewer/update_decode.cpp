// FramebufferUpdates straight into the rectangle decoders. The first byte
// chooses the form (bit 0: the public Tight form), the protocol level (bit 1:
// 14, else 26) and whether the cursor is drawn (bit 2); the rest is a run of
// updates, each after its type byte, decoded until the bytes run out.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "common/cipher/SealedCipher.h"
#include "common/core/Exception.h"
#include "fuzz/viewer/InputStream.h"
#include "tests/common/cipher/CipherTestData.h"
#include "viewer/core/UpdateDecoder.h"

using namespace rurovaz;
using namespace rurovaz::viewer;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const CipherConstants constants = test::cipherTestConstants();
    if (size == 0) {
        return 0;
    }
    fuzz::InputStream stream(std::span<const uint8_t>(data + 1, size - 1));
    StreamReader reader(stream);
    SealedCipher cipher(constants);
    cipher.rekey(test::kTestSeeds);
    Framebuffer framebuffer(fuzz::kPixelBudget);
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
