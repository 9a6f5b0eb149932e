/*
 * Runs launcher connections against simulated gateway, main and web servers and checks what
 * becomes of them when the gateway is unreachable, silent or answers badly. An unreachable gateway
 * makes the connection fetch a list from the web server and store the address found there in the
 * registry, where the next connection picks it up. A gateway that does answer, however badly, must
 * not cause that fetch. Addresses and ports go into settings_ before makeConnection() builds a
 * connection from them.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "common/contracts/LauncherEventCodes.h"
#include "tests/launcher/LauncherFixture.h"
#include "tools/service-sim/WebSim.h"

namespace rurovaz::test {
namespace {

namespace event = launcher_event;

class GatewayTest : public LauncherTest {
protected:
    // The web server with the gateway list file holding `text`.
    std::unique_ptr<sim::WebSim> webServing(const std::string& text) {
        // The stream below creates the file but not its folder, so the folder has to exist first.
        std::filesystem::create_directories(webDir_.path() / "rurovaz");
        // The temporary stream closes at the end of this statement, so the text is on disk before
        // the server starts. Binary mode keeps the line ends exactly as the test wrote them.
        std::ofstream(webDir_.path() / "rurovaz" / "bizgateserver.txt", std::ios::binary) << text;
        auto web = std::make_unique<sim::WebSim>(webDir_.path());
        // Replaces the fixture's web address, where nothing listens. The caller has to keep the
        // returned server alive for as long as a fetch may come.
        settings_.webServer = web->baseUrl();
        return web;
    }

    TempDir webDir_;

    // The codes of all recorded window messages in order of arrival, so comparing the whole list
    // also catches an extra or repeated event.
    std::vector<int64_t> commands() const {
        std::vector<int64_t> ids;
        for (const WindowMessage& m : window_.messages()) {
            ids.push_back(m.wParam);
        }
        return ids;
    }
};

TEST_F(GatewayTest, UnreachableGatewayFetchesTheListSoTheNextAttemptConnects) {
    startServers();
    // The two addresses differ so that the stored value shows which entry was taken: the first,
    // 127.0.0.1.
    auto web = webServing("gateway=127.0.0.1\r\nsecond=127.0.0.3\r\n");
    // No registry value: the built-in default, where no gateway listens.
    std::filesystem::remove(dataDir_.path() / "registry.ini");
    settings_.gatewayServer = "127.0.0.2";

    auto first = makeConnection();
    EXPECT_EQ(first->gatewayAddress(), "127.0.0.2");
    ASSERT_TRUE(first->start("abc", "1234"));
    ASSERT_TRUE(window_.awaitCommand(event::kGatewayFailed));
    first.reset();
    // The web stand-in records a request only after it has answered it.
    EXPECT_TRUE(eventually([&] { return !web->requests().empty(); }));
    EXPECT_EQ(web->requests(), (std::vector<std::string>{"/rurovaz/bizgateserver.txt"}));
    EXPECT_EQ(storedGateway(), "127.0.0.1");
    EXPECT_TRUE(log_.contains("Failed to connect to Gateway server 127.0.0.2 port " +
                              std::to_string(settings_.ports.gateway) + "."));

    // The test changes no setting between the attempts, so the new address comes from the registry
    // value that the first one stored.
    auto second = makeConnection();
    EXPECT_EQ(second->gatewayAddress(), "127.0.0.1");
    ASSERT_TRUE(second->start("abc", "1234"));
    ASSERT_TRUE(window_.awaitCommand(event::kLoginFinished));
    EXPECT_EQ(commands(), (std::vector<int64_t>{event::kGatewayFailed, event::kLoginAccepted, event::kLoginFinished}));
}

// Without startServers() there is neither a gateway nor a stored address, so a value found at the
// end could only come from the list. Waiting for the one request shows that the list was really
// fetched.
TEST_F(GatewayTest, ListWithoutEqualsSignLeavesTheGatewayUnchanged) {
    auto web = webServing("nothing useful\r\n");
    settings_.gatewayServer = "127.0.0.2";
    auto connection = makeConnection();
    ASSERT_TRUE(connection->start("abc", "1234"));
    ASSERT_TRUE(window_.awaitCommand(event::kGatewayFailed));
    connection.reset();
    EXPECT_TRUE(eventually([&] { return web->requests().size() == 1u; }));
    EXPECT_EQ(storedGateway(), std::nullopt);
}

TEST_F(GatewayTest, StopDuringTheGatewayExchangeNeverReachesTheMainServer) {
    sim::GatewayScript script;
    script.answer = sim::GatewayScript::Answer::Silent;
    startServers({}, script);
    auto connection = makeConnection();
    ASSERT_TRUE(connection->start("abc", "1234"));
    // Once the gateway holds the request, the connection is in the middle of the exchange, which
    // is where the stop has to hit it.
    ASSERT_TRUE(gateway_->server().awaitFrames(1));
    // The thread waits for the gateway's answer; the stop wakes it.
    connection->terminate();
    EXPECT_FALSE(connection->isActive());
    connection.reset();
    // The main server is running and could be reached, so a count of zero means that no connection
    // was made.
    EXPECT_EQ(main_->server().sessionCount(), 0u);
}

struct AnswerCase {
    sim::GatewayScript::Answer answer;
    int64_t event;
    const char* logged;
};

// GoogleTest finds this overload through the namespace of AnswerCase and uses it to print the
// parameter in its reports.
void PrintTo(const AnswerCase& c, std::ostream* out) { *out << c.logged; }

class GatewayAnswerTest : public GatewayTest, public testing::WithParamInterface<AnswerCase> {};

TEST_P(GatewayAnswerTest, AnsweringGatewayNeverTriggersTheWebRefresh) {
    sim::GatewayScript script;
    script.answer = GetParam().answer;
    startServers({}, script);
    // The list is a usable one, so a fetch made by mistake would show up in the server's requests.
    auto web = webServing("gateway=127.0.0.9\r\n");
    auto connection = makeConnection();
    ASSERT_TRUE(connection->start("abc", "1234"));
    ASSERT_TRUE(window_.awaitCommand(GetParam().event));
    connection.reset();
    EXPECT_TRUE(log_.contains(GetParam().logged));
    EXPECT_TRUE(web->requests().empty());
    // Never connected to the main server: the stop sent no log-out anywhere.
    EXPECT_EQ(main_->server().sessionCount(), 0u);
    // One frame means that the gateway was asked once, with no second try after the bad answer.
    EXPECT_EQ(gateway_->server().frames().size(), 1u);
    EXPECT_EQ(commands(), (std::vector<int64_t>{GetParam().event}));
}

INSTANTIATE_TEST_SUITE_P(Answers, GatewayAnswerTest,
                         testing::Values(
                             // Length 0: the main server address stays empty, so its connect fails.
                             AnswerCase{sim::GatewayScript::Answer::Empty, event::kMainServerUnreachable,
                                        "Failed to get server address ()."},
                             AnswerCase{sim::GatewayScript::Answer::MissingRelay, event::kGatewayFailed,
                                        "Gateway 서버에서 서버 아이피 얻어 오기 실패 IP 값이 오지 않음"},
                             AnswerCase{sim::GatewayScript::Answer::WrongCode, event::kGatewayFailed,
                                        "메인서버랑 연결 Error = Gateway 서버에서 서버 아이피 얻어 오기 실패 , 0"}),
                         [](const testing::TestParamInfo<AnswerCase>& info) {
                             // GoogleTest needs distinct names made of letters, digits and
                             // underscores; the index keeps them distinct for an answer not listed
                             // here.
                             switch (info.param.answer) {
                                 case sim::GatewayScript::Answer::Empty:
                                     return std::string("Empty");
                                 case sim::GatewayScript::Answer::MissingRelay:
                                     return std::string("MissingRelay");
                                 case sim::GatewayScript::Answer::WrongCode:
                                     return std::string("WrongCode");
                                 default:
                                     return std::to_string(info.index);
                             }
                         });

}  // namespace
}  // namespace rurovaz::test
