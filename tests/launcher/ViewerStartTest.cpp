/*
 * Checks how the launcher starts and ends its viewer, using real processes, and how it fills in
 * missing firewall rules, using a policy kept in memory. The viewer tests run against the
 * simulated servers' fixture: one follows a started viewer until the launcher accepts it, the
 * other ends one of two processes that share an image name. The firewall tests run
 * ensureFirewallExceptions on policies with different rules present and check the number it
 * returns.
 */
#include <gtest/gtest.h>

#include <signal.h>

#include "common/contracts/LauncherEventCodes.h"
#include "common/contracts/LauncherPipe.h"
#include "launcher/engine/Firewall.h"
#include "platform/system/Processes.h"
#include "platform/system/ProgramStart.h"
#include "tests/launcher/LauncherFixture.h"
#include "tests/support/ChildProcess.h"

namespace rurovaz::test {
namespace {

namespace event = launcher_event;
const char* const kFakeViewer = "launcher_fake_viewer";

// Starts programs for real and ends, by pid, those still running at the end.
class PidRunner : public launcher::ProgramRunner {
public:
    // Pid and image name must both match: a viewer that has already ended may have had its pid
    // given to some other process, which must not be killed.
    ~PidRunner() override {
        for (const platform::ProcessEntry& process : platform::listProcesses()) {
            if (std::find(pids_.begin(), pids_.end(), process.pid) != pids_.end() &&
                platform::imageNameMatches(process.imageName, kFakeViewer)) {
                ::kill(process.pid, SIGKILL);
            }
        }
    }
    void start(std::string_view programName, std::string_view commandLine) override {
        pids_.push_back(platform::startProgramWithCommandLine(programName, commandLine));
    }
    // Reports that nothing was ended, so a viewer started here runs on until it exits by itself or
    // the destructor kills it.
    bool terminateFirstByImageName(std::string_view) override { return false; }

private:
    std::vector<pid_t> pids_;
};

class ViewerStartTest : public LauncherTest {};

TEST_F(ViewerStartTest, StartedViewerReadsTheHandOverFileAndChecksIn) {
    startServers();
    PidRunner runner;
    auto connection = makeConnection(kFakeViewer, &runner);

    ASSERT_TRUE(connection->start("abc", "1234"));
    // The relay command is sent only once the log-in has finished, as it goes over the connection
    // that the log-in set up.
    ASSERT_TRUE(window_.awaitCommand(event::kLoginFinished));
    ASSERT_TRUE(main_->server().sendToLatest(CommandBuffer(664).append("CMD", "ExecRelay")));
    // The viewer names "abc@@@@@@@@" from the relay item; the launcher accepts it.
    ASSERT_TRUE(eventually([&] { return connection->isViewerAccepted(); }));
    EXPECT_TRUE(connection->isViewerStarted());
    // The viewer took the file away.
    EXPECT_FALSE(std::filesystem::exists(dataDir_.path() / "Brindlecom" / "QORAOpt.bin"));
}

TEST_F(ViewerStartTest, EndingTheViewerEndsOnlyTheFirstProcessOfItsImageName) {
    // An image name different from kFakeViewer, because this runner picks its victim by name alone
    // and would otherwise hit the other test's viewer.
    const char* const twin = "launcher_viewer_twin";
    launcher::SystemProgramRunner runner;
    auto connection = makeConnection(twin, &runner);
    // Two processes of the viewer's image name, each holding the launcher's pipe open.
    const auto viewer = [&] {
        return std::make_unique<ChildProcess>(
            twin, ChildOptions::piped({"pipe", launcher_pipe::pipeName(connection->pipeId())}));
    };
    const auto first = viewer();
    const auto second = viewer();
    // Reading "open" from both makes sure that both are running before the processes are listed.
    ASSERT_EQ(first->readLine(), "open");
    ASSERT_EQ(second->readLine(), "open");
    // Kept in the order of the process list, not the order of starting, because "first" means
    // first in that list. If the second child is listed first, it is listed[0] and the one
    // expected to end.
    std::vector<ChildProcess*> listed;
    for (const platform::ProcessEntry& process : platform::listProcesses()) {
        for (ChildProcess* child : {first.get(), second.get()}) {
            if (child->pid() == process.pid) {
                listed.push_back(child);
            }
        }
    }
    ASSERT_EQ(listed.size(), 2u);

    connection->endViewer();
    // A child killed by a signal is reported as 128 plus the signal number, here 128 + 9 = 137.
    EXPECT_EQ(listed[0]->waitExit(), 128 + SIGKILL);
    // The other one still answers.
    listed[1]->writeLine("send still here");
    // An answer to a line written after the kill proves that this process is still alive, not
    // merely not yet collected.
    EXPECT_EQ(listed[1]->readLine(), "sent");
    EXPECT_TRUE(log_.contains("프로세스 종료"));
}

// Rules can be present from the start, be added, or fail to be read. An added rule also goes into
// `existing`, so a later query finds it, while `added` keeps the full rules in the order they
// came.
class RecordingPolicy : public launcher::FirewallPolicy {
public:
    bool available() const override { return true; }
    bool hasRule(const std::string& name) override {
        if (name == failingQuery) {
            throw launcher::FirewallError("rule list not readable", 5);
        }
        return std::find(existing.begin(), existing.end(), name) != existing.end();
    }
    void addRule(const launcher::FirewallRule& rule) override {
        added.push_back(rule);
        existing.push_back(rule.name);
    }

    std::vector<std::string> existing;
    std::string failingQuery;
    std::vector<launcher::FirewallRule> added;
};

TEST(FirewallTest, MissingRulesAreAddedOnceAndNeverTwice) {
    RecordingPolicy policy;
    policy.existing = {"RUROVaz Viewer for Windows"};
    LogCapture log;
    // One of the four viewer rules is there already, so three are added, in a fixed order that the
    // indexes below rely on.
    EXPECT_EQ(launcher::ensureFirewallExceptions(policy, "/opt/rurovaz"), 3);
    ASSERT_EQ(policy.added.size(), 3u);
    const launcher::FirewallRule& launcherRule = policy.added[0];
    EXPECT_EQ(launcherRule.name, "RUROVaz Viewer Launcher for Windows");
    EXPECT_EQ(launcherRule.description, "Allow network traffic for RUROVaz Viewer Launcher for Windows");
    EXPECT_EQ(launcherRule.program, std::filesystem::path("/opt/rurovaz/Lanmara"));
    EXPECT_EQ(launcherRule.protocol, 6);
    EXPECT_EQ(launcherRule.localPorts, "*");
    EXPECT_EQ(launcherRule.remoteAddresses, "*");
    EXPECT_EQ(launcherRule.grouping, "Brindlecom Remote Control Service");
    EXPECT_EQ(policy.added[1].name, "RUROVaz Viewer Sound Module for Windows");
    EXPECT_EQ(policy.added[1].program, std::filesystem::path("/opt/rurovaz/Ambrix"));
    EXPECT_EQ(policy.added[2].name, "RUROVaz Viewer Remote File Module for Windows");

    // The second start finds every rule.
    EXPECT_EQ(launcher::ensureFirewallExceptions(policy, "/opt/rurovaz"), 0);
    EXPECT_EQ(policy.added.size(), 3u);
}

// All four names exist, but the query for one throws. That rule is added again and counted, hence
// 1, and the error's code 5 ends up in the log instead of stopping the start.
TEST(FirewallTest, UnreadableRuleCountsAsMissing) {
    RecordingPolicy policy;
    policy.existing = {"RUROVaz Viewer Launcher for Windows", "RUROVaz Viewer for Windows",
                       "RUROVaz Viewer Sound Module for Windows", "RUROVaz Viewer Remote File Module for Windows"};
    policy.failingQuery = "RUROVaz Viewer for Windows";
    LogCapture log;
    EXPECT_EQ(launcher::ensureFirewallExceptions(policy, "/opt/rurovaz"), 1);
    EXPECT_TRUE(log.contains("IsRuleExist Error = 5"));
}

TEST(FirewallTest, LinuxHasNoSuchFirewall) {
    launcher::HostFirewallPolicy policy;
    EXPECT_FALSE(policy.available());
    // Zero is also the result when no rule is missing; only available() tells the two apart.
    EXPECT_EQ(launcher::ensureFirewallExceptions(policy, "/opt/rurovaz"), 0);
}

}  // namespace
}  // namespace rurovaz::test
