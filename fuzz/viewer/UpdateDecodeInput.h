#pragma once

// How the decoder target reads one input: the first byte chooses the form
// (bit 0: the public Tight form), the protocol level (bit 1: 14, else 26) and
// whether the cursor is drawn (bit 2); the rest is a run of updates, each
// after its type byte, decoded until the bytes run out.

#include <cstdint>
#include <optional>
#include <span>

#include "common/cipher/SealedCipher.h"
#include "common/core/Exception.h"
#include "fuzz/viewer/InputStream.h"
#include "tests/common/cipher/CipherTestData.h"
#include "viewer/core/UpdateDecoder.h"

namespace rurovaz::fuzz {

// The test cipher re-keyed with the test seeds, as after a hand-shake.
struct KeyedTestCipher {
    KeyedTestCipher() { cipher.rekey(test::kTestSeeds); }
    SealedCipher cipher{test::cipherTestConstants()};
};

// Decodes `input` (not empty) into `framebuffer`, which it sizes 64 x 48; `parallel` chooses the helper threads
// (empty: as the viewer does here).
inline void decodeUpdateInput(std::span<const uint8_t> input, viewer::Framebuffer& framebuffer,
                              const std::optional<viewer::ParallelPictures>& parallel = std::nullopt) {
    // Keyed once: the decoder only reads the rectangle mask, which nothing here advances.
    static KeyedTestCipher keyed;
    SealedCipher& cipher = keyed.cipher;
    InputStream stream(input.subspan(1));
    viewer::StreamReader reader(stream);
    framebuffer.resize(64, 48);
    viewer::UpdateDecoder decoder(reader, cipher, framebuffer);
    decoder.setAgentLevel(input[0] & 2 ? 14 : 26);
    decoder.setStandardForm(input[0] & 1);
    decoder.cursor().setDrawn(input[0] & 4);
    if (parallel) {
        decoder.setParallelPictures(*parallel);
    }
    try {
        for (;;) {
            decoder.decode();
        }
    } catch (const Exception&) {
        // The bytes ran out or the session would end: either way it ends cleanly.
    }
}

}  // namespace rurovaz::fuzz
