// A standard VNC server's side of a viewer session: the input is the server's
// byte stream. The first byte chooses where it starts. Bit 0 clear: at the
// very first byte of the hand-shake (version, security, ServerInit), with a
// password at hand. Bit 0 set: after a valid 3.8 hand-shake with security None
// and a 64 x 48 desktop (built here), in 32-bit pixels (bit 1 clear) or 5-6-5
// (bit 1 set), so the receive loop and every rectangle decoder are reached at
// once.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/core/Exception.h"
#include "fuzz/support/NullWindow.h"
#include "fuzz/viewer/InputStream.h"
#include "tests/common/cipher/CipherTestData.h"
#include "tests/support/ManualClock.h"
#include "viewer/core/RfbSession.h"

using namespace rurovaz;
using namespace rurovaz::viewer;

namespace {

// "RFB 003.008\n", one security type (None), the result, ServerInit of 64 x 48 with a 32-bit format and no name.
const std::vector<uint8_t>& validHandshake() {
    static const std::vector<uint8_t> bytes = [] {
        const std::string version = "RFB 003.008\n";
        std::vector<uint8_t> out(version.begin(), version.end());
        out.insert(out.end(), {1,   1, 0,   0, 0,   0,  0, 64, 0, 48, 32, 24, 0, 1, 0,
                               255, 0, 255, 0, 255, 16, 8, 0,  0, 0,  0,  0,  0, 0, 0});
        return out;
    }();
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const CipherConstants constants = test::cipherTestConstants();
    if (size == 0) {
        return 0;
    }
    std::vector<uint8_t> input;
    if ((data[0] & 1) != 0) {
        input = validHandshake();
    }
    input.insert(input.end(), data + 1, data + size);

    fuzz::InputStream stream(input);
    SealedCipher cipher(constants);
    Framebuffer framebuffer(fuzz::kPixelBudget);
    LoggingFeatures features;
    NoLauncher launcher;
    fuzz::NullWindow window;
    ManualClock clock;
    FixedPassword password("fuzz");
    SessionConfig config;
    config.standard = true;
    config.standardOptions.pixelFormat = (data[0] & 2) != 0 ? PixelFormat::Rgb565 : PixelFormat::TrueColour32;
    RfbSession session(stream, cipher, framebuffer, config, features, launcher, window, clock);
    session.setPasswordSource(&password);
    try {
        session.handshake();
        for (;;) {
            session.receiveMessage();
        }
    } catch (const Exception&) {
        // Every way the session ends on bad input: what matters is that it ends cleanly.
    }
    return 0;
}
