#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/LogCapture.h"
#include "tests/support/RecordingWindowSink.h"
#include "viewer/core/ViewerMessages.h"
#include "viewer/features/NotingTextChannel.h"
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
    EXPECT_TRUE(log.contains("session event not taken: chat text \"late line\""));
}

// The frame's own events: the agent's screen-hiding toggle and the toolbar refresh reach the frame as its
// messages, and before the frame exists they are logged.
TEST(SessionEventRouterFrame, TheToolbarRefreshAndTheScreenHidingToggleReachTheFrame) {
    rurovaz::test::LogCapture log;
    SessionEventRouter router;
    router.toolbarChanged();
    EXPECT_TRUE(log.contains("toolbar refresh before the frame exists"));
    rurovaz::test::RecordingWindowSink frame;
    router.setFrame(&frame);
    router.toolbarChanged();
    router.toggleScreenHiding();
    std::vector<uint32_t> ids;
    for (const WindowMessage& message : frame.messages()) {
        ids.push_back(message.id);
    }
    EXPECT_EQ(ids, (std::vector<uint32_t>{message::kToolbarRefresh, message::kScreenHidingToggled}));
}

// The session's side: what reached the wire, or a broken stream.
struct WireChannel final : TextChannel {
    std::vector<std::string> chats;
    std::vector<std::string> cutTexts;
    bool broken = false;
    void sendCutText(std::string_view bytes) override {
        if (broken) {
            throw std::runtime_error("stream closed");
        }
        cutTexts.emplace_back(bytes);
    }
    void sendChat(std::string_view utf8) override {
        if (broken) {
            throw std::runtime_error("stream closed");
        }
        chats.emplace_back(utf8);
    }
    bool sessionReady() const override { return !broken; }
};

// The operator's own lines and clipboard texts, sent through the session's timeline, are noted there without their
// words once they went; a send that failed is not noted and its error goes on to the sender.
TEST(SessionEventRouterTimeline, TheOperatorsLinesAndClipboardTextsAreNotedOnceSent) {
    SessionEventRouter router;
    NotedTimeline timeline;
    router.setTimeline(&timeline);
    WireChannel wire;
    NotingTextChannel channel(wire, router);
    EXPECT_TRUE(channel.sessionReady());
    channel.sendChat("the password is swordfish");
    channel.sendCutText("secret");
    EXPECT_EQ(wire.chats, std::vector<std::string>{"the password is swordfish"});
    EXPECT_EQ(wire.cutTexts, std::vector<std::string>{"secret"});

    wire.broken = true;
    EXPECT_FALSE(channel.sessionReady());
    EXPECT_THROW(channel.sendChat("lost line"), std::runtime_error);
    EXPECT_THROW(channel.sendCutText("lost text"), std::runtime_error);
    EXPECT_EQ(timeline.notes,
              (Notes{{TimelineEvent::ChatLine, "line sent"}, {TimelineEvent::ClipboardExchange, "clipboard sent"}}));
}

}  // namespace
}  // namespace rurovaz::viewer::test
