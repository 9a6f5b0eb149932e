// The agent's side of a viewer session: the input is the agent's byte stream.
// The first byte chooses where it starts. Bit 0 clear: at the very first byte
// of the hand-shake. Bit 0 set: after a valid hand-shake (built here) at the
// level that bits 1 and 2 pick, so the receive loop, the extension messages
// and the rectangle decoders are reached at once.
//
// Fast per input: the hand-shakes are built once, no keep-alive thread is
// started, and the framebuffer takes at most fuzz::kPixelBudget pixels (a larger
// desktop is refused as one the system cannot allocate).

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fuzz/viewer/SessionHandshake.h"
#include "fuzz/viewer/SessionHarness.h"

using namespace rurovaz;
using namespace rurovaz::viewer;

namespace {

constexpr std::array<int, 4> kLevels = {26, 23, 16, 14};

const std::vector<uint8_t>& handshakeAt(size_t levelIndex) {
    static const std::array<std::vector<uint8_t>, kLevels.size()> handshakes = [] {
        std::array<std::vector<uint8_t>, kLevels.size()> built;
        for (size_t i = 0; i < kLevels.size(); ++i) {
            fuzz::AgentRecords records;
            built[i] = fuzz::sessionHandshake(kLevels[i], records);
        }
        return built;
    }();
    return handshakes[levelIndex];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    static const std::vector<uint8_t> none;
    const std::vector<uint8_t>& prefix = (data[0] & 1) != 0 ? handshakeAt((data[0] >> 1) % kLevels.size()) : none;
    SessionConfig config;
    config.startDelay = std::chrono::milliseconds(0);
    config.computerName = "fuzz";
    config.argumentSeeds = test::kTestSeeds;
    fuzz::SessionHarness harness(prefix, {data + 1, size - 1}, config);
    harness.run();
    return 0;
}
