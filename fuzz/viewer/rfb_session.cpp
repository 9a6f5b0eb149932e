// The agent's side of a viewer session: the input is the agent's byte stream.
// The first byte chooses where it starts: even, at the very first byte of the
// hand-shake; odd, after a valid hand-shake (built here), so the receive loop,
// the extension messages and the rectangle decoders are reached at once.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>
#include <vector>

#include "common/core/Clock.h"
#include "common/core/Exception.h"
#include "tests/common/cipher/CipherTestData.h"
#include "tests/support/ManualClock.h"
#include "viewer/core/ByteStream.h"
#include "viewer/core/RfbSession.h"

using namespace rurovaz;
using namespace rurovaz::viewer;

namespace {

class InputStream : public ByteStream {
public:
    explicit InputStream(std::vector<uint8_t> input) : input_(std::move(input)) {}
    void sendAll(std::span<const uint8_t>) override {}
    void receiveExactly(std::span<uint8_t> buffer) override {
        if (input_.size() - position_ < buffer.size()) {
            throw SystemError("recv error = 0", 0);
        }
        std::memcpy(buffer.data(), input_.data() + position_, buffer.size());
        position_ += buffer.size();
    }

private:
    std::vector<uint8_t> input_;
    size_t position_ = 0;
};

class NoLauncher : public LauncherEvents {
public:
    void notify(uint32_t) override {}
};

class NoWindow : public WindowSink {
public:
    void post(WindowMessage) override {}
    int64_t send(WindowMessage) override { return 0; }
};

void append(std::vector<uint8_t>& out, const std::vector<uint8_t>& more) {
    out.insert(out.end(), more.begin(), more.end());
}

// Greeting at level 26, the peer-info reply carrying the seeds, and a sealed ServerInit of 64 x 48.
std::vector<uint8_t> validHandshake() {
    std::vector<uint8_t> out = {'R', 'F', 'B', ' ', '0', '0', '3', '.', '0', '2', '6', '\n'};
    std::vector<uint8_t> reply(256, 0);
    const CipherSeeds& s = test::kTestSeeds;
    const uint32_t words[] = {s.length, s.check, s.padding, s.stream, s.paddingSource};
    for (size_t i = 0; i < 5; ++i) {
        for (size_t b = 0; b < 4; ++b) {
            reply[i * 4 + b] = static_cast<uint8_t>(words[i] >> (8 * b));
        }
    }
    reply[21] = 1;
    append(out, reply);
    SealedCipher agent(test::cipherTestConstants());
    agent.rekey(s);
    std::vector<uint8_t> init(20, 0);
    init[1] = 64;
    init[3] = 48;
    append(out, agent.seal(init));
    append(out, {0, 0, 0, 0});
    append(out, agent.seal(std::vector<uint8_t>{'P', 0, 0, 0}));
    append(out, agent.seal(std::vector<uint8_t>{'1', 0}));
    append(out, agent.seal(std::vector<uint8_t>{'2', 0}));
    out.push_back(0);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    std::vector<uint8_t> input;
    if (data[0] & 1) {
        input = validHandshake();
    }
    input.insert(input.end(), data + 1, data + size);

    InputStream stream(std::move(input));
    SealedCipher cipher(test::cipherTestConstants());
    Framebuffer framebuffer;
    LoggingFeatures features;
    NoLauncher launcher;
    NoWindow window;
    ManualClock clock;
    SessionConfig config;
    config.startDelay = std::chrono::milliseconds(0);
    config.computerName = "fuzz";
    RfbSession session(stream, cipher, framebuffer, config, features, launcher, window, clock);
    try {
        session.run();
    } catch (const Exception&) {
        // Every way the session ends on bad input: what matters is that it ends cleanly.
    }
    return 0;
}
