// The tone tool against a PulseAudio server of the test's own: a tone played into a null sink is heard at its
// monitor with its frequency; another frequency than the one expected, or silence, fails.
#include <gtest/gtest.h>

#include "tests/support/ChildProcess.h"
#include "tests/support/PrivatePulseServer.h"

namespace rurovaz::test {
namespace {

// Gives each test a sound server with two separate null sinks, `played` and `quiet`, and starts
// the tone tool against it.
class ToneTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip or a failed assertion in SetUp keeps the test body from running, so tone() is not
        // reached without a server.
        if (!PrivatePulseServer::daemon()) {
            GTEST_SKIP() << "pulseaudio is not installed (scripts/setup installs it)";
        }
        pulse_ = std::make_unique<PrivatePulseServer>(
            "load-module module-null-sink sink_name=played rate=48000\n"
            "load-module module-null-sink sink_name=quiet rate=48000\n");
        ASSERT_TRUE(pulse_->started()) << "PulseAudio did not start";
    }

    std::unique_ptr<ChildProcess> tone(std::vector<std::string> arguments) {
        ChildOptions options = ChildOptions::piped(std::move(arguments));
        // Points the tool at the test's own server instead of the one on the user's desktop.
        options.environment = {{"PULSE_SERVER", pulse_->address()}};
        return std::make_unique<ChildProcess>("tone", options);
    }

    std::unique_ptr<PrivatePulseServer> pulse_;
};

TEST_F(ToneTest, ThePlayedToneIsHeardWithItsFrequency) {
    // Held in a variable so that the player's object lives until the test ends; a temporary would
    // be gone before the listener starts.
    const auto player = tone({"play", "1234", "--device", "played"});
    const auto heard = tone({"hear", "--device", "played.monitor", "--expect", "1234", "--within", "20"});
    const std::string line = heard->readLine();
    EXPECT_EQ(heard->waitExit(), 0) << line;
    ASSERT_TRUE(line.starts_with("heard ")) << line;
    // Skips the six characters of "heard " and allows 12 Hz either way, so 1222 to 1246 passes.
    EXPECT_NEAR(std::stod(line.substr(6)), 1234.0, 12.0) << line;
}

TEST_F(ToneTest, AnotherFrequencyThanTheExpectedOneFails) {
    const auto player = tone({"play", "880", "--device", "played"});
    const auto heard = tone({"hear", "--device", "played.monitor", "--expect", "1234", "--within", "20"});
    // The braces read the lines in order: first the frequency that was heard, then the complaint
    // about it.
    const std::vector<std::string> lines = {heard->readLine(), heard->readLine()};
    EXPECT_EQ(heard->waitExit(), 1);
    EXPECT_TRUE(lines[0].starts_with("heard 88")) << lines[0];
    EXPECT_EQ(lines[1].rfind("tone: expected 1234.0 Hz", 0), 0u) << lines[1];
}

TEST_F(ToneTest, SilenceFailsOnceTheWaitIsOver) {
    // The tone goes to the other sink, so the wait must run out although the server is playing
    // something.
    const auto player = tone({"play", "880", "--device", "played"});
    const auto heard = tone({"hear", "--device", "quiet.monitor", "--within", "1"});
    EXPECT_EQ(heard->readLine(), "tone: no steady sound came in 1 s");
    EXPECT_EQ(heard->waitExit(), 1);
}

}  // namespace
}  // namespace rurovaz::test
