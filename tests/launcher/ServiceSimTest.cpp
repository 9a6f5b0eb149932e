#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "common/contracts/LauncherEventCodes.h"
#include "platform/http/HttpClient.h"
#include "tests/launcher/LauncherFixture.h"
#include "tests/support/ChildProcess.h"

namespace rurovaz::test {
namespace {

namespace event = launcher_event;

// The service-sim program, started with free ports; its lines are read as it prints them.
class ServiceSimProcess {
public:
    explicit ServiceSimProcess(const std::filesystem::path& webFolder)
        : process_("service-sim",
                   ChildOptions::piped({"--gateway-port", "0", "--main-port", "0", "--relay-port", "0", "--web-port",
                                        "0", "--web-folder", webFolder.string(), "--agent-ip", "127.0.0.1"})) {
        std::istringstream ready(lineStartingWith("ready "));
        std::string word;
        while (ready >> word) {
            const size_t equals = word.find('=');
            if (equals != std::string::npos) {
                ports_[word.substr(0, equals)] = static_cast<uint16_t>(std::stoi(word.substr(equals + 1)));
            }
        }
    }

    uint16_t port(const std::string& server) { return ports_.at(server); }
    void command(const std::string& line) { process_.writeLine(line); }

    // Skips the simulator's log lines.
    std::string lineStartingWith(const std::string& prefix) {
        for (;;) {
            std::string line = process_.readLine();
            if (line.rfind(prefix, 0) == 0) {
                return line;
            }
        }
    }

private:
    ChildProcess process_;
    std::map<std::string, uint16_t> ports_;
};

class ServiceSimTest : public LauncherTest {
protected:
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
    EXPECT_EQ(sim.lineStartingWith("gateway "), "gateway 677 QoraCID=abc@@@@@@@@|!#!|");
    EXPECT_EQ(sim.lineStartingWith("main "),
              "main 670 IP=192.168.0.10|!#!|CertType=10|!#!|QoraCID=abc@@@@@@@@|!#!|"
              "PW=81dc9bdb52d04dc20036dbd8313ed055|!#!|ServiceType=rurovaz|!#!|"
              "MobileType=PC|!#!|");

    sim.command("send ProcessList count=2 p0=explorer.exe p1=cmd.exe");
    ASSERT_TRUE(window_.awaitCommand(event::kShowProcessList));
    EXPECT_EQ(connection->processNames(), (std::vector<std::string>{"explorer.exe", "cmd.exe"}));
    sim.command("send CLIENT_ANOTHER");
    ASSERT_TRUE(window_.awaitCommand(event::kReplacedByAnotherOperator));
}

TEST_F(ServiceSimTest, WebServerServesFilesAndRecordsUsageReports) {
    std::filesystem::create_directories(webDir_.path() / "rurovaz");
    std::ofstream(webDir_.path() / "rurovaz" / "bizgateserver.txt", std::ios::binary) << "gateway=127.0.0.1\r\n";
    ServiceSimProcess sim(webDir_.path());
    const std::string base = "http://127.0.0.1:" + std::to_string(sim.port("web"));
    EXPECT_EQ(platform::httpGet(base + "/rurovaz/bizgateserver.txt").body, "gateway=127.0.0.1\r\n");
    EXPECT_THROW(platform::httpGet(base + "/rurovaz/../../etc/passwd"), platform::HttpError);
    platform::httpGet(base + "/trv.php?ridx=3&value=10.1.2.3");
    sim.command("reports");
    EXPECT_EQ(sim.lineStartingWith("report"), "report /trv.php?ridx=3&value=10.1.2.3");
}

}  // namespace
}  // namespace rurovaz::test
