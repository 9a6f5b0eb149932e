// The input method's state around the chat window and the view on a real X server with two keyboard layouts (us
// and Korean): the keyboard's locked group stands in for the conversion mode. The chat's input box keeps the
// operator's layout across focus changes and across closing; the view turns native composition off (group 0).
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "tests/viewer/ChatDoubles.h"
#include "tests/viewer/SessionWindowFixture.h"
#include "viewer/ui/DisplayInputMethod.h"

namespace rurovaz::viewer::test {
namespace {

class InputMethodOnDisplayTest : public AgentWindowFixture {
protected:
    void SetUp() override {
        // The Korean layout's 104-key variant differs from the US one (its right Alt is the Hangul key), so the
        // server keeps two groups.
        ASSERT_EQ(std::system("setxkbmap -layout us,kr -variant ,kr104"), 0);
        inputMethod = displayInputMethod();
        ASSERT_NE(inputMethod, nullptr);
        window.useInputMethod(inputMethod.get());
        AgentWindowFixture::SetUp();
        agentsim::AgentOptions options;
        options.width = 320;
        options.height = 240;
        startAgent(options);
    }
    void TearDown() override {
        AgentWindowFixture::TearDown();
        window.useInputMethod(nullptr);
        // The display's other tests type on the US layout alone.
        EXPECT_EQ(std::system("setxkbmap -layout us"), 0);
    }

    // `widget`'s window made active and the focus given to `widget`, as a click would.
    bool focus(QWidget* widget) {
        widget->window()->activateWindow();
        widget->setFocus(Qt::MouseFocusReason);
        return processUntil([widget] { return widget->hasFocus(); });
    }

    std::unique_ptr<platform::InputMethodState> inputMethod;
};

TEST_F(InputMethodOnDisplayTest, TheChatKeepsItsLayoutAndTheViewTurnsCompositionOff) {
    ChatRig rig(view(), inputMethod.get());
    rig.controller.open();
    ChatWindow* chat = rig.controller.window();
    ASSERT_NE(chat, nullptr);
    ASSERT_TRUE(focus(chat->input()));
    ASSERT_TRUE(inputMethod->lockGroup(1));  // the operator switches to Korean in the input box

    ASSERT_TRUE(focus(view()));
    EXPECT_EQ(inputMethod->saved(), 1) << "saved when the input box lost the focus";
    EXPECT_EQ(inputMethod->group(), 0) << "the view took the focus";

    ASSERT_TRUE(focus(chat->input()));
    EXPECT_EQ(inputMethod->group(), 1) << "restored with the focus";

    // Closing the chat keeps its state: the view takes the focus back (composition off), and the next chat
    // window's input box gets the operator's layout back.
    rig.controller.close();
    ASSERT_TRUE(processUntil([&rig] { return rig.controller.window() == nullptr; }));
    ASSERT_TRUE(focus(view()));
    EXPECT_EQ(inputMethod->group(), 0);
    rig.controller.open();
    ASSERT_NE(rig.controller.window(), nullptr);
    ASSERT_TRUE(focus(rig.controller.window()->input()));
    EXPECT_EQ(inputMethod->group(), 1);
}

}  // namespace
}  // namespace rurovaz::viewer::test
