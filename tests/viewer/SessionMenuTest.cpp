// The pop-ups as they open in each state, the hot-key table, and the closing questions.
#include <gtest/gtest.h>

#include <functional>

#include "tests/support/LogCapture.h"
#include "tests/viewer/CommandDoubles.h"
#include "viewer/features/HotKeys.h"
#include "viewer/features/SessionClosing.h"
#include "viewer/features/SessionMenu.h"
#include "viewer/features/ViewerTexts.h"

namespace rurovaz::viewer::test {
namespace {

// Every command item of the three pop-ups, sub-menus included.
std::vector<MenuItem> allCommands(const MenuState& state) {
    std::vector<MenuItem> found;
    // The walker has a named std::function type because it calls itself; a lambda declared with
    // auto could not use its own name while being defined.
    std::function<void(const std::vector<MenuItem>&)> walk = [&](const std::vector<MenuItem>& items) {
        for (const MenuItem& item : items) {
            if (item.kind == MenuItem::Kind::Command) {
                found.push_back(item);
            }
            // The step down is made for each item, whatever its kind, and ends by itself where an
            // item has no items of its own. A command inside a sub-menu therefore lands in the
            // same flat list as a top-level one, after the items that precede it.
            walk(item.items);
        }
    };
    for (int popup = 0; popup < SessionMenu::kPopupCount; ++popup) {
        walk(SessionMenu::popup(popup, state));
    }
    return found;
}

// Looks at one level only, so tests for commands inside sub-menus pass the flat list from
// allCommands. The pointer leads into the vector that was passed in. Where that is a temporary,
// the result may be used only within the same expression, as the tests below do with
// findItem(allCommands(state), ...)->text.
const MenuItem* findItem(const std::vector<MenuItem>& items, uint32_t command) {
    for (const MenuItem& item : items) {
        if (item.command == command) {
            return &item;
        }
    }
    return nullptr;
}

// Compares the whole text and the kind, so a command with the same text does not count. Only the
// given level is searched, which suits the sub-menus looked for here because they hang directly in
// a pop-up.
bool hasSubMenu(const std::vector<MenuItem>& items, const std::string& text) {
    return std::any_of(items.begin(), items.end(),
                       [&](const MenuItem& item) { return item.kind == MenuItem::Kind::SubMenu && item.text == text; });
}

TEST(SessionMenuTest, LockLogOffAndPowerOffNeedProtocolLevel19) {
    // The two levels on either side of the limit: at 18 the three commands must be missing, at 19
    // they must all be there.
    for (const int level : {18, 19}) {
        MenuState state;
        state.protocolMinor = level;
        const std::vector<MenuItem> items = allCommands(state);
        for (const uint32_t command : {40059u, 40057u, 40055u}) {
            EXPECT_EQ(findItem(items, command) != nullptr, level == 19) << command << " at level " << level;
        }
        // 40032 is expected at both levels, which shows that the lower level takes away single
        // items and not the whole menu.
        EXPECT_NE(findItem(items, 40032), nullptr);
    }
}

TEST(SessionMenuTest, TheMonitorChoiceOnlyWithTwoMonitors) {
    MenuState state;
    EXPECT_FALSE(hasSubMenu(SessionMenu::popup(0, state), "모니터 선택"));
    EXPECT_EQ(findItem(allCommands(state), 40048), nullptr);
    // From here the same state is reused with two monitors. Selection 2 must check 40050 and leave
    // 40048 unchecked, so the check mark follows the selection and is not simply set on each
    // monitor item.
    state.dualMonitor = true;
    state.monitorSelection = 2;
    EXPECT_TRUE(hasSubMenu(SessionMenu::popup(0, state), "모니터 선택"));
    EXPECT_TRUE(findItem(allCommands(state), 40050)->checked);
    EXPECT_FALSE(findItem(allCommands(state), 40048)->checked);
}

TEST(SessionMenuTest, Windows8FunctionsOnlyInTheWindows8Mode) {
    MenuState state;
    EXPECT_FALSE(hasSubMenu(SessionMenu::popup(1, state), "Windows 8 기능"));
    state.windows8 = true;
    EXPECT_TRUE(hasSubMenu(SessionMenu::popup(1, state), "Windows 8 기능"));
}

TEST(SessionMenuTest, TogglesThatAreOnShowTheirStopTexts) {
    // One row for each toggle: the command, the change to the state that switches it on, and the
    // text its item must then carry.
    struct Toggle {
        uint32_t command;
        std::function<void(MenuState&)> on;
        const char* stopText;
    };
    const std::vector<Toggle> toggles{
        {40007, [](MenuState& s) { s.recording = true; }, text::k256StopRecording},
        {40010, [](MenuState& s) { s.drawing = true; }, text::k258StopDrawing},
        {40036, [](MenuState& s) { s.blanking = true; }, text::k259UnblankRemoteScreen},
        {40035, [](MenuState& s) { s.sound.remoteSoundOn = true; }, text::k260StopRemoteSound},
        {40038, [](MenuState& s) { s.sound.voiceChatOn = true; }, text::k261StopVoiceChat},
        {40024, [](MenuState& s) { s.captureDriver = true; }, text::k265StopCaptureDriver},
    };
    for (const Toggle& toggle : toggles) {
        // A fresh state for each row keeps the flags apart, so a stop text can only come from the
        // flag of its own row.
        MenuState state;
        // The text is checked before the flag is set too; without this an item that showed its
        // stop text all the time would pass.
        EXPECT_NE(findItem(allCommands(state), toggle.command)->text, toggle.stopText);
        toggle.on(state);
        EXPECT_EQ(findItem(allCommands(state), toggle.command)->text, toggle.stopText) << toggle.command;
    }
}

TEST(SessionMenuTest, SoundItemsAreGreyedWhileAStartIsPendingOrTheOtherIsOn) {
    struct Case {
        SoundStatus sound;
        bool remoteSoundEnabled;
        bool voiceChatEnabled;
    };
    // With nothing started both items can be chosen. The second and third rows differ only in the
    // second value, and setting it greys 40035 as well as 40038. In the last two rows one of the
    // sounds is on: its own item stays enabled, so that it can be stopped, while the other is
    // greyed.
    const std::vector<Case> cases{
        {SoundStatus{}, true, true},
        {SoundStatus{true, true, true, false}, false, false},
        {SoundStatus{true, false, true, false}, true, false},
        {SoundStatus{true, false, false, true}, false, true},
    };
    for (const Case& c : cases) {
        MenuState state;
        state.sound = c.sound;
        const std::vector<MenuItem> items = allCommands(state);
        EXPECT_EQ(findItem(items, 40035)->enabled, c.remoteSoundEnabled);
        EXPECT_EQ(findItem(items, 40038)->enabled, c.voiceChatEnabled);
    }
}

TEST(SessionMenuTest, TheProcessListItemIsGreyedWhileItsWindowIsOpen) {
    MenuState state;
    EXPECT_TRUE(findItem(allCommands(state), 40039)->enabled);
    state.processListOpen = true;
    EXPECT_FALSE(findItem(allCommands(state), 40039)->enabled);
}

TEST(SessionMenuTest, AStandardSessionShowsNoServiceOnlyItemAndNoEmptySubMenu) {
    MenuState state;
    state.serviceSession = false;
    // Two monitors and a high protocol level remove the other reasons for hiding items. The
    // monitor sub-menu, which a default state with two monitors does show, can then be missing
    // only because this is not a service session.
    state.dualMonitor = true;
    state.protocolMinor = 26;
    for (int popup = 0; popup < SessionMenu::kPopupCount; ++popup) {
        const std::vector<MenuItem> items = SessionMenu::popup(popup, state);
        // This check has to end the test at once, since front() and back() below are undefined on
        // an empty vector.
        ASSERT_FALSE(items.empty());
        EXPECT_NE(items.front().kind, MenuItem::Kind::Separator);
        EXPECT_NE(items.back().kind, MenuItem::Kind::Separator);
        // Starts at 1 because each item is compared with the one before it. Two separators in a
        // row would mean that a whole group was removed and its separator left behind.
        for (size_t i = 1; i < items.size(); ++i) {
            EXPECT_FALSE(items[i].kind == MenuItem::Kind::Separator && items[i - 1].kind == MenuItem::Kind::Separator);
        }
        EXPECT_FALSE(hasSubMenu(items, "모니터 선택"));
        EXPECT_FALSE(hasSubMenu(items, "화면 전송 방식"));
    }
    for (const MenuItem& item : allCommands(state)) {
        EXPECT_FALSE(SessionMenu::serviceOnly(item.command)) << item.command;
    }
    // Two commands that must survive in a standard session; the loop above would also pass on a
    // menu with no commands at all.
    EXPECT_NE(findItem(allCommands(state), 40004), nullptr);
    EXPECT_NE(findItem(allCommands(state), 40029), nullptr);
}

TEST(HotKeysTest, ThirtySevenKeysMadeAtStartUp) {
    ::rurovaz::test::LogCapture log;
    // Built after the log capture, so that the count logged while the table is made is caught.
    const HotKeys keys;
    EXPECT_EQ(keys.entries().size(), 37u);
    EXPECT_TRUE(log.contains("Hot Menu Count = 37"));
}

TEST(HotKeysTest, AKeyRunsItsCommandOnlyWithExactlyItsModifiers) {
    const HotKeys keys;
    constexpr HotKeyModifiers ctrlAlt{true, true, false};
    // An empty command means that the key, with these modifiers held, is not a hot key.
    struct Case {
        uint8_t key;
        HotKeyModifiers held;
        std::optional<uint32_t> command;
    };
    // R shows the exact match: with Ctrl and Alt it gives 40006, with one modifier more or one
    // fewer it gives nothing. C has two commands, 40038 and 40076, told apart by the modifiers
    // alone, so key and modifiers have to be looked up together. Two different key codes, 0x03 and
    // 0x13, lead to the same 40029.
    const std::vector<Case> cases{
        {'R', ctrlAlt, 40006},
        {'R', HotKeyModifiers{true, true, true}, std::nullopt},
        {'R', HotKeyModifiers{true, false, false}, std::nullopt},
        {0x2E, HotKeyModifiers{true, true, true}, 40004},  // Delete
        {0x2E, ctrlAlt, std::nullopt},
        {0x03, ctrlAlt, 40029},            // Ctrl+Break as Windows reports it
        {0x13, ctrlAlt, 40029},            // the Pause key as it is
        {0x5B, HotKeyModifiers{}, 40001},  // the left Windows key alone
        {0x5B, ctrlAlt, std::nullopt},
        {'C', HotKeyModifiers{false, true, true}, 40076},
        {'C', ctrlAlt, 40038},
        {'3', ctrlAlt, 40050},
        {0x24, ctrlAlt, 40052},  // Home
    };
    for (const Case& c : cases) {
        // The key is printed as a number because a uint8_t would be streamed as a character,
        // unreadable for codes such as 0x03.
        EXPECT_EQ(keys.find(c.key, c.held), c.command) << int(c.key);
    }
}

TEST(SessionClosingTest, AConnectedSessionAsksTheFittingQuestion) {
    struct Case {
        SessionClosing::Situation situation;
        std::string question;
    };
    // Each situation sets what its own question depends on: the other operator's name, the
    // sub-monitor flag or the caption. The name appears twice in the shared question, and the
    // caption stands in front of the plain one.
    SessionClosing::Situation shared;
    shared.connected = true;
    shared.sharedControl = true;
    shared.otherOperator = "kim77";
    SessionClosing::Situation sub;
    sub.connected = true;
    sub.subMonitorViewer = true;
    SessionClosing::Situation plain;
    plain.connected = true;
    plain.caption = "원격-PC";
    const std::vector<Case> cases{
        {shared,
         "ask: 상담원 kim77와 원격공유 중입니다.\n종료하시면 상담원 kim77에게 제어권이 넘어갑니다.\n원격제어를 "
         "종료 하시겠습니까?"},
        {sub, std::string("ask: ") + text::k236CloseSubMonitorViewer},
        {plain, std::string("ask: 원격-PC ") + text::k237CloseSession},
    };
    for (const Case& c : cases) {
        ScriptedPrompts prompts;
        prompts.answer(true);
        SessionClosing closing(prompts);
        EXPECT_TRUE(closing.allow(c.situation));
        // Comparing the whole list also proves that exactly one question was shown.
        EXPECT_EQ(prompts.shown, std::vector<std::string>{c.question});
    }
}

TEST(SessionClosingTest, NoKeepsTheSessionAndTheNextCloseAsksAgain) {
    ScriptedPrompts prompts;
    // The answers are used up in the order they are given: No for the first close, Yes for the
    // second.
    prompts.answer(false);
    prompts.answer(true);
    SessionClosing closing(prompts);
    SessionClosing::Situation situation;
    situation.connected = true;
    // Both calls go to the same object, so a No has to leave it ready to ask again and not in the
    // state of a close under way. The count of two shows that the second Yes came from a new
    // question.
    EXPECT_FALSE(closing.allow(situation));
    EXPECT_TRUE(closing.allow(situation));
    EXPECT_EQ(prompts.shown.size(), 2u);
}

// A close request that comes while the question is still open is ignored.
class ClosingAgainWhileAsking final : public OperatorPrompts {
public:
    void inform(const std::string&) override {}
    void warn(const std::string&) override {}
    // Calls allow() again from inside the question that the outer allow() is waiting for. Were the
    // inner call not turned away, it would ask once more and the two would call each other without
    // end.
    bool ask(const std::string&) override {
        ++questions;
        secondAllowed = closing->allow(situation);
        return true;
    }
    // Set after construction, because SessionClosing needs the prompts first and the prompts need
    // the SessionClosing.
    SessionClosing* closing = nullptr;
    SessionClosing::Situation situation;
    int questions = 0;
    // Starts as true so that the test fails if the inner call is never made.
    bool secondAllowed = true;
};

TEST(SessionClosingTest, ARequestWhileACloseIsUnderWayIsIgnored) {
    ClosingAgainWhileAsking prompts;
    SessionClosing closing(prompts);
    prompts.closing = &closing;
    prompts.situation.connected = true;
    EXPECT_TRUE(closing.allow(prompts.situation));
    EXPECT_EQ(prompts.questions, 1);
    EXPECT_FALSE(prompts.secondAllowed);
}

TEST(SessionClosingTest, AnEndedSessionClosesWithoutQuestions) {
    ScriptedPrompts prompts;
    SessionClosing closing(prompts);
    SessionClosing::Situation ended;
    // Left connected on purpose: a connected session normally asks, so the silence here is due to
    // withoutQuestions alone. No answer is scripted either.
    ended.connected = true;
    ended.withoutQuestions = true;
    ::rurovaz::test::LogCapture log;
    EXPECT_TRUE(closing.allow(ended));
    EXPECT_TRUE(prompts.shown.empty());
    EXPECT_TRUE(log.contains("WM_CLOSE"));
}

}  // namespace
}  // namespace rurovaz::viewer::test
