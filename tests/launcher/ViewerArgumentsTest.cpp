/*
 * Pins the exact text handed to a viewer for each mode and for the second monitor, including the
 * order of its items and its longest permitted length. The cases share one set of addresses.
 */
#include <gtest/gtest.h>

#include "common/core/Exception.h"
#include "common/text/PaddedId.h"
#include "launcher/engine/ViewerArguments.h"

namespace rurovaz::test {
namespace {

using launcher::ViewerMode;

launcher::ViewerAddressing addressing() {
    return {"90817", paddedId("abcd"), "203.0.113.7", "10.0.0.5", "198.51.100.9", 52141};
}

TEST(ViewerArgumentsTest, EachModeWritesItsItemsInOrder) {
    EXPECT_EQ(launcher::viewerArguments(ViewerMode::Direct, addressing()),
              "pipe=90817<br>qoraid=abcd@@@@@@@<br>outerip=203.0.113.7<br>ip=10.0.0.5<br>port=52141");
    EXPECT_EQ(launcher::viewerArguments(ViewerMode::Listening, addressing()),
              "pipe=90817<br>qoraid=abcd@@@@@@@<br>outerip=203.0.113.7<br>listen=52141");
    EXPECT_EQ(launcher::viewerArguments(ViewerMode::Relay, addressing()),
              "pipe=90817<br>relay=abcd@@@@@@@<br>outerip=203.0.113.7<br>ip=198.51.100.9<br>port=52141");
    EXPECT_EQ(launcher::secondMonitorArguments(addressing()),
              "relay=_abcd@@@@@@<br>outerip=203.0.113.7<br>ip=198.51.100.9<br>port=52141<br>submonitor=1");
}

// The underscore takes one of the eleven places, so the last character drops out: "abcd@@@@@@@"
// becomes "_abcd@@@@@@".
TEST(ViewerArgumentsTest, SecondMonitorIdKeepsElevenCharacters) {
    EXPECT_EQ(launcher::secondMonitorId(paddedId("abcd")), "_abcd@@@@@@");
    EXPECT_EQ(launcher::secondMonitorId(paddedId("abcdefghijklm")), "_abcdefghij");
}

TEST(ViewerArgumentsTest, TextOver255CharactersIsRefused) {
    launcher::ViewerAddressing tooLong = addressing();
    // The other parts of the Listening text take 66 characters, so 189 digits make exactly 255 and
    // one more makes 256.
    tooLong.pipeId = std::string(189, '7');
    EXPECT_EQ(launcher::viewerArguments(ViewerMode::Listening, tooLong).size(), 255u);
    tooLong.pipeId += "7";
    EXPECT_THROW(launcher::viewerArguments(ViewerMode::Listening, tooLong), Exception);
}

}  // namespace
}  // namespace rurovaz::test
