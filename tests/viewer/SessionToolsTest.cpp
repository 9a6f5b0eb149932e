// The process list, the drawing tool and the usage report over a scripted session: agent messages in through the
// real session, the window side recorded, every message to the agent checked byte for byte.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "tests/support/Eventually.h"
#include "tests/support/TempDir.h"
#include "tests/viewer/CommandDoubles.h"
#include "tests/viewer/SessionFixture.h"
#include "tools/service-sim/WebSim.h"
#include "viewer/features/CommandNumbers.h"
#include "viewer/features/SessionTools.h"

namespace rurovaz::viewer::test {
namespace {

using ::testing::ElementsAre;
using ::testing::Invoke;

// Keeps the order of window calls and the rows last shown. Disabling the buttons changes only the
// flag and is not listed in calls, so the sequences the tests compare hold just create, refill,
// front and destroy.
class RecordingProcessWindow final : public ProcessListDisplay {
public:
    void create(const std::vector<std::string>& names) override {
        calls.push_back("create");
        rows = names;
        // A new list makes the buttons usable again, here and in refill, which lets tests see that
        // a request has been answered.
        buttonsEnabled = true;
    }
    void refill(const std::vector<std::string>& names) override {
        calls.push_back("refill");
        rows = names;
        buttonsEnabled = true;
    }
    void disableButtons() override { buttonsEnabled = false; }
    void bringToFront() override { calls.push_back("front"); }
    void destroy() override {
        calls.push_back("destroy");
        rows.clear();
    }

    std::vector<std::string> calls;
    std::vector<std::string> rows;
    bool buttonsEnabled = false;
};

// Keeps only the latest button states, while window calls are collected in order.
class RecordingDrawingWindow final : public DrawingToolDisplay {
public:
    void create() override { calls.push_back("create"); }
    void destroy() override { calls.push_back("destroy"); }
    void showButtons(const ButtonStates& down) override { shown = down; }

    std::vector<std::string> calls;
    ButtonStates shown{};
};

class SessionToolsTest : public SessionFixture {
protected:
    void SetUp() override {
        // The session has to be through its handshake before the tools are linked to it and agent
        // messages can be read.
        completeHandshake(makeConfig());
        tools = std::make_unique<SessionTools>(
            SessionTools::Links{*session, *session, prompts, clock, window, processWindow, drawingWindow,
                                [this](uint32_t command) { commands.push_back(command); }},
            SessionTools::Service{"CP949", web.baseUrl(), [] { return std::string("10.0.0.5"); }});
        // These defaults pass the mock's calls on to the real tools. A test that adds a plain
        // EXPECT_CALL still gets this behaviour, as gMock falls back to the ON_CALL action when
        // the expectation names none.
        ON_CALL(features, processList).WillByDefault(Invoke([this](const std::string& list) {
            tools->processListReceived(list);
        }));
        ON_CALL(features, drawingEnded).WillByDefault(Invoke([this] { tools->drawingEnded(); }));
        ON_CALL(features, toggleDrawing).WillByDefault(Invoke([this] { tools->drawingToggled(); }));
    }

    // One agent message read by the session, then what it posted carried out on the "window thread".
    void receive(const std::vector<uint8_t>& message) {
        stream.give(message);
        session->receiveMessage();
        // The window keeps its messages, so handled_ skips those already carried out by an earlier
        // call.
        const std::vector<WindowMessage> posted = window.messages();
        for (size_t i = handled_; i < posted.size(); ++i) {
            tools->handle(posted[i]);
        }
        handled_ = posted.size();
    }

    // Builds type 100, subtype 22, then a little-endian length and the sealed text. The length is
    // that of the text before sealing, not of the record that follows.
    std::vector<uint8_t> processListMessage(std::string_view list) {
        const std::vector<uint8_t> text = utf16(list);
        return Bytes().u8(100).u8(22).u32le(static_cast<uint32_t>(text.size())).raw(agentCipher.seal(text)).data;
    }

    void receiveList(std::string_view list) {
        // The expectation must be set before the message is read. It also makes each use check
        // that the list was reported exactly once.
        EXPECT_CALL(features, processList);
        receive(processListMessage(list));
    }

    // The payload of a sealed record the viewer sent, opened as the agent opens it.
    std::vector<uint8_t> unsealed(std::span<const uint8_t> record) {
        // The sealed record's size is used for the output buffer, so bytes may follow the actual
        // text; callers compare just the leading part.
        std::vector<uint8_t> payload(record.size());
        EXPECT_TRUE(agentCipher.unseal(record, payload).ok());
        return payload;
    }

    rurovaz::test::TempDir webFolder;
    sim::WebSim web{webFolder.path()};
    ScriptedPrompts prompts;
    RecordingProcessWindow processWindow;
    RecordingDrawingWindow drawingWindow;
    std::vector<uint32_t> commands;
    // Passed to ToolFeatureCommands along with the tools in the tests that go through the
    // commands.
    LoggingFeatureCommands others;
    std::unique_ptr<SessionTools> tools;
    rurovaz::test::LogCapture log;

private:
    size_t handled_ = 0;
};

TEST_F(SessionToolsTest, ListLeavesOutTheAgentsOwnProcess) {
    // No request was made before, yet the list opens the window: a list that arrives while none is
    // open leads to create.
    receiveList("explorer.exe:RUROVazServer.exe:메모장.exe:");
    EXPECT_THAT(processWindow.calls, ElementsAre("create"));
    EXPECT_THAT(processWindow.rows, ElementsAre("explorer.exe", "메모장.exe"));
    EXPECT_TRUE(tools->processList().open());
}

TEST(ProcessNamesTest, EveryNameEndsWithAColon) {
    struct Case {
        std::string_view list;
        std::vector<std::string> names;
    };
    // A colon closes a name, so text after the last colon is dropped: "a.exe:b.exe" gives only
    // a.exe. Empty names are kept, and "::" gives two of them. The agent's own name is left out by
    // exact spelling, which is why the lower-case form stays.
    const Case cases[] = {
        {"", {}},
        {"a.exe:b.exe:", {"a.exe", "b.exe"}},
        {"a.exe:b.exe", {"a.exe"}},
        {"no colon at all", {}},
        {"RUROVazServer.exe:", {}},
        {"rurovazserver.exe:", {"rurovazserver.exe"}},
        {"::", {"", ""}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(processNames(c.list), c.names) << c.list;
    }
}

TEST_F(SessionToolsTest, ListWithoutColonsIsRefusedAndTheSessionGoesOn) {
    receiveList("explorer.exe");
    EXPECT_TRUE(processWindow.rows.empty());
    EXPECT_TRUE(log.contains("process list: last entry without a colon dropped"));
    // A following message is still understood, so the refused list did not end the session or put
    // reading out of step.
    EXPECT_CALL(features, drawingEnded);
    receive(Bytes().u8(100).u8(12).data);
}

TEST_F(SessionToolsTest, RecordLongerThanItsCapacityIsRefusedAndTheSessionGoesOn) {
    // Announced as 4 bytes, so the capacity is 68: a record of 200 names' bytes does not fit.
    std::string list;
    // Ten names of 13 characters and ten of 14, colons included, make 270 characters, or at least
    // 540 bytes in UTF-16, far more than the 68 that fit.
    for (int i = 0; i < 20; ++i) {
        list += "process" + std::to_string(i) + ".exe:";
    }
    const std::vector<uint8_t> text = utf16(list);
    // The feature is called even though the record was dropped. It then has no names to show, and
    // this call is where the "create" in the final check comes from.
    EXPECT_CALL(features, processList);
    receive(Bytes().u8(100).u8(22).u32le(4).raw(agentCipher.seal(text)).data);
    EXPECT_TRUE(processWindow.rows.empty());
    EXPECT_TRUE(log.contains("does not fit 68 bytes; dropped"));
    // The next record is read in step: the list is stored (the open window, with no request pending, only comes
    // to the front).
    receiveList("a.exe:");
    EXPECT_THAT(tools->processList().names(), ElementsAre("a.exe"));
    EXPECT_THAT(processWindow.calls, ElementsAre("create", "front"));
}

TEST_F(SessionToolsTest, RefreshTwiceWithinThreeSecondsSendsOneRequest) {
    tools->processList().requested();  // the command sent the first request
    receiveList("a.exe:");
    // One millisecond past the limit, so this refresh is let through; the list received before it
    // has already cleared the pending request.
    clock.advance(std::chrono::milliseconds(3001));
    tools->processList().refresh();
    EXPECT_EQ(stream.takeSent(), (std::vector<uint8_t>{100, 22}));
    EXPECT_FALSE(processWindow.buttonsEnabled);
    receiveList("a.exe:b.exe:");
    // The answer to a request refills the open window and then brings it to the front, while the
    // first list only created it.
    EXPECT_THAT(processWindow.calls, ElementsAre("create", "refill", "front"));
    // Exactly 3000 ms after the last request is still too early: the wait must be longer than
    // that. The refused refresh also leaves the buttons enabled, since no answer will come to
    // enable them again.
    clock.advance(std::chrono::milliseconds(3000));
    tools->processList().refresh();
    EXPECT_TRUE(stream.takeSent().empty());
    EXPECT_TRUE(processWindow.buttonsEnabled);
    clock.advance(std::chrono::milliseconds(1));
    tools->processList().refresh();
    EXPECT_EQ(stream.takeSent(), (std::vector<uint8_t>{100, 22}));
}

TEST_F(SessionToolsTest, RefreshWhileARequestIsPendingSendsNothing) {
    receiveList("a.exe:");
    // Goes out without any wait, as no request came before it.
    tools->processList().refresh();
    EXPECT_EQ(stream.takeSent(), (std::vector<uint8_t>{100, 22}));
    // Ten seconds are well past the three-second limit, so only the unanswered request can hold
    // back the second refresh.
    clock.advance(std::chrono::seconds(10));
    tools->processList().refresh();
    EXPECT_TRUE(stream.takeSent().empty());
}

TEST_F(SessionToolsTest, EndProcessAsksAndSendsTheLegacyNameSealed) {
    receiveList("메모장.exe:");
    prompts.answer(true);
    tools->processList().endProcess("메모장.exe");
    EXPECT_THAT(prompts.shown, ElementsAre("ask: 프로세스 메모장.exe를 정말로 종료하시겠습니까?"));
    const std::vector<uint8_t> sent = stream.takeSent();
    // The name in CP949 with its terminating zero: 메 B8DE, 모 B8F0, 장 C0E5.
    const std::vector<uint8_t> name{0xB8, 0xDE, 0xB8, 0xF0, 0xC0, 0xE5, '.', 'e', 'x', 'e', 0};
    ASSERT_GT(sent.size(), 6u);
    // Type 100, subtype 23 and a little-endian length. The length 11 counts the plain name: six
    // bytes for the three Korean letters, four for ".exe" and one for the zero.
    EXPECT_EQ(std::vector<uint8_t>(sent.begin(), sent.begin() + 6), (std::vector<uint8_t>{100, 23, 11, 0, 0, 0}));
    const std::vector<uint8_t> payload = unsealed(std::span(sent).subspan(6));
    // Only the first 11 bytes are compared, because the opened buffer is as long as the sealed
    // record.
    EXPECT_EQ(std::vector<uint8_t>(payload.begin(), payload.begin() + name.size()), name);
    EXPECT_TRUE(tools->processList().pending());
    EXPECT_FALSE(processWindow.buttonsEnabled);
}

TEST_F(SessionToolsTest, EndProcessAnsweredNoSendsNothing) {
    receiveList("a.exe:");
    prompts.answer(false);
    tools->processList().endProcess("a.exe");
    EXPECT_TRUE(stream.takeSent().empty());
    // A No must leave nothing pending, or later requests would be blocked while no answer is on
    // its way.
    EXPECT_FALSE(tools->processList().pending());
}

TEST_F(SessionToolsTest, EndProcessDoesNothingWhileARequestIsPending) {
    receiveList("a.exe:");
    tools->processList().refresh();
    // Takes the refresh's own message out of the stream, so that anything found later could come
    // only from endProcess.
    stream.takeSent();
    tools->processList().endProcess("a.exe");  // an unscripted question would fail the test
    EXPECT_TRUE(prompts.shown.empty());
    EXPECT_TRUE(stream.takeSent().empty());
}

TEST_F(SessionToolsTest, ClosingTheListWindowEmptiesTheList) {
    // Made before the list opens and never renewed, so the answers below show that it asks the
    // tools each time and keeps no copy.
    const ToolFeatureCommands menuSees(*tools, others);  // the process-list item is greyed while this is true
    EXPECT_FALSE(menuSees.processListOpen());
    receiveList("a.exe:");
    EXPECT_TRUE(menuSees.processListOpen());
    tools->processList().closed();
    EXPECT_FALSE(menuSees.processListOpen());
    EXPECT_TRUE(tools->processList().names().empty());
    EXPECT_THAT(processWindow.calls, ElementsAre("create", "destroy"));
    // After closing, the next list creates a window again; had the tools still taken it for open,
    // the call would have been "front".
    receiveList("b.exe:");
    EXPECT_THAT(processWindow.calls, ElementsAre("create", "destroy", "create"));
}

TEST_F(SessionToolsTest, DrawingButtonsSendTheirExtensionMessages) {
    tools->drawing().open();
    // The subtype is the button number plus 13, from 13 for button 0 to 21 for button 8.
    const std::pair<int, uint8_t> cases[] = {{0, 13}, {1, 14}, {2, 15}, {3, 16}, {4, 17},
                                             {5, 18}, {6, 19}, {7, 20}, {8, 21}};
    for (const auto& [button, subtype] : cases) {
        tools->drawing().press(button);
        EXPECT_EQ(stream.takeSent(), (std::vector<uint8_t>{100, subtype})) << "button " << button;
    }
    // One past the last button: the number is ignored and no message goes out.
    tools->drawing().press(9);
    EXPECT_TRUE(stream.takeSent().empty());
}

TEST_F(SessionToolsTest, DrawingButtonReleasesTheOthersOfItsGroupOnly) {
    tools->drawing().open();
    tools->drawing().press(1);
    tools->drawing().press(6);
    tools->drawing().press(2);
    // Pressing 2 releases 1, which is in the same group, while 6 belongs to another group and
    // stays down.
    const DrawingToolDisplay::ButtonStates expected{false, false, true, false, false, false, true, false, false};
    EXPECT_EQ(drawingWindow.shown, expected);
    // Button 8 sends its message but neither stays down nor releases another, so the states are
    // unchanged.
    tools->drawing().press(8);
    EXPECT_EQ(tools->drawing().buttons(), expected);
}

TEST_F(SessionToolsTest, EachWayOfClosingTheDrawingToolSendsTwelve) {
    ToolFeatureCommands commandsOfTools(*tools, others);
    // Each cause is a closure, so its steps run when the loop reaches the row and not when the
    // table is built. The agent's row depends on this: its expectation is set just before its
    // message is read.
    struct Case {
        const char* cause;
        std::function<void()> close;
    };
    const Case cases[] = {
        {"operator", [this] { tools->drawing().close(); }},
        {"command", [&commandsOfTools] { commandsOfTools.closeDrawing(); }},
        {"agent",
         [this] {
             EXPECT_CALL(features, drawingEnded);
             receive(Bytes().u8(100).u8(12).data);
         }},
    };
    for (const Case& c : cases) {
        // The fixture is shared by all rows, so the calls of the previous round are removed first.
        drawingWindow.calls.clear();
        commandsOfTools.openDrawing();
        c.close();
        // A single message is expected, which also shows that opening sends nothing and that a
        // close started by the agent is answered with 12 as well.
        EXPECT_EQ(stream.takeSent(), (std::vector<uint8_t>{100, 12})) << c.cause;
        EXPECT_THAT(drawingWindow.calls, ElementsAre("create", "destroy")) << c.cause;
        EXPECT_FALSE(tools->drawing().isOpen()) << c.cause;
    }
}

TEST_F(SessionToolsTest, AgentTogglesDrawingThroughTheDrawingCommand) {
    EXPECT_CALL(features, toggleDrawing);
    receive(Bytes().u8(100).u8(11).data);
    // The agent's request is turned into the drawing command and handed to the callback given in
    // SetUp; the test checks the command number that arrives there.
    EXPECT_THAT(commands, ElementsAre(command::kDrawing));
}

TEST_F(SessionToolsTest, UsageReportReachesTheWebServerWithTheAgentString) {
    // This mock call has no default action in SetUp, so the test itself passes the index on to the
    // tools.
    EXPECT_CALL(features, usageReport).WillOnce(Invoke([this](uint32_t index) { tools->usageReport(index); }));
    receive(Bytes().u8(100).u8(41).u32(7).data);
    // The request is made over HTTP to the simulated server, so the test polls until it has
    // arrived.
    ASSERT_TRUE(rurovaz::test::eventually([this] { return !web.reports().empty(); }));
    EXPECT_THAT(web.reports(), ElementsAre("/trv.php?ridx=7&value=10.0.0.5"));
    EXPECT_THAT(web.reportAgents(), ElementsAre(UsageReporter::kAgentString));
}

TEST(UsageReportUrlTest, ValueIsUrlEncoded) {
    // The base address works with or without a closing slash, and the path gets exactly one.
    EXPECT_EQ(usageReportUrl("http://127.0.0.1:52180/", 3, "10.0.0.5"),
              "http://127.0.0.1:52180/trv.php?ridx=3&value=10.0.0.5");
    // A space becomes %20, and characters with a meaning in a URL are escaped, so "&" cannot start
    // another parameter. The letter é becomes two escapes because it takes two bytes in UTF-8.
    EXPECT_EQ(usageReportUrl("http://h", 0, "a b&c=d/é"), "http://h/trv.php?ridx=0&value=a%20b%26c%3Dd%2F%C3%A9");
    // The largest 32-bit index is written as an unsigned number, and an empty value still leaves
    // "value=" in place.
    EXPECT_EQ(usageReportUrl("http://h/", 4294967295u, ""), "http://h/trv.php?ridx=4294967295&value=");
}

}  // namespace
}  // namespace rurovaz::viewer::test
