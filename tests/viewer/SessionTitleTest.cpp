/*
 * Checks the window title that sessionTitle builds, by running a table of modes, addresses,
 * monitor choices, times and recording flags through it with a fixed desktop name and first
 * address and comparing the whole text.
 */
#include <gtest/gtest.h>

#include "viewer/core/SessionTitle.h"

namespace rurovaz::viewer {
namespace {

struct TitleCase {
    bool viewOnly;
    ConnectionMode mode;
    const char* address2;
    bool dualMonitor;
    int selection;
    long long seconds;
    bool recording;
    const char* expected;
};

// A second address is shown in brackets only if it differs from the first, as the Listening row
// shows. Selection 0 names no monitor even with two. The time is split into hours, minutes and
// seconds: 3725 gives 01:02:05, and 360000 gives 100:00:00, so hours neither wrap at 24 nor stop
// at two digits.
const TitleCase kTitles[] = {
    {false, ConnectionMode::Direct, "", false, 0, 0, false,
     "PC-1 (Direct) - Remote IP : 10.0.0.9 - Remote Time : 00:00:00"},
    {true, ConnectionMode::Relay, "203.0.113.7", false, 0, 3725, false,
     "PC-1 Locked(Relay) - Remote IP : 10.0.0.9(203.0.113.7) - Remote Time : 01:02:05"},
    {false, ConnectionMode::Listening, "10.0.0.9", false, 0, 59, false,
     "PC-1 (Direct) - Remote IP : 10.0.0.9 - Remote Time : 00:00:59"},
    {false, ConnectionMode::Direct, "", true, 1, 61, false,
     "PC-1 (Direct) - Remote IP : 10.0.0.9 - Main Monitor - Remote Time : 00:01:01"},
    {false, ConnectionMode::Direct, "", true, 2, 360000, false,
     "PC-1 (Direct) - Remote IP : 10.0.0.9 - Sub Monitor - Remote Time : 100:00:00"},
    {false, ConnectionMode::Direct, "", true, 0, 1, true,
     "PC-1 (Direct) - Remote IP : 10.0.0.9 - Remote Time : 00:00:01 (화면 녹화중입니다.)"},
};

TEST(SessionTitleTest, FollowsTheTitleRule) {
    for (const TitleCase& c : kTitles) {
        // Names the row in a failure message by its expected title.
        SCOPED_TRACE(c.expected);
        SessionState state;
        state.desktopName = "PC-1";
        state.agentAddress1 = "10.0.0.9";
        state.agentAddress2 = c.address2;
        state.viewOnly = c.viewOnly;
        state.dualMonitor = c.dualMonitor;
        state.monitorSelection = c.selection;
        EXPECT_EQ(sessionTitle(state, c.mode, std::chrono::seconds(c.seconds), c.recording), c.expected);
    }
}

}  // namespace
}  // namespace rurovaz::viewer
