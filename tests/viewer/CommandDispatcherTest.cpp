// Every command number through the dispatcher over a real session: the bytes that reach the agent (written out
// from the message layouts), what the frame, the modules and the features are asked, what the settings file holds
// afterwards, and what the pop-up shows.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/CaseName.h"
#include "tests/support/TempDir.h"
#include "tests/viewer/CommandDoubles.h"
#include "tests/viewer/SessionFixture.h"
#include "viewer/core/KeyCommands.h"
#include "viewer/features/CommandDispatcher.h"
#include "viewer/features/ViewerTexts.h"

namespace rurovaz::viewer::test {
namespace {

using Sent = std::vector<uint8_t>;

// Key-ups of Alt_L, Control_L, Shift_L, Alt_R, Control_R, Shift_R: the release before a command.
Sent released() {
    // Each pair is a key symbol and whether it goes down, so these are six releases. They are
    // expected even though no case pressed a modifier beforehand.
    return expectedKeyEvents(
        {{0xFFE9, false}, {0xFFE3, false}, {0xFFE1, false}, {0xFFEA, false}, {0xFFE4, false}, {0xFFE2, false}});
}
// A message of just type and subtype. One that carries a value is written out in its row, such as
// {100, 37, 1} for the main monitor.
Sent ext(uint8_t subtype) { return {100, subtype}; }
// A full FramebufferUpdateRequest for the 800 x 600 screen.
Sent fullUpdate() { return {3, 0, 0, 0, 0, 0, 0x03, 0x20, 0x02, 0x58}; }
// Windows key down, a tap of `symbol`, Windows key up.
Sent windowsPlus(uint32_t symbol) {
    // The order counts: the symbol has to go down and up while the Windows key is still held.
    // windowsPlus('E') is FFEB down, E down, E up, FFEB up.
    return expectedKeyEvents({{0xFFEB, true}, {symbol, true}, {symbol, false}, {0xFFEB, false}});
}
// The left side is taken by value, so R + something builds a new sequence and leaves R as it is
// for the following rows.
Sent operator+(Sent a, const Sent& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// With these defaults a row that gives only a text expects an enabled item without a check mark.
struct MenuShows {
    std::string text;
    bool checked = false;
    bool enabled = true;
};

// Named ahead because the two types need each other: a case's arrange function takes the fixture,
// and the fixture takes the case as its parameter.
class CommandTest;

// One command with everything it is expected to cause. Empty sent, calls and prompts are checked
// too and mean that nothing happened. An empty shows means that the menu is not looked at.
struct CommandCase {
    const char* name;
    uint32_t command;
    // Runs before start(), so it can only prepare values that start() reads or set up the doubles.
    // A member function such as &T::yes fits because std::function calls it on the fixture it is
    // given; level() needs an argument and is wrapped in a lambda.
    std::function<void(CommandTest&)> arrange;  // before the command; may be empty
    Sent sent;
    std::vector<std::string> calls;  // the frame's, then the modules', then the features'
    std::vector<std::string> prompts;
    // An empty list is a check of its own: the section must then hold no key at all in the file.
    std::vector<std::pair<const char*, std::string>> saved;  // "key", value in the file afterwards
    std::optional<MenuShows> shows;                          // the command's item in the pop-up afterwards
};

// The arrange functions below only record what a case wants. start() then builds the session and
// the dispatcher from it, and the test runs a single command. Each case gets its own fixture, so
// settings, recorded calls and menu state do not carry over from one row to the next.
class CommandTest : public SessionFixture, public ::testing::WithParamInterface<CommandCase> {
public:
    void level(int minor) { agentLevel = minor; }
    void viewOnly() { viewOnlyState = true; }
    // Only a number here; start() turns it into a message from the agent after the hand-shake.
    void twoMonitors() { monitors = 2; }
    void yes() { prompts.answer(true); }
    void no() { prompts.answer(false); }
    // Takes both rights away at once. The recording and picture rows then expect the capture
    // notice, the file rows the file notice.
    void withoutRights() { rights = SessionRights{false, false}; }
    void drawingOpen() { featureCommands.drawingOn = true; }
    // Unlike a missing right, a greyed button makes the file transfer command end without a
    // notice.
    void fileButtonGreyed() { frame.fileButton = false; }
    void windows8() { windows8Agent = true; }

    // The hand-shake at the level the case asked for, then the dispatcher over it.
    void start() {
        // The agent's side of the hand-shake is queued in full before handshake() reads it, so the
        // order of these calls is the order on the wire. The level completes the version line: 26
        // gives "RFB 003.026". It has to have two digits, because an RFB version line is exactly
        // 12 bytes long.
        stream.give(Bytes().text("RFB 003.0" + std::to_string(agentLevel) + "\n").data);
        // The windows8 rows pass 8 here and the others 0. With 8 the dispatcher sends the short
        // messages {100, 98} and {100, 99} where it otherwise sends key events.
        stream.give(peerReply(kReplySeeds, 1, windows8Agent ? 8 : 0, 0));
        // Uses the same seeds that the reply has just carried, and has to come before the next
        // message is built.
        agentCipher.rekey(kReplySeeds);
        stream.give(serverInit(800, 600));
        // Below level 26 eight more bytes, all zero, follow the server's first data. The rows that
        // ask for level 24 come through here.
        if (agentLevel < 26) {
            stream.give(Bytes().u16(0).u16(0).u16(0).u16(0).data);
        }
        startSession(makeConfig());
        session->handshake();
        // The number of monitors comes in a message of its own, so it is read with
        // receiveMessage() after the hand-shake. Without it the session stays at one monitor, and
        // the monitor commands send no more than the releases.
        if (monitors == 2) {
            stream.give(Bytes().u8(100).u8(38).u32(2).zeros(32).data);
            session->receiveMessage();
        }
        session->setViewOnly(viewOnlyState);
        // Drops what the hand-shake and the steps above have sent. It has to stay after them, so
        // that the test compares only the bytes of its command.
        stream.takeSent();
        // The frame double was constructed with this pointer while it was still null, because the
        // session comes into being only in start().
        rfb = session.get();
        dispatcher = std::make_unique<CommandDispatcher>(
            CommandDispatcher::Links{*session, frame, settingsFile, prompts, modules, featureCommands}, rights, true);
    }

    // Finds the command's item as a user would see it now: the menu state is asked anew from the
    // dispatcher, and the pop-ups are built from it. The result is empty if no pop-up holds the
    // command.
    std::optional<MenuShows> menuItem(uint32_t command) const {
        const MenuState state = dispatcher->menuState();
        // A std::function with a name, because the lambda has to call itself for nested menus; a
        // plain auto lambda could not refer to itself.
        std::function<std::optional<MenuShows>(const std::vector<MenuItem>&)> find =
            [&](const std::vector<MenuItem>& items) -> std::optional<MenuShows> {
            for (const MenuItem& item : items) {
                if (item.kind == MenuItem::Kind::Command && item.command == command) {
                    return MenuShows{item.text, item.checked, item.enabled};
                }
                // Goes into sub-menus depth first and stops at the first match. The descent ends
                // at items that have no items of their own.
                if (auto inside = find(item.items)) {
                    return inside;
                }
            }
            return std::nullopt;
        };
        for (int popup = 0; popup < SessionMenu::kPopupCount; ++popup) {
            if (auto found = find(SessionMenu::popup(popup, state))) {
                return found;
            }
        }
        return std::nullopt;
    }

    // The defaults describe the session of a row without an arrange function: level 26, one
    // monitor, not view-only and not Windows 8.
    int agentLevel = 26;
    bool windows8Agent = false;
    bool viewOnlyState = false;
    int monitors = 1;
    SessionRights rights;
    RfbSession* rfb = nullptr;
    RecordingFrame frame{rfb};
    ::rurovaz::test::TempDir folder;
    // Declared after the temporary folder, because its path is taken from there. The folder is new
    // for each case, so no settings from another case are in it.
    RemoteSettings settingsFile{folder.path() / RemoteSettings::kFileName};
    ScriptedPrompts prompts;
    RecordingModules modules;
    RecordingFeatureCommands featureCommands;
    // Declared last, so it is destroyed first, while the settings, prompts and doubles it was
    // linked to still exist.
    std::unique_ptr<CommandDispatcher> dispatcher;
};

// The prefixes keep a question apart from a plain notice, so a row also fails if the right text
// appears in the wrong kind of prompt.
std::string ask(const char* text) { return std::string("ask: ") + text; }
std::string inform(const char* text) { return std::string("inform: ") + text; }

// The rows show when the modifiers are released. Menu commands expect R even if they then do
// nothing, such as a monitor command with one monitor. The viewer's own commands, such as 1031 and
// 2036, expect no release, and neither does a view-only session. For the lock command the question
// comes first: "no" sends nothing at all. For a restart the release comes first, so "no" still
// expects R.
std::vector<CommandCase> commandCases() {
    using T = CommandTest;
    // Built once and put in front of the expected bytes of each row that releases the modifiers.
    const Sent R = released();
    // Rows for switches expect the state after one change from a new settings file: always on top
    // begins on, so one run saves "0" and removes the check mark. Rows for choices act only on a
    // change: 40021 is already in force and sends and saves nothing, while 40062 sends {101, 1}
    // and saves its own number. With two monitors, 40048 is likewise unchanged, but 40049 sends
    // {100, 37, 1} and then asks for the full screen.
    return {
        // The key sequences (they release the modifiers themselves) and view-only state.
        {"windows_key", 40001, nullptr, R + expectedKeyEvents({{0xFFEB, true}, {0xFFEB, false}}), {}, {}, {}, {}},
        {"windows_key_view_only", 40001, &T::viewOnly, {}, {}, {}, {}, {}},
        {"task_manager",
         40002,
         nullptr,
         R + expectedKeyEvents(
                 {{0xFFE3, true}, {0xFFE1, true}, {0xFF1B, true}, {0xFF1B, false}, {0xFFE1, false}, {0xFFE3, false}}),
         {},
         {},
         {},
         {}},
        {"run_dialog", 40003, nullptr, R + windowsPlus('R'), {}, {}, {}, {}},
        {"ctrl_alt_del",
         40004,
         nullptr,
         R + expectedKeyEvents(
                 {{0xFFE3, true}, {0xFFE9, true}, {0xFFFF, true}, {0xFFFF, false}, {0xFFE9, false}, {0xFFE3, false}}),
         {},
         {},
         {},
         {}},
        {"explorer", 40005, nullptr, R + windowsPlus('E'), {}, {}, {}, {}},
        {"lock_yes", 40059, &T::yes, R + windowsPlus('l'), {}, {ask(text::k248LockQuestion)}, {}, {}},
        {"lock_no_sends_nothing", 40059, &T::no, {}, {}, {ask(text::k248LockQuestion)}, {}, {}},
        {"lock_view_only_asks_nothing", 40059, &T::viewOnly, {}, {}, {}, {}, {}},
        {"show_desktop", 40060, nullptr, R + windowsPlus('d'), {}, {}, {}, {}},
        {"charm_bar", 40076, nullptr, R + windowsPlus('c'), {}, {}, {}, {}},
        {"desktop", 40077, nullptr, R + windowsPlus('d'), {}, {}, {}, {}},
        {"desktop_windows8", 40077, &T::windows8, R + ext(98), {}, {}, {}, {}},
        {"search", 40078, nullptr, R + windowsPlus('q'), {}, {}, {}, {}},
        {"settings", 40080, nullptr, R + windowsPlus('i'), {}, {}, {}, {}},
        {"start_screen", 40081, nullptr, R + expectedKeyEvents({{0xFFEB, true}, {0xFFEB, false}}), {}, {}, {}, {}},
        // The view.
        {"refresh", 40006, nullptr, R + fullUpdate(), {}, {}, {}, {}},
        {"refresh_view_only_releases_nothing", 40006, &T::viewOnly, fullUpdate(), {}, {}, {}, {}},
        {"high_quality", 40015, nullptr, R, {}, {}, {}, MenuShows{"고픔질\tCtrl+Alt+K", true}},
        {"low_quality", 40016, nullptr, R, {}, {}, {}, MenuShows{"저품질\tCtrl+Alt+L", true}},
        {"actual_size", 40017, nullptr, R, {"scale 40017"}, {}, {}, MenuShows{"100%", true}},
        {"three_quarters", 40018, nullptr, R, {"scale 40018"}, {}, {}, MenuShows{"75%", true}},
        {"half_size", 40019, nullptr, R, {"scale 40019"}, {}, {}, MenuShows{"50%", true}},
        {"fit_to_window", 40020, nullptr, R, {"scale 40020"}, {}, {}, MenuShows{"뷰어창에 맞추기", true}},
        {"full_screen", 40029, nullptr, R, {"full screen on"}, {}, {}, MenuShows{"전체화면\tCtrl+Alt+Break", true}},
        {"always_on_top",
         40030,
         nullptr,
         R,
         {"always on top off"},
         {},
         {{"AlwaysTop", "0"}},
         MenuShows{"전체화면시 항상위에\tCtrl+Alt+M", false}},
        {"auto_scroll",
         40031,
         nullptr,
         R,
         {"auto scroll off"},
         {},
         {{"AutoScroll", "0"}},
         MenuShows{"자동 스크롤\tCtrl+Alt+S", false}},
        {"wheel_scroll",
         40053,
         nullptr,
         R,
         {"auto scroll off"},
         {},
         {{"AutoScroll", "0"}},
         MenuShows{"마우스 휠 버튼으로 스크롤 하기\tCtrl+Alt+A", true}},
        {"view_only", 40033, nullptr, R, {"view-only"}, {}, {}, {}},
        {"cursor_own_colours",
         40041,
         nullptr,
         R,
         {"cursor yellow off", "cursor drawn on"},
         {},
         {{"CursorInvert", "0"}, {"Cursor", "1"}},
         MenuShows{"마우스 옵션1 - 원본 색상", true}},
        {"cursor_yellow",
         40071,
         nullptr,
         R,
         {"cursor yellow on", "cursor drawn on"},
         {},
         {{"CursorInvert", "1"}, {"Cursor", "1"}},
         MenuShows{"마우스 옵션1 - 노란색", true}},
        {"cursor_remote",
         40042,
         nullptr,
         R,
         {"cursor drawn off"},
         {},
         {{"Cursor", "0"}},
         MenuShows{"마우스 옵션2", true}},
        {"toolbar_control", 40052, nullptr, R, {"toolbar control"}, {}, {}, {}},
        // Monitors: nothing with one; with two, only a change.
        {"all_monitors_one_monitor", 40048, nullptr, R, {}, {}, {}, {}},
        {"main_monitor_one_monitor", 40049, nullptr, R, {}, {}, {}, {}},
        {"second_monitor_one_monitor", 40050, nullptr, R, {}, {}, {}, {}},
        {"all_monitors_unchanged",
         40048,
         &T::twoMonitors,
         R,
         {},
         {},
         {},
         MenuShows{"모든 모니터 보기\tCtrl+Alt+1", true}},
        {"main_monitor",
         40049,
         &T::twoMonitors,
         R + Sent{100, 37, 1} + fullUpdate(),
         {"monitor 1"},
         {},
         {},
         MenuShows{"메인 모니터 보기\tCtrl+Alt+2", true}},
        {"second_monitor",
         40050,
         &T::twoMonitors,
         R + Sent{100, 37, 2} + fullUpdate(),
         {"monitor 2"},
         {},
         {},
         MenuShows{"서브 모니터 보기\tCtrl+Alt+3", true}},
        {"second_monitor_elsewhere", 40054, &T::twoMonitors, R, {"second monitor elsewhere"}, {}, {}, {}},
        // The agent.
        {"transfer_unchanged_sends_and_saves_nothing", 40021, nullptr, R, {}, {}, {}, MenuShows{"자동 선택", true}},
        {"transfer_network_first",
         40062,
         nullptr,
         R + Sent{101, 1},
         {},
         {},
         {{"Quality", "40062"}},
         MenuShows{"네트워크 우선", true}},
        {"transfer_refresh_first",
         40023,
         nullptr,
         R + Sent{101, 0},
         {},
         {},
         {{"Quality", "40023"}},
         MenuShows{"화면갱신  우선", true}},
        {"capture_driver_was_on",
         40024,
         nullptr,
         R + ext(52),
         {},
         {},
         {},
         MenuShows{"캡쳐 드라이버 사용하기\tCtrl+Alt+G"}},
        {"restart_yes", 40032, &T::yes, R + ext(5), {}, {ask(text::k245RestartQuestion)}, {}, {}},
        {"restart_no", 40032, &T::no, R, {}, {ask(text::k245RestartQuestion)}, {}, {}},
        {"hand_over_control_yes", 40051, &T::yes, R + ext(67), {}, {ask(text::kHandOverControlQuestion)}, {}, {}},
        {"power_off_yes", 40055, &T::yes, R + ext(70), {}, {ask(text::k246PowerOffQuestion)}, {}, {}},
        {"log_off_yes", 40057, &T::yes, R + ext(71), {}, {ask(text::k247LogOffQuestion)}, {}, {}},
        {"blank_remote_screen", 40036, nullptr, R + ext(24), {}, {}, {}, MenuShows{text::k259UnblankRemoteScreen}},
        {"show_typed_keys",
         40058,
         nullptr,
         R + ext(72),
         {},
         {},
         {{"ViewInputChar", "1"}},
         MenuShows{"원격지 화면에 입력키 보이기\tCtrl+Alt+N", true}},
        {"release_modifiers_only", 40067, nullptr, R, {}, {}, {}, {}},
        // The features and the modules.
        {"recording", 40007, nullptr, R, {"recording"}, {}, {}, {}},
        {"recording_without_right", 40007, &T::withoutRights, R, {}, {inform(text::k282NoCaptureRight)}, {}, {}},
        {"picture", 40025, nullptr, R, {"picture"}, {}, {}, {}},
        {"picture_without_right", 40025, &T::withoutRights, R, {}, {inform(text::k282NoCaptureRight)}, {}, {}},
        {"drawing_opens", 40010, nullptr, R + ext(11), {"open drawing"}, {}, {}, {}},
        {"drawing_closes", 40010, &T::drawingOpen, R, {"close drawing"}, {}, {}, {}},
        {"chat", 40037, nullptr, R + ext(0), {"chat"}, {}, {}, {}},
        {"process_list", 40039, nullptr, R + ext(22), {"process list"}, {}, {}, {}},
        {"file_transfer", 40034, nullptr, R, {"file transfer"}, {}, {}, {}},
        {"file_transfer_without_right", 40034, &T::withoutRights, R, {}, {inform(text::k281NoFileRight)}, {}, {}},
        {"file_transfer_button_greyed", 40034, &T::fileButtonGreyed, R, {}, {}, {}, {}},
        {"remote_sound", 40035, nullptr, R, {"remote sound"}, {}, {}, {}},
        {"voice_chat", 40038, nullptr, R, {"voice chat"}, {}, {}, {}},
        {"upload", 40069, nullptr, R, {"upload"}, {}, {}, {}},
        {"upload_below_level_25", 40069, [](T& t) { t.level(24); }, R, {}, {}, {}, {}},
        {"upload_without_right", 40069, &T::withoutRights, R, {}, {inform(text::k281NoFileRight)}, {}, {}},
        {"download", 40070, nullptr, R + ext(91), {"download"}, {}, {}, {}},
        {"download_below_level_25", 40070, [](T& t) { t.level(24); }, R, {}, {}, {}, {}},
        {"clipboard_files", 40061, nullptr, R, {"clipboard files"}, {}, {}, {}},
        // Options.
        {"hot_keys_off", 40065, nullptr, R, {}, {}, {{"UseHotKey", "0"}}, MenuShows{"단축키 사용하기", false}},
        {"save_screen_size",
         40072,
         nullptr,
         R,
         {},
         {},
         {{"SaveScreenSize", "1"}},
         MenuShows{"화면크기 설정 저장", true}},
        {"send_alt_tab",
         40074,
         nullptr,
         R,
         {"alt-tab capture on"},
         {},
         {{"SendAltTab", "1"}},
         MenuShows{"Alt+Tab 전송", true}},
        // The viewer's own commands: no release first.
        {"session_ended", 1031, nullptr, {}, {"close"}, {}, {}, {}},
        {"second_monitor_viewer_ended", 1058, nullptr, {}, {"second monitor viewer ended"}, {}, {}, {}},
        {"alt_tab_start", 2036, nullptr, expectedKeyEvents({{0xFFE9, true}, {0xFF09, true}}), {}, {}, {}, {}},
        {"alt_tab_again", 2037, nullptr, expectedKeyEvents({{0xFF09, true}}), {}, {}, {}, {}},
        {"alt_tab_released", 2038, nullptr, expectedKeyEvents({{0xFF09, false}}), {}, {}, {}, {}},
        {"alt_tab_end", 2039, nullptr, expectedKeyEvents({{0xFF09, false}, {0xFFE9, false}}), {}, {}, {}, {}},
        {"alt_tab_start_windows8", 2036, &T::windows8, ext(99), {}, {}, {}, {}},
        {"restore", 5030, nullptr, {}, {"restore"}, {}, {}, {}},
        {"support_started", 5120, nullptr, {}, {}, {inform(text::kSupportStarted)}, {}, {}},
        {"file_transfer_step_1", 5121, nullptr, {}, {"step 5121"}, {}, {}, {}},
        {"file_transfer_step_2", 5122, nullptr, {}, {"step 5122"}, {}, {}, {}},
    };
}

TEST_P(CommandTest, SendsSavesAndShows) {
    const CommandCase& c = GetParam();
    // The check is needed because calling an empty std::function throws.
    if (c.arrange) {
        c.arrange(*this);
    }
    start();
    // True is expected for commands without effect as well, such as a refused restart or an upload
    // below level 25, so the result does not tell whether anything was done.
    EXPECT_TRUE(dispatcher->run(c.command));
    EXPECT_EQ(stream.takeSent(), c.sent);
    // The three lists are joined in a fixed order, not in the order of the calls across the
    // doubles. A row that reaches more than one of them has to list the frame's calls first.
    std::vector<std::string> calls = frame.calls;
    calls.insert(calls.end(), modules.calls.begin(), modules.calls.end());
    calls.insert(calls.end(), featureCommands.calls.begin(), featureCommands.calls.end());
    EXPECT_EQ(calls, c.calls);
    EXPECT_EQ(prompts.shown, c.prompts);
    // Loads the file again instead of asking the settings object, which shows that the value was
    // really written by the time the command returned.
    const IniFile written = IniFile::load(settingsFile.file());
    for (const auto& [key, value] : c.saved) {
        // The default is an empty text, so a missing key fails against an expected "0" or "1".
        EXPECT_EQ(written.read(RemoteSettings::kSection, key, ""), value) << key;
    }
    // Catches a command that saves something its row does not mention, such as choosing the
    // transfer mode already in force.
    if (c.saved.empty()) {
        EXPECT_TRUE(written.keys(RemoteSettings::kSection).empty());
    }
    if (c.shows) {
        // Looked up after the command has run, so the check mark and text show its effect. 40036,
        // for example, then offers to unblank the screen.
        const std::optional<MenuShows> item = menuItem(c.command);
        // Stops the case here if the item is missing, since the lines below read through the
        // optional.
        ASSERT_TRUE(item);
        EXPECT_EQ(item->text, c.shows->text);
        EXPECT_EQ(item->checked, c.shows->checked);
        EXPECT_EQ(item->enabled, c.shows->enabled);
    }
}

// Makes a separate test of each row, so one failing command does not hide the others. GoogleTest
// needs the names to be unique, which a new row has to respect.
INSTANTIATE_TEST_SUITE_P(EveryCommand, CommandTest, ::testing::ValuesIn(commandCases()), rurovaz::test::NameOfCase());

}  // namespace
}  // namespace rurovaz::viewer::test
