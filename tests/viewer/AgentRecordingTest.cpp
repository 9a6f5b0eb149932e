// What the agent stand-in records: what it sent is exactly what the viewer read
// (the recording, replayed without a socket, gives the viewer's picture byte for
// byte), and what it received from the operator is its input record.

#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>

#include "tests/support/Eventually.h"
#include "tests/support/LogCapture.h"
#include "tests/support/RecordingWindowSink.h"
#include "tests/support/TempDir.h"
#include "tests/viewer/PrivateRuntime.h"
#include "tests/viewer/SessionFixture.h"
#include "tools/agent-sim/AgentSim.h"
#include "tools/agent-sim/InputRecord.h"
#include "tools/rfb-replay/Replay.h"
#include "viewer/core/SessionFeatures.h"
#include "viewer/core/ViewerMessages.h"
#include "viewer/core/ViewerSession.h"
#include "viewer/features/SessionEventRouter.h"

namespace rurovaz::viewer::test {
namespace {

// The agent stand-in runs in this process on one end of a socket pair, the
// viewer's session on the other.
class AgentRecordingTest : public ::testing::Test {
protected:
    // Starts the agent with `options`; the future holds its recording mask once its session is over.
    std::future<uint16_t> startAgent() {
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends_), 0);
        return std::async(std::launch::async, [this, fd = ends_[1]] {
            agentsim::AgentSession agent(fd, options, settings.cipher);
            agent.run();
            ::close(fd);
            return agent.recordingMask();
        });
    }

    // `with`: the features the session reports to, set up by `beforeStart` before the session thread starts.
    std::unique_ptr<ViewerSession> startViewer(SessionFeatures* with = nullptr,
                                               const std::function<void(ViewerSession&)>& beforeStart = nullptr) {
        SessionConfig config;
        config.mode = ConnectionMode::Listening;
        config.computerName = "PC-7";
        config.startDelay = std::chrono::milliseconds(0);
        auto session = std::make_unique<ViewerSession>(
            config, settings.cipher,
            ViewerSession::Links{launcher, nullptr, with != nullptr ? *with : features, window, Clock::system()});
        session->adopt(platform::UniqueFd(ends_[0]));
        if (beforeStart) {
            beforeStart(*session);
        }
        session->resume();
        return session;
    }

    PrivateRuntime runtime;
    const ServiceSettings settings = testSettings();
    rurovaz::test::LogCapture log;
    rurovaz::test::TempDir folder;
    LoggingFeatures features;
    RecordingLauncher launcher;
    rurovaz::test::RecordingWindowSink window;
    agentsim::AgentOptions options;

private:
    int ends_[2] = {-1, -1};
};

TEST_F(AgentRecordingTest, TheRecordingReplaysToTheViewersPicture) {
    options.width = 64;
    options.height = 48;
    options.script = agentsim::parseScript("after 1\nclose\n");
    options.sentPath = (folder.path() / "sent.bin").string();
    options.cursor = true;

    std::future<uint16_t> agentMask = startAgent();
    const std::unique_ptr<ViewerSession> viewer = startViewer();
    ViewerSession& session = *viewer;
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

// Key and pointer events, sent on the viewer's connection, arrive in the agent's input record as lines.
TEST_F(AgentRecordingTest, EveryKeyAndPointerEventIsRecordedInArrivalOrder) {
    options.width = 64;
    options.height = 48;
    options.inputRecordPath = (folder.path() / "input.rec").string();
    std::future<uint16_t> agent = startAgent();
    {
        const std::unique_ptr<ViewerSession> session = startViewer();
        ASSERT_TRUE(rurovaz::test::eventually([&] { return session->rfb().state().running; }));

        // KeyEvent: type 4, down, two zero bytes, the symbol in 32 bits; PointerEvent: type 5, mask, x, y.
        session->connection().send({4, 1, 0, 0, 0, 0, 0xFF, 0xE3});
        session->connection().send({5, 8, 0x01, 0x02, 0x00, 0x0A});
        session->connection().send({5, 0, 0x01, 0x02, 0x00, 0x0A});
        session->connection().send({4, 0, 0, 0, 0, 0, 0x00, 0x63});
        using agentsim::InputEvent;
        const std::vector<InputEvent> expected{InputEvent::key(true, 0xFFE3), InputEvent::pointer(8, 258, 10),
                                               InputEvent::pointer(0, 258, 10), InputEvent::key(false, 0x63)};
        EXPECT_TRUE(rurovaz::test::eventually(
            [&] { return agentsim::readInputRecord(options.inputRecordPath).size() >= expected.size(); }));
        EXPECT_EQ(agentsim::readInputRecord(options.inputRecordPath), expected);
    }
    agent.get();
}

// The texts' doubles for the session thread: what arrived, under a lock.
class LockedTexts final : public LocalClipboard, public ChatInbox {
public:
    bool ownedByViewer() const override { return false; }
    std::optional<std::string> text() const override {
        std::lock_guard<std::mutex> guard(mutex_);
        return local_;
    }
    void store(const std::string& text) override {
        std::lock_guard<std::mutex> guard(mutex_);
        stored_.push_back(text);
    }
    void post(std::string text) override {
        std::lock_guard<std::mutex> guard(mutex_);
        chats_.push_back(std::move(text));
    }
    void setLocal(std::string text) {
        std::lock_guard<std::mutex> guard(mutex_);
        local_ = std::move(text);
    }
    std::vector<std::string> stored() const {
        std::lock_guard<std::mutex> guard(mutex_);
        return stored_;
    }
    std::vector<std::string> chats() const {
        std::lock_guard<std::mutex> guard(mutex_);
        return chats_;
    }

private:
    mutable std::mutex mutex_;
    std::optional<std::string> local_;
    std::vector<std::string> stored_;
    std::vector<std::string> chats_;
};

std::vector<std::string> lines(const std::string& path) {
    std::ifstream file(path);
    std::vector<std::string> all;
    for (std::string line; std::getline(file, line);) {
        all.push_back(line);
    }
    return all;
}

// Chat lines sealed and cut texts scrambled, both ways between the agent stand-in and the viewer's features.
TEST_F(AgentRecordingTest, ChatAndClipboardTextsCrossBothWays) {
    options.width = 64;
    options.height = 48;
    options.textRecordPath = (folder.path() / "texts.rec").string();
    options.script = agentsim::parseScript("after 1\nchat 안녕하세요\\n\nclipboard one\\ntwo 한\n");
    LockedTexts texts;
    SessionEventRouter router;
    router.setChat(&texts);
    std::future<uint16_t> agent = startAgent();
    {
        std::unique_ptr<ClipboardExchange> clipboard;
        const std::unique_ptr<ViewerSession> session = startViewer(&router, [&](ViewerSession& viewer) {
            clipboard = std::make_unique<ClipboardExchange>(
                texts, viewer.rfb(), std::make_unique<AgentCutText>(settings.cipher.key, settings.codePage));
            router.setClipboard(clipboard.get());
        });
        ASSERT_TRUE(rurovaz::test::eventually([&] { return session->rfb().state().running; }));

        EXPECT_TRUE(rurovaz::test::eventually([&] { return !texts.chats().empty() && !texts.stored().empty(); }));
        EXPECT_EQ(texts.chats(), std::vector<std::string>{"안녕하세요\n"});
        EXPECT_EQ(texts.stored(), std::vector<std::string>{"one\r\ntwo 한"});

        session->rfb().sendChat("네, 잠시만요\n");
        texts.setLocal("a\r\nb 한");
        clipboard->localChanged();
        const std::vector<std::string> expected{"chat 네, 잠시만요\\n", "clipboard a\\nb 한"};
        EXPECT_TRUE(rurovaz::test::eventually([&] { return lines(options.textRecordPath).size() >= 2; }));
        EXPECT_EQ(lines(options.textRecordPath), expected);
        router.setClipboard(nullptr);
    }
    agent.get();
}

}  // namespace
}  // namespace rurovaz::viewer::test
