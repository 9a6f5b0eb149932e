// What the agent stand-in records is exactly what the viewer read: the
// recording, replayed without a socket, gives the viewer's picture byte for byte.

#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>

#include "tests/support/LogCapture.h"
#include "tests/support/RecordingWindowSink.h"
#include "tests/support/TempDir.h"
#include "tests/viewer/PrivateRuntime.h"
#include "tests/viewer/SessionFixture.h"
#include "tools/agent-sim/AgentSim.h"
#include "tools/rfb-replay/Replay.h"
#include "viewer/core/SessionFeatures.h"
#include "viewer/core/ViewerMessages.h"
#include "viewer/core/ViewerSession.h"

namespace rurovaz::viewer::test {
namespace {

TEST(AgentRecordingTest, TheRecordingReplaysToTheViewersPicture) {
    PrivateRuntime runtime;
    const ServiceSettings settings = testSettings();
    rurovaz::test::LogCapture log;
    rurovaz::test::TempDir folder;
    LoggingFeatures features;
    RecordingLauncher launcher;
    rurovaz::test::RecordingWindowSink window;

    agentsim::AgentOptions options;
    options.width = 64;
    options.height = 48;
    options.script = agentsim::parseScript("after 1\nclose\n");
    options.sentPath = (folder.path() / "sent.bin").string();
    options.cursor = true;

    int ends[2] = {-1, -1};
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    std::future<uint16_t> agentMask = std::async(std::launch::async, [&, fd = ends[1]] {
        agentsim::AgentSession agent(fd, options, settings.cipher);
        agent.run();
        ::close(fd);
        return agent.recordingMask();
    });
    SessionConfig config;
    config.mode = ConnectionMode::Listening;
    config.computerName = "PC-7";
    config.startDelay = std::chrono::milliseconds(0);
    ViewerSession session(config, settings.cipher,
                          ViewerSession::Links{launcher, nullptr, features, window, Clock::system()});
    session.adopt(platform::UniqueFd(ends[0]));
    session.resume();
    ASSERT_TRUE(window.awaitMessage(message::kClose, 1));
    const uint16_t mask = agentMask.get();

    std::ifstream file(options.sentPath, std::ios::binary);
    const std::vector<uint8_t> recording((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(recording.empty());
    replay::ReplayOptions replayOptions;
    replayOptions.seeds = options.seeds;
    replayOptions.mask = mask;
    replayOptions.level = options.level;
    replayOptions.width = 64;
    replayOptions.height = 48;
    replay::Replay replay(replayOptions, settings.cipher);
    const replay::ReplayResult result = replay.run(recording);
    EXPECT_EQ(result.bytes, recording.size());
    EXPECT_GE(result.updates, 1u);

    Framebuffer& shown = session.framebuffer();
    AutoLock guard(shown.lock());
    ASSERT_EQ(shown.width(), 64);
    for (int y = 0; y < 48; ++y) {
        ASSERT_EQ(std::vector<uint8_t>(shown.row(y), shown.row(y) + 64 * 4),
                  std::vector<uint8_t>(replay.framebuffer().row(y), replay.framebuffer().row(y) + 64 * 4))
            << "row " << y;
    }
    // Not an empty picture that both sides share by default: the moving bar is white.
    EXPECT_EQ(std::vector<uint8_t>(shown.row(5) + 5 * 4, shown.row(5) + 6 * 4),
              (std::vector<uint8_t>{255, 255, 255, 2}));
    // The agent's arrow is drawn into the picture: its black edge is the only black there (the pattern's blue never
    // goes below 128).
    int black = 0;
    for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 64; ++x) {
            black += std::vector<uint8_t>(shown.row(y) + x * 4, shown.row(y) + x * 4 + 4) ==
                     std::vector<uint8_t>{0, 0, 0, 2};
        }
    }
    EXPECT_GT(black, 20);
}

}  // namespace
}  // namespace rurovaz::viewer::test
