// The input method's state on an X server of the test's own with two layouts (us, kr): the keyboard's locked group
// saved, reset to the first layout and restored, as another client of the server sees it.
#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include "platform/keyboard/InputMethodState.h"
#include "tests/support/VirtualDisplay.h"

namespace rurovaz::platform {
namespace {

class InputMethodStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The Korean layout's 104-key variant: its right Alt is the Hangul key, so the second group differs from the
        // first (the plain "kr" is the US layout again, and the server keeps a single group for the pair).
        display.runTool("setxkbmap", {"-layout", "us,kr", "-variant", ",kr104"});
        for (xcb_connection_t** connection : {&windows, &observer}) {
            *connection = xcb_connect(display.name().c_str(), nullptr);
            ASSERT_EQ(xcb_connection_has_error(*connection), 0);
        }
    }
    void TearDown() override {
        for (xcb_connection_t* connection : {windows, observer}) {
            if (connection != nullptr) {
                xcb_disconnect(connection);
            }
        }
    }

    // The group as another client of the server reads it.
    std::optional<uint8_t> observedGroup() const { return InputMethodState(observer).group(); }

    rurovaz::test::VirtualDisplay display;
    xcb_connection_t* windows = nullptr;
    xcb_connection_t* observer = nullptr;
};

// The chat's input box leaves while composing in the second layout; the view takes the focus and resets the
// keyboard to the first layout; the input box gets the focus back and with it its layout.
TEST_F(InputMethodStateTest, ASavedGroupComesBackAfterTheViewResetIt) {
    InputMethodState chat(windows);
    InputMethodState view(windows);
    ASSERT_EQ(observedGroup(), 0);
    ASSERT_TRUE(chat.lockGroup(1));
    EXPECT_EQ(observedGroup(), 1);

    ASSERT_TRUE(chat.save());
    EXPECT_EQ(chat.saved(), 1);
    ASSERT_TRUE(view.reset());
    EXPECT_EQ(observedGroup(), 0);
    ASSERT_TRUE(chat.restore());
    EXPECT_EQ(observedGroup(), 1);
    EXPECT_EQ(chat.group(), 1);
}

// Nothing saved yet: restoring leaves the keyboard as it is; a saved first layout comes back as well.
TEST_F(InputMethodStateTest, RestoringNothingSavedLeavesTheGroup) {
    InputMethodState chat(windows);
    ASSERT_TRUE(chat.lockGroup(1));
    EXPECT_TRUE(chat.restore());
    EXPECT_EQ(observedGroup(), 1);

    ASSERT_TRUE(chat.reset());
    ASSERT_TRUE(chat.save());
    ASSERT_TRUE(chat.lockGroup(1));
    ASSERT_TRUE(chat.restore());
    EXPECT_EQ(observedGroup(), 0);
}

}  // namespace
}  // namespace rurovaz::platform
