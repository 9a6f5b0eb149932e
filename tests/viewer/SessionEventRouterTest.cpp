#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/LogCapture.h"
#include "viewer/features/SessionEventRouter.h"

namespace rurovaz::viewer::test {
namespace {

struct NotedTimeline final : SessionTimeline {
    std::vector<std::pair<TimelineEvent, std::string>> notes;
    void noteEvent(TimelineEvent kind, std::string_view detail) override { notes.emplace_back(kind, detail); }
};

using Notes = std::vector<std::pair<TimelineEvent, std::string>>;

// The agent's chat lines and clipboard texts are noted on the timeline without their words.
TEST(SessionEventRouterTimeline, ChatLinesAndClipboardTextsAreNotedWithoutTheirWords) {
    rurovaz::test::LogCapture log;
    SessionEventRouter router;
    NotedTimeline timeline;
    router.setTimeline(&timeline);
    router.chatReceived("the password is swordfish");
    router.clipboardReceived({'s', 'e', 'c', 'r', 'e', 't'});
    EXPECT_EQ(timeline.notes, (Notes{{TimelineEvent::ChatLine, "line received"},
                                     {TimelineEvent::ClipboardExchange, "clipboard received"}}));
}

TEST(SessionEventRouterTimeline, NothingIsNotedOnceTheTimelineIsGone) {
    rurovaz::test::LogCapture log;
    SessionEventRouter router;
    NotedTimeline timeline;
    router.setTimeline(&timeline);
    router.setTimeline(nullptr);
    router.chatReceived("late line");
    EXPECT_TRUE(timeline.notes.empty());
    // The line still goes on to its receiver (here none yet, which logs it).
    EXPECT_TRUE(log.contains("feature pending: chat text \"late line\""));
}

}  // namespace
}  // namespace rurovaz::viewer::test
