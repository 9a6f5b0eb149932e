// The operator's mouse and the menu's key sequences, as the bytes the session
// sends: PointerEvents in framebuffer coordinates, KeyEvents in the order of
// each command's sequence, and nothing at all in view-only state.
#include <gtest/gtest.h>

#include "tests/support/LogCapture.h"
#include "tests/viewer/ScriptedStream.h"
#include "tests/viewer/SessionFixture.h"
#include "viewer/core/KeyCommands.h"
#include "viewer/core/PointerInput.h"

namespace rurovaz::viewer::test {
namespace {

// A KeyEvent written out from its layout: type 4, down, two zero bytes, the symbol in 32 bits.
Bytes& key(Bytes& bytes, uint32_t symbol, bool down) { return bytes.u8(4).u8(down ? 1 : 0).u8(0).u8(0).u32(symbol); }

struct KeyStep {
    uint32_t symbol;
    bool down;
};

// Each step becomes one eight-byte KeyEvent, in the order given; the order matters because the
// tests compare whole byte strings.
std::vector<uint8_t> keyBytes(std::initializer_list<KeyStep> steps) {
    Bytes bytes;
    for (const KeyStep& step : steps) {
        key(bytes, step.symbol, step.down);
    }
    return bytes.data;
}

// Six bytes: type 5, the button mask, then x and y in 16 bits each.
std::vector<uint8_t> pointerBytes(uint8_t mask, uint16_t x, uint16_t y) {
    return Bytes().u8(5).u8(mask).u16(x).u16(y).data;
}

// Every command's sequence starts with these key-ups.
constexpr std::initializer_list<KeyStep> kRelease = {{0xFFE9, false}, {0xFFE3, false}, {0xFFE1, false},
                                                     {0xFFEA, false}, {0xFFE4, false}, {0xFFE2, false}};

// The key-ups cover left and right Alt, Ctrl and Shift but not the Windows keys. With no steps the
// result is those six events alone, 48 bytes.
std::vector<uint8_t> released(std::initializer_list<KeyStep> steps) {
    std::vector<uint8_t> bytes = keyBytes(kRelease);
    const std::vector<uint8_t> rest = keyBytes(steps);
    bytes.insert(bytes.end(), rest.begin(), rest.end());
    return bytes;
}

class InputTest : public SessionFixture {
protected:
    // The tests compare takeSent with the input's bytes alone, so the hand-shake and its output
    // must be over before a test body starts.
    void SetUp() override { completeHandshake(makeConfig()); }
};

// A wheel has no held state, so one turn is a press and a release: mask 8 (bit 3) away from the
// operator, then mask 0, both at the pointer's position.
TEST_F(InputTest, AWheelTurnSendsItsBitThenMaskZeroAtTheSamePlace) {
    PointerTranslator pointer;
    for (const PointerEvent& e :
         pointer.translate(PointerMessage{PointerKind::Wheel, {30, 40}, 0, true}, Point{}, scales::kActual, false)) {
        session->sendPointerEvent(e);
    }
    std::vector<uint8_t> expected = pointerBytes(8, 30, 40);
    const std::vector<uint8_t> zero = pointerBytes(0, 30, 40);
    expected.insert(expected.end(), zero.begin(), zero.end());
    EXPECT_EQ(stream.takeSent(), expected);
    // Towards the operator, with the left button held: bits 0 and 4.
    const auto towards = pointer.translate(PointerMessage{PointerKind::Wheel, {1, 2}, button::kLeft, false}, Point{},
                                           scales::kActual, false);
    // 17 is 1 for the left button plus 16 for the turn. The closing event has mask 0 although the
    // left button is held.
    EXPECT_EQ(towards, (std::vector<PointerEvent>{{17, 1, 2}, {0, 1, 2}}));
}

// The translator remembers the position of the last move and drops a move to the same place. The
// test needs one translator throughout, as a new one would have nothing to compare with.
TEST(PointerTranslatorTest, ARepeatedMoveSendsNothing) {
    PointerTranslator pointer;
    const PointerMessage move{PointerKind::Move, {50, 60}, 0, false};
    EXPECT_EQ(pointer.translate(move, Point{}, scales::kActual, false), (std::vector<PointerEvent>{{0, 50, 60}}));
    EXPECT_TRUE(pointer.translate(move, Point{}, scales::kActual, false).empty());
    // A button at the same place is not a move and goes out.
    EXPECT_EQ(pointer.translate(PointerMessage{PointerKind::Button, {50, 60}, button::kRight, false}, Point{},
                                scales::kActual, false),
              (std::vector<PointerEvent>{{4, 50, 60}}));
    EXPECT_EQ(pointer.translate(PointerMessage{PointerKind::Move, {51, 60}, 0, false}, Point{}, scales::kActual, false),
              (std::vector<PointerEvent>{{0, 51, 60}}));
}

// The position is stored even when the event is held back. If it were not, the last move to 5, 5
// would come out as an event once view-only ends.
TEST(PointerTranslatorTest, ViewOnlySendsNothingButStillRemembersTheMove) {
    PointerTranslator pointer;
    const PointerMessage move{PointerKind::Move, {5, 5}, 0, false};
    EXPECT_TRUE(pointer.translate(move, Point{}, scales::kActual, true).empty());
    EXPECT_TRUE(pointer
                    .translate(PointerMessage{PointerKind::Button, {5, 5}, button::kLeft, false}, Point{},
                               scales::kActual, true)
                    .empty());
    EXPECT_TRUE(pointer.translate(move, Point{}, scales::kActual, false).empty()) << "same place as the last move";
}

TEST(PointerTranslatorTest, PositionsGoThroughScaleAndScroll) {
    PointerTranslator pointer;
    // The view shows the picture at three quarters of its size, so the position is divided by
    // 0.75: 300 becomes 400 and 225 becomes 300.
    EXPECT_EQ(pointer.translate(PointerMessage{PointerKind::Button, {300, 225}, button::kLeft, false}, Point{},
                                scales::kThreeQuarters, false),
              (std::vector<PointerEvent>{{1, 400, 300}}));
    // The scroll offset is added to the position in the view: 10 + 100 = 110 and 10 + 200 = 210.
    EXPECT_EQ(pointer.translate(PointerMessage{PointerKind::Button, {10, 10}, button::kMiddle, false}, Point{100, 200},
                                scales::kActual, false),
              (std::vector<PointerEvent>{{2, 110, 210}}));
    // A position left of the picture is held at 0, since coordinates go out as unsigned 16-bit
    // numbers and -4 would turn into 65532.
    EXPECT_EQ(pointer.translate(PointerMessage{PointerKind::Move, {-4, 9}, 0, false}, Point{}, scales::kActual, false),
              (std::vector<PointerEvent>{{0, 0, 9}}));
}

// One menu command and the complete bytes it must send, key-ups included.
struct SequenceCase {
    const char* name;
    uint32_t command;
    bool windows8;
    std::vector<uint8_t> expected;
};

class KeySequenceTest : public InputTest, public ::testing::WithParamInterface<SequenceCase> {};

TEST_P(KeySequenceTest, SendsItsKeysAfterReleasingTheModifiers) {
    const SequenceCase& c = GetParam();
    KeyCommands commands(*session);
    KeyCommands::Context context;
    context.windows8 = c.windows8;
    ASSERT_TRUE(commands.run(c.command, context));
    // takeSent also empties the record, so the view-only check below sees only what the second run
    // sends.
    EXPECT_EQ(stream.takeSent(), c.expected);
    context.viewOnly = true;
    // The result tells whether the command number is a key sequence, not whether anything was
    // sent: in view-only state it is still true.
    EXPECT_TRUE(commands.run(c.command, context));
    EXPECT_TRUE(stream.takeSent().empty()) << "view-only";
}

// Holds the left Windows key (0xFFEB) around one key. A Latin letter's symbol is its character
// code, and its case counts in the comparison: the run dialog and the explorer use capital R and
// E, the other callers small letters.
std::vector<uint8_t> windowsPlus(uint32_t symbol) {
    return released({{0xFFEB, true}, {symbol, true}, {symbol, false}, {0xFFEB, false}});
}

// All rows are for an agent that is not Windows 8. There 40077 sends the same keys as 40060, and
// 40081 the same as 40001; for a Windows 8 agent 40077 has a test of its own below.
INSTANTIATE_TEST_SUITE_P(
    Commands, KeySequenceTest,
    ::testing::Values(
        SequenceCase{"WindowsKey", 40001, false, released({{0xFFEB, true}, {0xFFEB, false}})},
        SequenceCase{"StartScreen", 40081, false, released({{0xFFEB, true}, {0xFFEB, false}})},
        SequenceCase{
            "TaskManager", 40002, false,
            released(
                {{0xFFE3, true}, {0xFFE1, true}, {0xFF1B, true}, {0xFF1B, false}, {0xFFE1, false}, {0xFFE3, false}})},
        SequenceCase{"RunDialog", 40003, false, windowsPlus(0x52)},
        SequenceCase{
            "CtrlAltDel", 40004, false,
            released(
                {{0xFFE3, true}, {0xFFE9, true}, {0xFFFF, true}, {0xFFFF, false}, {0xFFE9, false}, {0xFFE3, false}})},
        SequenceCase{"Explorer", 40005, false, windowsPlus(0x45)},
        SequenceCase{"LockScreen", 40059, false, windowsPlus(0x6C)},
        SequenceCase{"ShowDesktop", 40060, false, windowsPlus(0x64)},
        SequenceCase{"CharmBar", 40076, false, windowsPlus(0x63)},
        SequenceCase{"Desktop", 40077, false, windowsPlus(0x64)},
        SequenceCase{"Search", 40078, false, windowsPlus(0x71)},
        SequenceCase{"Settings", 40080, false, windowsPlus(0x69)}),
    [](const ::testing::TestParamInfo<SequenceCase>& info) { return std::string(info.param.name); });

// The six key-ups still go first; only the Windows key with d is replaced, by the two bytes 100
// and 98.
TEST_F(InputTest, Windows8DesktopIsExtensionMessage98) {
    KeyCommands commands(*session);
    ASSERT_TRUE(commands.run(40077, KeyCommands::Context{false, true, {}}));
    std::vector<uint8_t> expected = released({});
    expected.push_back(100);
    expected.push_back(98);
    EXPECT_EQ(stream.takeSent(), expected);
}

// Keys the operator still holds would change what the remote system makes of Ctrl+Alt+Del, so they
// go up before it and down again after it, which leaves the remote keys as the operator's hands
// are. The right Shift goes up twice, once among the fixed key-ups and once as a held key.
TEST_F(InputTest, CtrlAltDelLiftsTheHeldWindowsAndShiftKeysAroundItself) {
    KeyCommands commands(*session);
    KeyCommands::Context context;
    context.held.leftWindows = true;
    context.held.rightShift = true;
    ASSERT_TRUE(commands.run(40004, context));
    EXPECT_EQ(stream.takeSent(), released({{0xFFEB, false},
                                           {0xFFE2, false},
                                           {0xFFE3, true},
                                           {0xFFE9, true},
                                           {0xFFFF, true},
                                           {0xFFFF, false},
                                           {0xFFE9, false},
                                           {0xFFE3, false},
                                           {0xFFEB, true},
                                           {0xFFE2, true}}));
}

// A false result tells the caller that the number is not handled here, and nothing may have been
// sent by then, not even the key-ups. For forwardAltTab, 2040 is the first number past its range
// of 2036 to 2039.
TEST_F(InputTest, OtherCommandsAreNotKeySequences) {
    KeyCommands commands(*session);
    EXPECT_FALSE(commands.run(40033, {}));
    EXPECT_FALSE(commands.run(40079, {}));
    EXPECT_FALSE(commands.forwardAltTab(2040, {}));
    EXPECT_TRUE(stream.takeSent().empty());
}

TEST_F(InputTest, AltTabForwardingForOtherAgents) {
    ::rurovaz::test::LogCapture log;
    KeyCommands commands(*session);
    for (uint32_t id : {2036u, 2037u, 2038u, 2039u}) {
        ASSERT_TRUE(commands.forwardAltTab(id, {}));
    }
    // The bytes are taken once after all four numbers, so this fixes their joined order and not
    // which number sends which key. No modifier key-ups come first, unlike in the menu's
    // sequences.
    EXPECT_EQ(
        stream.takeSent(),
        keyBytes({{0xFFE9, true}, {0xFF09, true}, {0xFF09, true}, {0xFF09, false}, {0xFF09, false}, {0xFFE9, false}}));
    EXPECT_TRUE(log.contains("alt tab key Down"));
    EXPECT_TRUE(log.contains("alt tab key UP"));
    EXPECT_TRUE(log.contains("alt tab key End"));
}

TEST_F(InputTest, AltTabForwardingForAWindows8Agent) {
    KeyCommands commands(*session);
    const KeyCommands::Context windows8{false, true, {}};
    for (uint32_t id : {2036u, 2037u, 2038u, 2039u}) {
        ASSERT_TRUE(commands.forwardAltTab(id, windows8));
    }
    // Three messages of two bytes, each starting with 100, replace the Alt and Tab keys: 99, 100
    // and 101.
    EXPECT_EQ(stream.takeSent(), (std::vector<uint8_t>{100, 99, 100, 100, 100, 101}));
    // Ending the switch sends ordinary key-ups, Tab before Alt, even though no key-down went out
    // through this object.
    commands.endAltTab();
    EXPECT_EQ(stream.takeSent(), keyBytes({{0xFF09, false}, {0xFFE9, false}}));
}

TEST_F(InputTest, SideButtonsAreAltLeftAndAltRight) {
    KeyCommands commands(*session);
    commands.sideButton(1, {});
    commands.sideButton(2, {});
    // View-only: this third press adds nothing, so the expected bytes hold just the two sequences
    // before it.
    commands.sideButton(2, KeyCommands::Context{true, false, {}});
    EXPECT_EQ(stream.takeSent(), keyBytes({{0xFFE9, true},
                                           {0xFF51, true},
                                           {0xFF51, false},
                                           {0xFFE9, false},
                                           {0xFFE9, true},
                                           {0xFF53, true},
                                           {0xFF53, false},
                                           {0xFFE9, false}}));
}

// The symbol's field stays 32 bits wide with its upper half cleared: 0x1234FFE3 goes out as
// 0x0000FFE3, high byte first.
TEST_F(InputTest, OnlyTheLow16BitsOfASymbolGoOut) {
    session->sendKeySymbol(0x1234FFE3, true);
    EXPECT_EQ(stream.takeSent(), (std::vector<uint8_t>{4, 1, 0, 0, 0, 0, 0xFF, 0xE3}));
}

}  // namespace
}  // namespace rurovaz::viewer::test
