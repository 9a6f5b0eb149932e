// The operator's shortcut starts Pivarel, which finds no newer version and starts Lanmara; the log-in is typed
// into Lanmara's window and the main server accepts or refuses it.
#include <gtest/gtest.h>

#include "tests/integration/support/Rig.h"
#include "tests/support/Eventually.h"

namespace rurovaz::integration {
namespace {

constexpr const char* kConnectingTitle = "^원격지 컴퓨터 연결중$";

// Pivarel asks the gateway for the newest version, is told it is up to date and starts the launcher, whose
// log-in window comes up painted; the updater has ended.
ScreenWindow startFromTheShortcut(Rig& rig) {
    const std::optional<ScreenWindow> window = rig.startFromShortcut();
    if (!window) {
        ADD_FAILURE() << "no painted log-in window; the log:\n" << rig.log().text();
        return {};
    }
    EXPECT_TRUE(rig.awaitEnded("Pivarel")) << "the updater ends once the launcher runs";
    return *window;
}

TEST(LogInTest, AnAcceptedLogInReachesTheMainServerAndOpensTheConnectingWindow) {
    Rig rig("login-accepted");
    rig.startService();
    const ScreenWindow window = startFromTheShortcut(rig);
    ASSERT_FALSE(window.id.empty());
    rig.screenshot("login");

    rig.logIn(window, "e2e", "secret");
    // The log-in (670) names the typed ID, padded to 11 characters.
    const std::optional<std::string> login = rig.service().output().awaitLine("main 670 ");
    ASSERT_TRUE(login) << rig.service().output().text();
    EXPECT_NE(login->find("e2e@@@@@@@@"), std::string::npos) << *login;
    ASSERT_TRUE(rig.service().output().awaitLine("CMD=RequestSeed"));
    ASSERT_TRUE(rig.awaitWindow(kConnectingTitle)) << rig.log().text();
    EXPECT_FALSE(rig.findWindow("^Veskor$")) << "the log-in window hides while the launcher is logged in";
    rig.screenshot("connecting");
}

struct RefusalCase {
    const char* name;
    const char* reason;  // the main server's MSG; empty: none
    const char* shown;   // the box's text
};

class RefusedLogInTest : public ::testing::TestWithParam<RefusalCase> {};

// The refusal's own text is shown in a box of its own over the log-in window; once the operator closes it the
// log-in window is back as it was, and nothing is connected.
TEST_P(RefusedLogInTest, ShowsTheRefusalAndComesBackToTheLogInWindow) {
    const RefusalCase& c = GetParam();
    Rig rig(std::string("login-refused-") + c.name);
    rig.startService({"--login", std::string("refuse:") + c.reason});
    const ScreenWindow window = startFromTheShortcut(rig);
    ASSERT_FALSE(window.id.empty());

    rig.logIn(window, "e2e", "secret");
    ASSERT_TRUE(rig.service().output().awaitLine("main 670 "));
    ASSERT_TRUE(rig.log().awaitLine(std::string("message box: ") + c.shown)) << rig.log().text();
    std::vector<ScreenWindow> boxes;
    ASSERT_TRUE(test::eventually([&] {
        boxes = rig.windows("^Veskor$");
        std::erase_if(boxes, [&](const ScreenWindow& w) { return w.id == window.id; });
        return !boxes.empty();
    })) << "the box is a window of its own";
    ASSERT_TRUE(rig.awaitSettled(boxes.front().area));
    rig.screenshot("box");
    EXPECT_FALSE(rig.findWindow(kConnectingTitle));

    rig.focus(boxes.front());
    rig.pressKey(kReturnKey);  // the box's OK button
    EXPECT_TRUE(test::eventually([&] { return rig.windows("^Veskor$").size() == 1; })) << "the box has closed";
    EXPECT_TRUE(rig.awaitBackAtLogInWindow());
    rig.screenshot("again");
    EXPECT_EQ(rig.runningPrograms("Veskor"), std::vector<pid_t>{});
}

INSTANTIATE_TEST_SUITE_P(Reasons, RefusedLogInTest,
                         ::testing::Values(RefusalCase{"reason", "사용 기간이 끝난 ID입니다",
                                                       "사용 기간이 끝난 ID입니다"},
                                           RefusalCase{"no_reason", "", "대기중인 컴퓨터가 없습니다."}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace rurovaz::integration
