#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "common/core/Exception.h"
#include "fuzz/support/NullWindow.h"
#include "fuzz/viewer/InputStream.h"
#include "tests/common/cipher/CipherTestData.h"
#include "tests/support/ManualClock.h"
#include "viewer/core/RfbSession.h"

namespace rurovaz::fuzz {

// One viewer session over one fuzz input: `prefix` (a hand-shake built by the
// harness, or nothing) and then the input's own bytes, read as the peer's
// stream; the framebuffer takes at most kPixelBudget pixels.
class SessionHarness {
public:
    SessionHarness(std::span<const uint8_t> prefix, std::span<const uint8_t> rest, const viewer::SessionConfig& config)
        : input_(joined(prefix, rest)),
          stream_(input_),
          cipher_(test::cipherTestConstants()),
          framebuffer_(kPixelBudget),
          session_(stream_, cipher_, framebuffer_, config, features_, launcher_, window_, clock_) {}

    viewer::RfbSession& session() { return session_; }

    // What run() does, less the keep-alive thread: a stop requested before the
    // hand-shake keeps it from starting, and only run()'s loop looks at the flag.
    void run() {
        session_.requestStop();
        try {
            session_.handshake();
            for (;;) {
                session_.receiveMessage();
            }
        } catch (const Exception&) {
            // Every way the session ends on bad input: what matters is that it ends cleanly.
        }
    }

private:
    static std::vector<uint8_t> joined(std::span<const uint8_t> prefix, std::span<const uint8_t> rest) {
        std::vector<uint8_t> all(prefix.begin(), prefix.end());
        all.insert(all.end(), rest.begin(), rest.end());
        return all;
    }

    std::vector<uint8_t> input_;
    InputStream stream_;
    SealedCipher cipher_;
    viewer::Framebuffer framebuffer_;
    viewer::LoggingFeatures features_;
    viewer::NoLauncher launcher_;
    NullWindow window_;
    ManualClock clock_;
    viewer::RfbSession session_;
};

}  // namespace rurovaz::fuzz
