/*
 * Tests the service-sim program from outside, as a child process that is steered through its
 * command line and input and observed through the lines it prints. ServiceSimProcess starts it on
 * free ports and reads them from its ready line; useServers then points the launcher's settings
 * there, which has to happen before the connection starts. Real launcher connections, plain
 * sockets and HTTP requests act as its clients. The tests at the end call the simulator's agent
 * code directly, without the program.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "common/contracts/LauncherEventCodes.h"
#include "common/frame/FrameReader.h"
#include "platform/http/HttpClient.h"
#include "platform/net/Tcp.h"
#include "tests/launcher/LauncherFixture.h"
#include "tests/support/CaseName.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/LogCapture.h"
#include "tools/service-sim/AgentLink.h"

namespace rurovaz::test {
namespace {

namespace event = launcher_event;

// The service-sim program, started with free ports; its lines are read as it prints them.
class ServiceSimProcess {
public:
    // Returns only after the program has printed its ready line, so the ports are known before a
    // test connects. A word such as main=40123 is split at '=' into the name and the number; words
    // without '=', such as "ready" itself, are skipped.
    explicit ServiceSimProcess(const std::filesystem::path& webFolder, std::vector<std::string> extra = {})
        : process_("service-sim", ChildOptions::piped(arguments(webFolder, std::move(extra)))) {
        std::istringstream ready(lineStartingWith("ready "));
        std::string word;
        while (ready >> word) {
            const size_t equals = word.find('=');
            if (equals != std::string::npos) {
                ports_[word.substr(0, equals)] = static_cast<uint16_t>(std::stoi(word.substr(equals + 1)));
            }
        }
    }

    // Throws for a name the ready line did not carry, rather than handing out port 0.
    uint16_t port(const std::string& server) { return ports_.at(server); }
    void command(const std::string& line) { process_.writeLine(line); }
    ChildProcess& process() { return process_; }

    // Skips the simulator's log lines.
    std::string lineStartingWith(const std::string& prefix) {
        // Lines that do not match are thrown away and the matching one is used up. Calls therefore
        // have to follow the order in which the program prints: asking for a "main " line first
        // would lose a "gateway " line printed before it.
        for (;;) {
            std::string line = process_.readLine();
            if (line.rfind(prefix, 0) == 0) {
                return line;
            }
        }
    }

private:
    static std::vector<std::string> arguments(const std::filesystem::path& webFolder, std::vector<std::string> extra) {
        // Port 0 lets the system pick a free port for each server, so runs do not collide on fixed
        // numbers.
        std::vector<std::string> all{"--gateway-port", "0",
                                     "--main-port",    "0",
                                     "--relay-port",   "0",
                                     "--web-port",     "0",
                                     "--web-folder",   webFolder.string(),
                                     "--agent-ip",     "127.0.0.1"};
        all.insert(all.end(), extra.begin(), extra.end());
        return all;
    }

    ChildProcess process_;
    std::map<std::string, uint16_t> ports_;
};

class ServiceSimTest : public LauncherTest {
protected:
    // Points the launcher's settings at the simulator's gateway and main server.
    void useServers(ServiceSimProcess& sim) {
        settings_.ports.gateway = sim.port("gateway");
        settings_.ports.main = sim.port("main");
        storeGateway("127.0.0.1");
    }

    TempDir webDir_;
};

TEST_F(ServiceSimTest, ProgramServesALauncherThroughLogInAndCommands) {
    ServiceSimProcess sim(webDir_.path());
    settings_.ports.gateway = sim.port("gateway");
    settings_.ports.main = sim.port("main");
    storeGateway("127.0.0.1");
    auto connection = makeConnection();
    ASSERT_TRUE(connection->start("abc", "1234"));
    ASSERT_TRUE(window_.awaitCommand(event::kLoginFinished));
    // The launcher asks the gateway before it logs in to the main server, so this line is read
    // first.
    EXPECT_EQ(sim.lineStartingWith("gateway "), "gateway 677 QoraCID=abc@@@@@@@@|!#!|");
    EXPECT_EQ(sim.lineStartingWith("main "),
              "main 670 IP=192.168.0.10|!#!|CertType=10|!#!|QoraCID=abc@@@@@@@@|!#!|"
              "PW=81dc9bdb52d04dc20036dbd8313ed055|!#!|ServiceType=rurovaz|!#!|"
              "MobileType=PC|!#!|");

    // The words after the command's name become its items, as if the server had sent count=2 and
    // both names with separators between them.
    sim.command("send ProcessList count=2 p0=explorer.exe p1=cmd.exe");
    ASSERT_TRUE(window_.awaitCommand(event::kShowProcessList));
    EXPECT_EQ(connection->processNames(), (std::vector<std::string>{"explorer.exe", "cmd.exe"}));
    sim.command("send CLIENT_ANOTHER");
    ASSERT_TRUE(window_.awaitCommand(event::kReplacedByAnotherOperator));
}

TEST_F(ServiceSimTest, SendGoesToTheNewestLoggedInConnectionAndSurvivesAnOversizedCommand) {
    ServiceSimProcess sim(webDir_.path());
    useServers(sim);
    // A client that never logs in; the simulator has taken it once it printed its frame.
    platform::UniqueFd bystander = platform::connectTcp("127.0.0.1", sim.port("main"));
    const std::string ping = frameByHand(commandText("CMD=PING|!#!|"));
    ASSERT_TRUE(platform::writeAll(bystander.get(), ping.data(), ping.size()));
    EXPECT_EQ(sim.lineStartingWith("main "), "main 664 CMD=PING|!#!|");
    // A connection exists at this point but has not logged in, and a bare connection is not a
    // target for send.
    sim.command("send ProcessList count=0");
    EXPECT_EQ(sim.lineStartingWith("no "), "no logged-in connection");

    auto connection = makeConnection();
    ASSERT_TRUE(connection->start("abc", "1234"));
    ASSERT_TRUE(window_.awaitCommand(event::kLoginFinished));
    // A second bystander, newer than the log-in.
    platform::UniqueFd newer = platform::connectTcp("127.0.0.1", sim.port("main"));
    ASSERT_TRUE(platform::writeAll(newer.get(), ping.data(), ping.size()));
    // Reads past the launcher's own log-in lines up to the second bystander's PING; the first one
    // was used up above. After this the simulator has surely taken the newer connection, so send
    // really has to choose between the two.
    while (sim.lineStartingWith("main ") != "main 664 CMD=PING|!#!|") {
    }

    // Longer than one frame holds: refused, and the simulator goes on.
    sim.command("send ProcessList p0=" + std::string(5000, 'x'));
    // The 20 bytes are "CMD=ProcessList|!#!|". The item takes 3 for "p0=", 5,000 for the value and
    // 5 for the separator, 5,008 in all. The limit of 4,065 is the 4,096 bytes of a frame less the
    // 20-byte marker and the 11 characters of "s0000001664".
    EXPECT_EQ(sim.lineStartingWith("not sent: "),
              "not sent: item p0 does not fit the body of message 664 (20 + 5008 > 4065 bytes)");
    // The name is typed as the source spells it and has to come back the same after its way
    // through the frame.
    sim.command("send ProcessList count=1 p0=메모장.exe");
    EXPECT_EQ(sim.lineStartingWith("sent"), "sent");
    ASSERT_TRUE(window_.awaitCommand(event::kShowProcessList));
    EXPECT_EQ(connection->processNames(), std::vector<std::string>{"메모장.exe"});
}

TEST_F(ServiceSimTest, RefusalReasonTypedOnStdinKeepsItsBlanks) {
    ServiceSimProcess sim(webDir_.path());
    useServers(sim);
    // Everything after "refuse:" up to the end of the line is the reason, whereas send splits its
    // items at blanks.
    sim.command("login refuse:대기중 없음 (2)");
    // Waiting for "ok" makes sure the new setting is in force before the launcher connects.
    EXPECT_EQ(sim.lineStartingWith("ok"), "ok");

    auto connection = makeConnection();
    ASSERT_TRUE(connection->start("abc", "1234"));
    ASSERT_TRUE(window_.awaitCommand(event::kRefused));
    EXPECT_TRUE(eventually([&] { return !connection->isActive(); }));
    EXPECT_EQ(connection->messageText(), "대기중 없음 (2)");
}

// The gateway's wrong answers, chosen on the command line of the real program.
struct GatewayAnswerCase {
    const char* answer;
    int64_t event;
};

void PrintTo(const GatewayAnswerCase& c, std::ostream* out) { *out << c.answer; }

class ServiceSimGatewayTest : public ServiceSimTest, public testing::WithParamInterface<GatewayAnswerCase> {};

TEST_P(ServiceSimGatewayTest, GatewayAnswerFromTheCommandLineReachesTheLauncher) {
    ServiceSimProcess sim(webDir_.path(), {"--gateway-answer", GetParam().answer});
    useServers(sim);
    auto connection = makeConnection();
    ASSERT_TRUE(connection->start("abc", "1234"));
    EXPECT_EQ(sim.lineStartingWith("gateway "), "gateway 677 QoraCID=abc@@@@@@@@|!#!|");
    ASSERT_TRUE(window_.awaitCommand(GetParam().event));
    // The failure must be the only message: no log-in command may come before it.
    EXPECT_EQ(window_.messages().size(), 1u);
}

// An empty answer is reported as an unreachable main server; an answer without the relay or with
// the wrong code counts as a failure of the gateway itself.
INSTANTIATE_TEST_SUITE_P(Answers, ServiceSimGatewayTest,
                         testing::Values(GatewayAnswerCase{"empty", event::kMainServerUnreachable},
                                         GatewayAnswerCase{"no-relay", event::kGatewayFailed},
                                         GatewayAnswerCase{"wrong-code", event::kGatewayFailed}),
                         [](const testing::TestParamInfo<GatewayAnswerCase>& info) {
                             return caseName(info.param.answer);
                         });

TEST_F(ServiceSimTest, SilentGatewayLeavesTheAddressQueryUnanswered) {
    ServiceSimProcess sim(webDir_.path(), {"--gateway-answer", "silent"});
    platform::UniqueFd client = platform::connectTcp("127.0.0.1", sim.port("gateway"));
    // One connection's frames are answered in order, so the version query's
    // answer (686) comes first only when the address query got none.
    const std::string marker = "<<RUROVAZ-RELAY-01>>s0000001";
    const std::string queries =
        frameByHand(marker + "677QoraCID=abc@@@@@@@@|!#!|") + frameByHand(marker + "684ClientVer=1.0.0.0|!#!|\r\n");
    // Both queries leave in one write, so the test needs no time limit to show that an answer is
    // missing: it only looks at which answer arrives first.
    ASSERT_TRUE(platform::writeAll(client.get(), queries.data(), queries.size()));
    // The reader takes its bytes through this callback, which fills the whole span or throws. If
    // the gateway closes the connection, the test ends with that exception instead of a half-read
    // frame.
    FrameReader reader(FrameCodec(settings_), [&client](std::span<char> out) {
        if (!platform::readExactly(client.get(), out.data(), out.size())) {
            throw Exception("the gateway closed the connection");
        }
    });
    EXPECT_EQ(reader.next().code, 686);
}

TEST_F(ServiceSimTest, KeepsServingAfterItsInputEndsUntilTerminated) {
    ServiceSimProcess sim(webDir_.path());
    useServers(sim);
    sim.process().closeInput();
    // Waiting for this line puts the log-in below after the end of the input, which is the state
    // under test.
    EXPECT_EQ(sim.lineStartingWith("input ended"), "input ended; serving until SIGTERM");

    auto connection = makeConnection();
    ASSERT_TRUE(connection->start("abc", "1234"));
    ASSERT_TRUE(window_.awaitCommand(event::kLoginFinished));
    connection->terminate();

    sim.process().terminate();
    // Exit status 0 means the program ended through its own shutdown; a process killed by an
    // unhandled signal has no such status.
    EXPECT_EQ(sim.process().waitExit(), 0);
}

TEST_F(ServiceSimTest, WebServerServesFilesAndRecordsUsageReports) {
    std::filesystem::create_directories(webDir_.path() / "rurovaz");
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the program starts. Binary mode keeps the \r\n that the comparison below expects.
    std::ofstream(webDir_.path() / "rurovaz" / "bizgateserver.txt", std::ios::binary) << "gateway=127.0.0.1\r\n";
    ServiceSimProcess sim(webDir_.path());
    const std::string base = "http://127.0.0.1:" + std::to_string(sim.port("web"));
    EXPECT_EQ(platform::httpGet(base + "/rurovaz/bizgateserver.txt").body, "gateway=127.0.0.1\r\n");
    // From rurovaz two steps up lead out of the web folder, so the request has to fail instead of
    // returning a file from there.
    EXPECT_THROW(platform::httpGet(base + "/rurovaz/../../etc/passwd"), platform::HttpError);
    // No such file was put in the folder. The request is recorded with its query, and its response
    // is dropped because only the record is checked.
    platform::httpGet(base + "/trv.php?ridx=3&value=10.1.2.3");
    sim.command("reports");
    EXPECT_EQ(sim.lineStartingWith("report"), "report /trv.php?ridx=3&value=10.1.2.3");
}

struct AgentOrderCase {
    std::string name;
    std::string body;  // a command as the launcher sends it
    // When not empty, it takes the place of the address in the command.
    std::string dialAddress;
    // Has no value when the command must not lead to an order.
    std::optional<std::string> order;
};

class AgentOrderTest : public ::testing::TestWithParam<AgentOrderCase> {};

TEST_P(AgentOrderTest, LauncherCommandBecomesTheAgentsOrder) {
    const AgentOrderCase& c = GetParam();
    EXPECT_EQ(sim::agentOrderFor(c.body, c.dialAddress, 52141), c.order);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, AgentOrderTest,
    ::testing::Values(
        AgentOrderCase{"listening test", "CMD=TryConnectMe|!#!|IP=192.0.2.9|!#!|", "", "test 192.0.2.9 52141"},
        AgentOrderCase{
            "listening viewer ready",
            "CMD=ConnectMe|!#!|IP=192.0.2.9|!#!|USEDRIVER=1|!#!|AgentID=e2e@@@@@@@@|!#!|CID=e2e@@@@@@@@|!#!|", "",
            "dial 192.0.2.9 52141"},
        AgentOrderCase{"dial address replaces the reported one", "CMD=TryConnectMe|!#!|IP=192.0.2.9|!#!|", "127.0.0.1",
                       "test 127.0.0.1 52141"},
        AgentOrderCase{"no address", "CMD=TryConnectMe|!#!|", "", std::nullopt},
        AgentOrderCase{"address with a blank", "CMD=ConnectMe|!#!|IP=1.2.3.4 dial|!#!|", "", std::nullopt},
        AgentOrderCase{"other command", "CMD=DisconnectTestSocket|!#!|USEDRIVER=1|!#!|", "127.0.0.1", std::nullopt},
        AgentOrderCase{"no command", "IP=192.0.2.9|!#!|", "", std::nullopt}),
    NameOfCase{});

// The link says when it has taken an agent; from that line on an order reaches the agent, and before any agent it
// reaches nobody.
TEST(AgentLinkTest, AnOrderReachesTheAgentOnceTheLinkHasSaidItTookIt) {
    // Set up before the link, so that no line the link logs is missed.
    LogCapture log;
    sim::AgentLink link(0);
    EXPECT_FALSE(link.order("test 127.0.0.1 1")) << "no agent yet";
    platform::UniqueFd agent = platform::connectTcp("127.0.0.1", link.port());
    // connectTcp can succeed while the connection is still queued in the system and the link has
    // not accepted it. An order given before this line could still find no agent.
    ASSERT_TRUE(log.awaitMessage("agent link: agent linked"));
    ASSERT_TRUE(link.order("dial 127.0.0.1 52141"));
    char received[21] = {};
    ASSERT_TRUE(platform::readExactly(agent.get(), received, 20));
    EXPECT_EQ(std::string(received, 20), "dial 127.0.0.1 52141");
}

}  // namespace
}  // namespace rurovaz::test
