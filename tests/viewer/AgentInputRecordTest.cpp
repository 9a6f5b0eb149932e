// agent-sim's record of the operator's input: key and pointer events, sent by
// the viewer's session on its connection, arrive in the record as lines.

#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <future>

#include "tests/support/Eventually.h"
#include "tests/support/LogCapture.h"
#include "tests/support/RecordingWindowSink.h"
#include "tests/support/TempDir.h"
#include "tests/viewer/PrivateRuntime.h"
#include "tests/viewer/SessionFixture.h"
#include "tools/agent-sim/AgentSim.h"
#include "tools/agent-sim/InputRecord.h"
#include "viewer/core/SessionFeatures.h"
#include "viewer/core/ViewerSession.h"

namespace rurovaz::viewer::test {
namespace {

using agentsim::InputEvent;

// Joins an agent and a viewer session by a socket pair, sends raw input messages from the viewer's
// side and compares the agent's record file with the expected events, order included.
TEST(AgentInputRecordTest, EveryKeyAndPointerEventIsRecordedInArrivalOrder) {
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
    options.inputRecordPath = (folder.path() / "input.rec").string();

    int ends[2] = {-1, -1};
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    // The agent runs on its own thread, since both ends must be served at once. `fd` is a copy of
    // ends[1], which this thread alone closes, after run() returns.
    std::future<void> agent = std::async(std::launch::async, [&, fd = ends[1]] {
        agentsim::AgentSession session(fd, options, settings.cipher);
        session.run();
        ::close(fd);
    });
    {
        // The inner scope destroys the session, and with it the viewer's end of the socket, before
        // agent.get() waits for the agent to finish.
        SessionConfig config;
        config.mode = ConnectionMode::Listening;
        config.computerName = "PC-7";
        config.startDelay = std::chrono::milliseconds(0);
        ViewerSession session(config, settings.cipher,
                              ViewerSession::Links{launcher, nullptr, features, window, Clock::system()});
        // Ownership of ends[0] passes to the session here, so the test doesn't close it itself.
        session.adopt(platform::UniqueFd(ends[0]));
        session.resume();
        // Input sent before the session is running would fall among the bytes of the connection's
        // setup.
        ASSERT_TRUE(rurovaz::test::eventually([&] { return session.rfb().state().running; }));

        // KeyEvent: type 4, down, two zero bytes, the symbol in 32 bits; PointerEvent: type 5, mask, x, y.
        session.connection().send({4, 1, 0, 0, 0, 0, 0xFF, 0xE3});
        // Coordinates are big-endian 16-bit values: 0x01 0x02 is x = 258 and 0x00 0x0A is y = 10.
        // The next message repeats them with mask 0, and both must be recorded.
        session.connection().send({5, 8, 0x01, 0x02, 0x00, 0x0A});
        session.connection().send({5, 0, 0x01, 0x02, 0x00, 0x0A});
        session.connection().send({4, 0, 0, 0, 0, 0, 0x00, 0x63});
        const std::vector<InputEvent> expected{InputEvent::key(true, 0xFFE3), InputEvent::pointer(8, 258, 10),
                                               InputEvent::pointer(0, 258, 10), InputEvent::key(false, 0x63)};
        // The agent writes the file from another thread, so it is read again until enough events
        // are there. Waiting for "at least" ends the wait on surplus events too, which the exact
        // comparison then reports.
        EXPECT_TRUE(rurovaz::test::eventually(
            [&] { return agentsim::readInputRecord(options.inputRecordPath).size() >= expected.size(); }));
        EXPECT_EQ(agentsim::readInputRecord(options.inputRecordPath), expected);
    }
    agent.get();
}

}  // namespace
}  // namespace rurovaz::viewer::test
