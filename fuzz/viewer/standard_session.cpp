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

#include "fuzz/viewer/SessionHarness.h"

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
    if (size == 0) {
        return 0;
    }
    static const std::vector<uint8_t> none;
    SessionConfig config;
    config.standard = true;
    config.standardOptions.pixelFormat = (data[0] & 2) != 0 ? PixelFormat::Rgb565 : PixelFormat::TrueColour32;
    fuzz::SessionHarness harness((data[0] & 1) != 0 ? validHandshake() : none, {data + 1, size - 1}, config);
    FixedPassword password("fuzz");
    harness.session().setPasswordSource(&password);
    harness.run();
    return 0;
}
