/*
 * Tests the updater's version question to the gateway against local servers: the exact bytes of
 * the request, how replies are read, and what happens when the gateway can't be reached or stays
 * silent. The reply tests send hand-built bytes from a raw server, so a malformed frame is as easy
 * to serve as a good one, while the others use the simulated gateway of the base fixture. A test
 * that changes the gateway settings calls loadGatewayAddress() again before ask().
 */
#include <gtest/gtest.h>

#include <future>

#include "platform/registry/RegistryStore.h"
#include "tests/support/ManualClock.h"
#include "tests/updater/UpdaterFixture.h"
#include "tools/service-sim/FrameServer.h"
#include "updater/engine/VersionQuery.h"

namespace rurovaz::test {
namespace {

using updater::VersionAnswer;
using Kind = VersionAnswer::Kind;

class VersionQueryTest : public UpdaterTest {
protected:
    // A gateway that answers every frame with `reply` as it stands.
    void startRawGateway(std::string reply) {
        // `reply` is copied into the handler, which runs after this function has returned. It goes
        // out without further framing, so it has to carry its own length and header.
        rawGateway_ = std::make_unique<sim::FrameServer>(FrameCodec(settings_),
                                                         [reply](sim::FrameSession& session, const Frame&) {
                                                             // With an empty reply the frame is still received
                                                             // but nothing is sent back, which the deadline test
                                                             // uses as a silent gateway.
                                                             if (!reply.empty()) {
                                                                 session.sendRaw(reply);
                                                             }
                                                         });
        // The port is known only once the server exists, and it must be in the settings before the
        // address is loaded.
        settings_.ports.gateway = rawGateway_->port();
        gateway_ = std::make_unique<service::GatewayLookup>(settings_,
                                                            platform::RegistryStore(dataDir_.path() / "registry.ini"),
                                                            service::GatewayListReading::WholeText);
        gateway_->loadGatewayAddress();
    }

    std::unique_ptr<sim::FrameServer> rawGateway_;
};

TEST_F(VersionQueryTest, RequestCarriesTheVersionAndEndsWithCrLfAfterTheLastSeparator) {
    startGateway("", "");
    updater::VersionQuery(settings_, gateway()).ask("0.0.0.0");

    ASSERT_TRUE(gatewaySim_->server().awaitFrames(1));
    // The length counts the text after the four length bytes: 55 here, so 0x37 comes first and
    // three zero bytes follow.
    const std::string expected = frameByHand(settings_, frameHeader(settings_, 684) + "ClientVer=0.0.0.0|!#!|\r\n");
    ASSERT_EQ(gatewayFramesRaw().size(), 1u);
    EXPECT_EQ(gatewayFramesRaw()[0], expected);
    // 20 + 8 + 3 + 24 bytes of text.
    EXPECT_EQ(expected.substr(0, 4), std::string("\x37\0\0\0", 4));
}

struct AnswerCase {
    // Becomes the suffix of the test's name, so it must be unique within the suite and hold only
    // letters, digits or underscores.
    const char* name;
    int code;
    std::string body;
    Kind kind;
    // Stays empty, like `newVersion`, for each kind other than Update, even if the reply held
    // values.
    std::string updateUrl;
    std::string newVersion;
};

class VersionAnswerTest : public VersionQueryTest, public testing::WithParamInterface<AnswerCase> {};

TEST_P(VersionAnswerTest, AnswerIsReadFromTheFrame) {
    const AnswerCase& c = GetParam();
    startRawGateway(frameByHand(settings_, frameHeader(settings_, c.code) + c.body));

    const VersionAnswer answer = updater::VersionQuery(settings_, gateway()).ask(kInstalledVersion);

    EXPECT_EQ(answer.kind, c.kind);
    EXPECT_EQ(answer.updateUrl, c.updateUrl);
    EXPECT_EQ(answer.newVersion, c.newVersion);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, VersionAnswerTest,
    testing::Values(
        AnswerCase{"Update", 685, "UpdateURL=http://h.test/up/|!#!|ClientVer=2.0.0.0|!#!|", Kind::Update,
                   "http://h.test/up/", "2.0.0.0"},
        AnswerCase{"AddressCompleted", 685, "UpdateURL=h.test:8080/up|!#!|ClientVer=2.0.0.0|!#!|", Kind::Update,
                   "http://h.test:8080/up/", "2.0.0.0"},
        AnswerCase{"ValuesEndAtCrLf", 685, "ClientVer=3.1.0.0\r\nUpdateURL=http://h.test/\r\n", Kind::Update,
                   "http://h.test/", "3.1.0.0"},
        AnswerCase{"KeyFoundAnywhere", 685, "xUpdateURL=http://h.test/|!#!|ClientVer=2|!#!|", Kind::Update,
                   "http://h.test/", "2"},
        AnswerCase{"SameVersion", 685, "UpdateURL=http://h.test/|!#!|ClientVer=1.2.0.0|!#!|", Kind::UpToDate, "", ""},
        AnswerCase{"NoUpdate", 686, "", Kind::UpToDate, "", ""},
        AnswerCase{"OtherCode", 687, "UpdateURL=http://h.test/|!#!|ClientVer=2|!#!|", Kind::Unavailable, "", ""},
        AnswerCase{"NoAddress", 685, "ClientVer=2.0.0.0|!#!|", Kind::Unavailable, "", ""},
        AnswerCase{"AddressCut", 685, "UpdateURL=http://" + std::string(130, 'a') + "|!#!|ClientVer=2|!#!|",
                   Kind::Update, "http://" + std::string(120, 'a') + "/", "2"}),
    [](const testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

struct LengthCase {
    const char* name;
    std::string reply;
};

class VersionAnswerLengthTest : public VersionQueryTest, public testing::WithParamInterface<LengthCase> {};

TEST_P(VersionAnswerLengthTest, UnusableLengthGivesNoUpdateAddress) {
    startRawGateway(GetParam().reply);
    EXPECT_EQ(updater::VersionQuery(settings_, gateway()).ask(kInstalledVersion).kind, Kind::Unavailable);
}

// The lengths are little-endian: "\x01\x04\0\0" is 0x0401, or 1025, one above the limit in the
// case's name. The explicit string sizes keep the zero bytes, at which a plain literal would end.
INSTANTIATE_TEST_SUITE_P(Lengths, VersionAnswerLengthTest,
                         testing::Values(LengthCase{"Zero", std::string("\0\0\0\0", 4)},
                                         LengthCase{"Negative", std::string("\xff\xff\xff\xff", 4)},
                                         LengthCase{"Over1024",
                                                    std::string("\x01\x04\0\0", 4) + std::string(1025, 'a')},
                                         LengthCase{"ShorterThanHeader", std::string("\x05\0\0\0abcde", 9)}),
                         [](const testing::TestParamInfo<LengthCase>& info) { return std::string(info.param.name); });

// The first attempt goes to an address where nobody listens; the web file then names the right
// one, and the second attempt gets its answer. The address found is also stored in the registry
// file.
TEST_F(VersionQueryTest, UnreachableGatewayIsLookedUpOnTheWebAndTriedAgain) {
    startGateway("", "");
    // Loopback, but the gateway only listens on 127.0.0.1.
    settings_.gatewayServer = "127.0.0.2";
    gateway_->loadGatewayAddress();
    writeFile(web() / "rurovaz" / "bizgateserver.txt", "gateway=127.0.0.1\r\n");

    EXPECT_EQ(updater::VersionQuery(settings_, gateway()).ask(kInstalledVersion).kind, Kind::UpToDate);
    EXPECT_TRUE(log_.contains("Server = 127.0.0.1"));
    EXPECT_EQ(
        platform::RegistryStore(dataDir_.path() / "registry.ini").readString("Software\\Brindlecom\\RUROVaz", "IP"),
        "127.0.0.1");
}

TEST_F(VersionQueryTest, SecondFailureGivesUpAfterAnotherWebLookup) {
    startGateway("", "");
    settings_.gatewayServer = "127.0.0.2";
    gateway_->loadGatewayAddress();
    // This address has no listener either, so the retry fails as well.
    writeFile(web() / "rurovaz" / "bizgateserver.txt", "gateway=127.0.0.3");

    EXPECT_EQ(updater::VersionQuery(settings_, gateway()).ask(kInstalledVersion).kind, Kind::Unavailable);
    size_t lookups = 0;
    for (const std::string& path : webServer_->requests()) {
        lookups += path == "/rurovaz/bizgateserver.txt" ? 1 : 0;
    }
    // One lookup follows each failed attempt, but no third attempt comes after the second lookup.
    EXPECT_EQ(lookups, 2u);
    EXPECT_EQ(gatewaySim_->server().sessionCount(), 0u);
}

TEST_F(VersionQueryTest, SilentGatewayIsGivenUpAtTheDeadline) {
    startRawGateway("");
    ManualClock clock;
    // ask() blocks until the deadline, so it runs on its own thread while this one moves the
    // clock.
    auto answer = std::async(std::launch::async,
                             [&] { return updater::VersionQuery(settings_, gateway(), clock).ask(kInstalledVersion); });
    ASSERT_TRUE(rawGateway_->awaitFrames(1));
    // Advancing before the query waits on the clock could let the step pass unnoticed, so the
    // waiter has to be there first.
    ASSERT_TRUE(clock.awaitWaiters(1));
    clock.advance(updater::kGatewayAnswerLimit - std::chrono::seconds(1));
    // One second short of the limit the answer must still be pending; the zero wait only polls and
    // adds no real delay.
    EXPECT_EQ(answer.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(answer.get().kind, Kind::Unavailable);
}

}  // namespace
}  // namespace rurovaz::test
