// The keyboard end to end: the real Veskor on an X display of its own with the layout set by setxkbmap, keys
// typed there with xdotool, compared with what agent-sim received. Modifier keys are typed by their keycodes
// (37 left Ctrl, 105 right Ctrl, 64 left Alt, 108 right Alt or AltGr): by name, xdotool adds a left Ctrl of its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/viewer/DesktopSession.h"
#include "tools/agent-sim/InputRecord.h"

namespace rurovaz::viewer::test {
namespace {

using ::rurovaz::agentsim::InputEvent;
using ::rurovaz::test::eventually;
using ::rurovaz::test::fileContents;

struct DesktopCase {
    const char* name;
    const char* layout;
    const char* typed;   // xdotool's commands
    const char* before;  // a command run on the display first, or nullptr
    std::vector<std::pair<uint32_t, bool>> received;
};

class KeyboardDesktopTest : public ::testing::TestWithParam<DesktopCase>, protected DesktopSessionFixture {
protected:
    std::vector<InputEvent> keysReceived() const {
        std::vector<InputEvent> keys;
        for (const InputEvent& e : agentsim::readInputRecord(inputRecord())) {
            if (e.kind == InputEvent::Kind::Key) {
                keys.push_back(e);
            }
        }
        return keys;
    }

    std::filesystem::path inputRecord() const { return base.path() / "input.rec"; }

    Session startSession(const std::vector<std::string>& agentOptions) {
        std::vector<std::string> arguments{"--size",   "320x240",        "--name",
                                           "agent-pc", "--input-record", inputRecord().string()};
        arguments.insert(arguments.end(), agentOptions.begin(), agentOptions.end());
        return DesktopSessionFixture::startSession(arguments);
    }
};

TEST_P(KeyboardDesktopTest, TypedKeysReachTheAgent) {
    const DesktopCase& c = GetParam();
    ASSERT_EQ(runOnDisplay(std::string("setxkbmap ") + c.layout), 0);

    Session session = startSession({});

    // The frame is up and has the keyboard: its title names the agent's desktop.
    ASSERT_TRUE(eventually([&] { return runOnDisplay("xdotool search --name agent-pc windowactivate --sync") == 0; }))
        << fileContents(viewerLog());
    // Keys typed while the new frame is still being placed may be lost; a Shift tap whose press and release both
    // reach the agent shows the keyboard path is up. Each tap gets its own wait, so none arrives after the case starts.
    ASSERT_TRUE(eventually([&] {
        const size_t tapStart = keysReceived().size();
        runOnDisplay("xdotool key Shift_L");
        return eventually([&] { return keysReceived().size() >= tapStart + 2; }, std::chrono::seconds(1));
    })) << "no key reached the agent";
    if (c.before != nullptr) {
        ASSERT_EQ(runOnDisplay(c.before), 0);
    }
    const size_t before = keysReceived().size();
    ASSERT_EQ(runOnDisplay(std::string("xdotool ") + c.typed), 0);

    std::vector<InputEvent> expected;
    for (const auto& [symbol, down] : c.received) {
        expected.push_back(InputEvent::key(down, symbol));
    }
    std::vector<InputEvent> received;
    const bool complete = eventually([&] {
        const std::vector<InputEvent> all = keysReceived();
        received.assign(all.begin() + static_cast<std::ptrdiff_t>(std::min(before, all.size())), all.end());
        return received.size() >= expected.size();
    });
    EXPECT_TRUE(complete) << fileContents(viewerLog());
    EXPECT_EQ(received, expected);
}

// The chat end to end: the agent's line opens the chat window on the operator's screen, and a line typed there
// and sent with Enter reaches the agent sealed.
TEST_F(KeyboardDesktopTest, ALineTypedInTheChatWindowReachesTheAgent) {
    ASSERT_EQ(runOnDisplay("setxkbmap us"), 0);
    const auto script = base.path() / "script.txt";
    std::ofstream(script) << "after 1\nchat 안녕하세요\\n\n";
    const auto texts = base.path() / "texts.rec";
    Session session = startSession({"--script", script.string(), "--text-record", texts.string()});

    ASSERT_TRUE(eventually([&] { return runOnDisplay("xdotool search --name 채팅창 windowactivate --sync") == 0; }))
        << fileContents(viewerLog());
    ASSERT_EQ(runOnDisplay("xdotool type --delay 30 'hello agent'"), 0);
    ASSERT_EQ(runOnDisplay("xdotool key Return"), 0);
    EXPECT_TRUE(eventually([&] { return fileContents(texts) == "chat hello agent\\n\n"; }))
        << fileContents(texts) << fileContents(viewerLog());
}

constexpr bool kDown = true;
constexpr bool kUp = false;

INSTANTIATE_TEST_SUITE_P(
    Layouts, KeyboardDesktopTest,
    ::testing::Values(DesktopCase{"UsRightThenLeftCtrl",
                                  "us",
                                  "keydown 105 keyup 105 keydown 37 keyup 37",
                                  nullptr,
                                  {{0xFFE4, kDown}, {0xFFE4, kUp}, {0xFFE3, kDown}, {0xFFE3, kUp}}},
                      DesktopCase{"UsCtrlC",
                                  "us",
                                  "keydown Control_L keydown c keyup c keyup Control_L",
                                  nullptr,
                                  {{0xFFE3, kDown}, {0x63, kDown}, {0x63, kUp}, {0xFFE3, kUp}}},
                      DesktopCase{"DeAltGrQ",
                                  "de",
                                  "keydown 108 keydown q keyup q keyup 108",
                                  nullptr,
                                  {{0xFFE3, kDown},
                                   {0xFFEA, kDown},
                                   {0xFFE3, kUp},
                                   {0xFFEA, kUp},
                                   {0x40, kDown},
                                   {0xFFE3, kDown},
                                   {0xFFEA, kDown},
                                   {0xFFE3, kUp},
                                   {0xFFEA, kUp},
                                   {0x40, kUp},
                                   {0xFFE3, kDown},
                                   {0xFFEA, kDown},
                                   {0xFFE3, kUp},
                                   {0xFFEA, kUp}}},
                      DesktopCase{"DeDeadAcuteE", "de", "key dead_acute key e", nullptr, {{0xE9, kDown}, {0xE9, kUp}}},
                      DesktopCase{
                          "UsScrollLockLeftAlt",
                          "us",
                          "keydown 64 keyup 64",
                          // Stock X layouts give the Scroll Lock key no lock of its own; its indicator is what counts.
                          "xset led named \"Scroll Lock\"",
                          {{0xFFE7, kDown}, {0xFFE7, kUp}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace rurovaz::viewer::test
