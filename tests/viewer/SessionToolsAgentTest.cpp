// The process list, the drawing tool and the usage report end to end: the viewer's session against the agent
// stand-in on a socket pair, the session tools fed on this thread as the frame would feed them.
#include <sys/socket.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <future>

#include "tests/support/Eventually.h"
#include "tests/support/LogCapture.h"
#include "tests/support/RecordingWindowSink.h"
#include "tests/support/TempDir.h"
#include "tests/viewer/CommandDoubles.h"
#include "tests/viewer/PrivateRuntime.h"
#include "tests/viewer/SessionFixture.h"
#include "tools/agent-sim/AgentSim.h"
#include "tools/service-sim/WebSim.h"
#include "viewer/core/ViewerSession.h"
#include "viewer/features/SessionEventRouter.h"
#include "viewer/features/SessionTools.h"

namespace rurovaz::viewer::test {
namespace {

using ::testing::ElementsAre;

// Puts created and refilled lists into one sequence, so a test can wait for the nth list without
// caring whether the window was new.
class ListWindow final : public ProcessListDisplay {
public:
    void create(const std::vector<std::string>& names) override { shown.push_back(names); }
    void refill(const std::vector<std::string>& names) override { shown.push_back(names); }
    void disableButtons() override {}
    void bringToFront() override {}
    void destroy() override {}

    std::vector<std::vector<std::string>> shown;
};

// Does nothing, since the drawing test here looks at what reaches the agent and not at the window.
class ToolWindow final : public DrawingToolDisplay {
public:
    void create() override {}
    void destroy() override {}
    void showButtons(const ButtonStates&) override {}
};

class SessionToolsAgentTest : public ::testing::Test {
protected:
    // Tests fill in options before calling this, because the agent's thread builds its session
    // from them.
    void start() {
        options.recordPath = (folder.path() / "received.rec").string();
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends_), 0);
        // The launch policy forces a real thread; a deferred task would not run until someone
        // waited for it, and the handshake would never begin. The thread owns its end of the
        // socket pair and closes it when the agent's run ends.
        agent_ = std::async(std::launch::async, [this, fd = ends_[1]] {
            agentsim::AgentSession agent(fd, options, settings.cipher);
            agent.run();
            ::close(fd);
        });
        SessionConfig config;
        config.mode = ConnectionMode::Listening;
        config.computerName = "PC-7";
        config.startDelay = std::chrono::milliseconds(0);
        session = std::make_unique<ViewerSession>(
            config, settings.cipher, ViewerSession::Links{launcher, nullptr, router, window, Clock::system()});
        // Built after the session because the tools keep working through its rfb().
        tools = std::make_unique<SessionTools>(
            SessionTools::Links{session->rfb(), session->rfb(), prompts, Clock::system(), window, listWindow,
                                toolWindow, [](uint32_t) {}},
            SessionTools::Service{settings.codePage, web.baseUrl(), [] { return std::string("192.0.2.7"); }});
        // The tools are attached before the session is resumed, so that events from the agent find
        // them in place.
        router.setTools(tools.get());
        // Ownership of this end passes to the session, so the fixture does not close it.
        session->adopt(platform::UniqueFd(ends_[0]));
        session->resume();
        // Tests send as soon as start() returns, so it waits until the session is running.
        ASSERT_TRUE(rurovaz::test::eventually([&] { return session->rfb().state().running; }));
    }

    void TearDown() override {
        // The order matters: the router lets go of the tools first, then the session is destroyed
        // and with it the viewer's side of the connection, and only then is the agent's thread
        // waited for. Waiting first could hang while the agent still has a live peer.
        router.setTools(nullptr);
        session.reset();
        // The future is invalid if start() did not get as far as launching the agent.
        if (agent_.valid()) {
            agent_.wait();
        }
    }

    // What the session posted so far, carried out as the frame carries it out.
    void pump() {
        // A snapshot of all messages since the start; handled_ marks how many were carried out
        // before, so none is handled twice. What arrives during the loop is left for the next
        // call.
        const std::vector<WindowMessage> posted = window.messages();
        for (size_t i = handled_; i < posted.size(); ++i) {
            tools->handle(posted[i]);
        }
        handled_ = posted.size();
    }

    // The count is the total since the start, not the number of new lists. Pumping happens inside
    // the polled condition because the tools run on this thread and nothing else would move the
    // messages on.
    bool awaitLists(size_t count) {
        return rurovaz::test::eventually([&] {
            pump();
            return listWindow.shown.size() >= count;
        });
    }

    // The extension messages the agent received, as hex lines, without the update requests and the rest.
    std::vector<std::string> extensionsReceived() const {
        // Read from the beginning on each call, since the agent may have added lines in the
        // meantime.
        std::ifstream file(options.recordPath);
        std::vector<std::string> lines;
        for (std::string line; std::getline(file, line);) {
            // Two hex digits make one byte: 64 is message type 100, and the next two digits are
            // the subtype. The subtypes left out here would otherwise mix into the exact sequences
            // the tests compare.
            if (line.starts_with("64") && !line.starts_with("6426") && !line.starts_with("6448") &&
                !line.starts_with("6449") && !line.starts_with("6403")) {
                // Keeps type and subtype and drops the payload.
                lines.push_back(line.substr(0, 4));
            }
        }
        return lines;
    }

    PrivateRuntime runtime;
    const ServiceSettings settings = testSettings();
    rurovaz::test::LogCapture log;
    // Declared before web, whose initializer uses this folder's path.
    rurovaz::test::TempDir folder;
    sim::WebSim web{folder.path()};
    agentsim::AgentOptions options;
    SessionEventRouter router;
    RecordingLauncher launcher;
    rurovaz::test::RecordingWindowSink window;
    ScriptedPrompts prompts;
    ListWindow listWindow;
    ToolWindow toolWindow;
    std::unique_ptr<ViewerSession> session;
    std::unique_ptr<SessionTools> tools;

private:
    int ends_[2] = {-1, -1};
    std::future<void> agent_;
    size_t handled_ = 0;
};

TEST_F(SessionToolsAgentTest, ListAndEndProcessAgainstTheAgent) {
    options.processes = {"explorer.exe", "RUROVazServer.exe", "메모장.exe"};
    start();
    session->rfb().sendExtension(RemoteProcessList::kRequestList);  // what the process-list command sends
    tools->processList().requested();
    ASSERT_TRUE(awaitLists(1));
    EXPECT_THAT(listWindow.shown[0], ElementsAre("explorer.exe", "메모장.exe"));

    // Scripted before the call, because endProcess asks its question at once.
    prompts.answer(true);
    tools->processList().endProcess("메모장.exe");
    // The test requests no new list; the second one comes from the agent after the process was
    // ended, and its arrival also clears the pending state.
    ASSERT_TRUE(awaitLists(2));
    EXPECT_THAT(listWindow.shown[1], ElementsAre("explorer.exe"));
    EXPECT_FALSE(tools->processList().pending());
}

TEST_F(SessionToolsAgentTest, DrawingMessagesReachTheAgent) {
    start();
    tools->drawing().open();
    tools->drawing().press(2);
    tools->drawing().press(5);
    tools->drawing().press(8);
    tools->drawing().close();
    // Five calls but four messages, as opening sends nothing. Buttons 2, 5 and 8 send subtypes 15,
    // 18 and 21, in hex 0f, 12 and 15, and closing sends 12, in hex 0c.
    ASSERT_TRUE(rurovaz::test::eventually([&] { return extensionsReceived().size() >= 4; }));
    EXPECT_THAT(extensionsReceived(), ElementsAre("640f", "6412", "6415", "640c"));
}

TEST_F(SessionToolsAgentTest, TheAgentsReportRequestReachesTheWebServer) {
    // The script makes the agent ask for report 12, and that number comes back as ridx in the web
    // request. The value is the address given by the function passed in start().
    options.script = agentsim::parseScript("after 1\nreport 12\n");
    start();
    ASSERT_TRUE(rurovaz::test::eventually([&] { return !web.reports().empty(); }));
    EXPECT_THAT(web.reports(), ElementsAre("/trv.php?ridx=12&value=192.0.2.7"));
    EXPECT_THAT(web.reportAgents(), ElementsAre("check_connect"));
}

}  // namespace
}  // namespace rurovaz::viewer::test
