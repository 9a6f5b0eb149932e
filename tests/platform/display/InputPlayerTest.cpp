// Input played on an X display: a symbol no key makes is put on a spare key
// for as long as the player lives.

#include <gtest/gtest.h>

#include "platform/display/InputPlayer.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/VirtualDisplay.h"

namespace rurovaz::platform {
namespace {

class InputPlayerTest : public ::testing::Test {
protected:
    // The display's key map as xmodmap prints it: "keycode  38 = a A a A" lines.
    std::string keyMap() {
        const auto out = folder_.path() / "keymap.out";
        test::ChildProcess xmodmap(
            "/usr/bin/xmodmap",
            test::ChildOptions{.arguments = {"-pke"}, .environment = display_.environment(), .outputFile = out});
        EXPECT_EQ(xmodmap.waitExit(), 0);
        return test::fileContents(out);
    }

    test::VirtualDisplay display_{test::VirtualDisplayOptions{.width = 320, .height = 200}};
    test::TempDir folder_;
};

TEST_F(InputPlayerTest, ASymbolWithoutAKeyGetsASpareKeyUntilThePlayerGoes) {
    ASSERT_EQ(keyMap().find("Cyrillic_a"), std::string::npos) << "the test needs a symbol the layout lacks";
    XDisplay connection(display_.name());
    {
        InputPlayer player(connection);
        EXPECT_TRUE(player.key(0x6C1, true));  // Cyrillic_a
        EXPECT_TRUE(player.key(0x6C1, false));
        EXPECT_NE(keyMap().find("= Cyrillic_a Cyrillic_a"), std::string::npos) << keyMap();
        // Typed again, it goes to the same key: one key carries it.
        EXPECT_TRUE(player.key(0x6C1, true));
        EXPECT_TRUE(player.key(0x6C1, false));
        const std::string map = keyMap();
        EXPECT_EQ(map.find("Cyrillic_a"), map.rfind("= Cyrillic_a") + 2);
    }
    EXPECT_EQ(keyMap().find("Cyrillic_a"), std::string::npos) << "the spare key kept its symbol";
}

TEST_F(InputPlayerTest, AKeyMadeByTheLayoutLeavesTheKeyMapAlone) {
    const std::string before = keyMap();
    XDisplay connection(display_.name());
    InputPlayer player(connection);
    EXPECT_TRUE(player.key('q', true));
    EXPECT_TRUE(player.key('q', false));
    EXPECT_EQ(keyMap(), before);
}

}  // namespace
}  // namespace rurovaz::platform
