/*
 * Presses keys on a RfbKeySym and compares the key events it writes to the session's stream with
 * the expected X11 symbols. Keys with a fixed symbol are answered from a table, while the others
 * go through a fake keyboard layout that returns characters by modifier state and keeps a pending
 * accent between calls. A second fake stands for the local keyboard, with its lock states and
 * synthesized keys. Since the translator remembers held modifiers and dead keys, the order of
 * presses within a test matters, and takeSent() is used between steps to drop events already
 * accounted for.
 */
#include <gtest/gtest.h>

#include <map>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/support/LogCapture.h"
#include "tests/viewer/SessionFixture.h"
#include "viewer/core/KeySymTables.h"
#include "viewer/core/RfbKeySym.h"

namespace rurovaz::viewer::test {
namespace {

namespace vk = platform::vk;
using platform::KeyCharacters;
using platform::KeyStateArray;
using platform::ScanCode;
using Kind = KeyCharacters::Kind;

// A keyboard layout written out for the keys the cases press: what each key makes plain, with Shift, with Ctrl
// (control characters, as Windows makes them) and with AltGr (Ctrl with Alt). Alt alone makes nothing. A dead key
// waits for the next key pressed and combines with it where `composed` says so, else both come out.
class FakeLayout : public platform::KeyCharacterSource {
public:
    enum class Level { Plain, Shift, Ctrl, AltGr };
    struct Key {
        std::map<Level, char32_t> makes;
        bool dead = false;
    };

    // Keyed by the scan code alone, without the extended flag. A level missing from a key's map
    // means that the key makes nothing with those modifiers.
    std::map<uint8_t, Key> keys;
    std::map<std::pair<char32_t, char32_t>, char32_t> composed;
    // Counts the calls to characters(), so a test can show that a key was answered without asking
    // the layout.
    int queries = 0;

    // Picks the level from the held modifiers, then looks up the key. The only state carried
    // between calls is the pending accent, which a dead key sets on its press and the next
    // character key takes on its press.
    KeyCharacters characters(ScanCode key, const KeyStateArray& state, bool down) override {
        ++queries;
        // The high bit of a key's state byte means the key is held down, as in the Windows
        // keyboard state.
        const bool ctrl = (state[vk::kControl] & 0x80) != 0;
        const bool alt = (state[vk::kMenu] & 0x80) != 0;
        const bool shift = (state[vk::kShift] & 0x80) != 0;
        // Ctrl with Alt is tested first, otherwise AltGr would be taken for Ctrl. Ctrl also comes
        // before Shift, so Shift+Ctrl+C still gives the control character 0x03.
        const Level level = ctrl && alt ? Level::AltGr : ctrl ? Level::Ctrl : shift ? Level::Shift : Level::Plain;
        const auto found = keys.find(key.code);
        if (found == keys.end() || (alt && !ctrl)) {
            return {};
        }
        const auto made = found->second.makes.find(level);
        if (made == found->second.makes.end()) {
            return {};
        }
        if (found->second.dead) {
            // The release reports a dead key again but does not set the accent, so one tap leaves
            // just one accent waiting.
            if (down) {
                pendingAccent_ = made->second;
            }
            return {Kind::DeadKey, std::u32string(1, made->second)};
        }
        // A release neither uses up nor shows a waiting accent. After the accent key, releasing E
        // gives a plain 'e' here, so the 0xE9 key-up the tests expect has to come from what the
        // translator kept at the press.
        if (!down || pendingAccent_ == 0) {
            return {Kind::Characters, std::u32string(1, made->second)};
        }
        // Cleared whether or not the pair combines, so an accent affects one key only.
        const char32_t accent = std::exchange(pendingAccent_, 0);
        const auto combined = composed.find({accent, made->second});
        if (combined != composed.end()) {
            return {Kind::Characters, std::u32string(1, combined->second)};
        }
        // The braces make a string of two characters; with parentheses the accent would be taken
        // as a repeat count.
        return {Kind::Characters, std::u32string{accent, made->second}};
    }

private:
    char32_t pendingAccent_ = 0;
};

// Records the synthesized keys in order and lets a test set the lock states before the translator
// is created.
class FakeLocalKeyboard : public platform::LocalKeyboard {
public:
    bool capsLock = false;
    bool scrollLock = false;
    std::vector<std::pair<uint8_t, bool>> synthesized;

    bool capsLockOn() override { return capsLock; }
    bool scrollLockOn() override { return scrollLock; }
    void synthesize(uint8_t virtualKey, bool down) override {
        synthesized.emplace_back(virtualKey, down);
        // The state flips on the release, so a press and release together count as one switch of
        // Caps Lock.
        if (virtualKey == vk::kCapital && !down) {
            capsLock = !capsLock;
        }
    }
};

// Set-1 scan codes of the keys the cases press.
constexpr ScanCode kLeftCtrl{0x1D, false};
// The left and right Ctrl share a code and differ only in the extended flag, as do the two Alt
// keys; the Shift keys have codes of their own.
constexpr ScanCode kRightCtrl{0x1D, true};
constexpr ScanCode kLeftAlt{0x38, false};
constexpr ScanCode kRightAlt{0x38, true};
constexpr ScanCode kLeftShift{0x2A, false};
constexpr ScanCode kRightShift{0x36, false};
constexpr ScanCode kKeyQ{0x10, false};
constexpr ScanCode kKeyE{0x12, false};
constexpr ScanCode kKeyF{0x21, false};
constexpr ScanCode kKeyX{0x2D, false};
constexpr ScanCode kKeyC{0x2E, false};
constexpr ScanCode kKey2{0x03, false};
constexpr ScanCode kKeyBracket{0x1A, false};
constexpr ScanCode kAccentKey{0x0D, false};  // the key right of 0 on a German keyboard: dead acute
constexpr ScanCode kKeyZ{0x2C, false};

constexpr bool kDown = true;
constexpr bool kUp = false;

// Owns the fakes and a running session, and hands each key message to a translator created on
// first use.
class RfbKeySymTest : public SessionFixture {
protected:
    void SetUp() override {
        using Level = FakeLayout::Level;
        // Control characters lie 0x40 below their capital letter: C is 0x43, so Ctrl+C makes 0x03.
        layout.keys[kKeyC.code] = {{{Level::Plain, U'c'}, {Level::Shift, U'C'}, {Level::Ctrl, 0x03}}};
        layout.keys[kKeyF.code] = {{{Level::Plain, U'f'}, {Level::Shift, U'F'}, {Level::Ctrl, 0x06}}};
        // Q and E have an AltGr character and C has none; the Ctrl+Alt tests depend on that
        // difference.
        layout.keys[kKeyQ.code] = {{{Level::Plain, U'q'}, {Level::Shift, U'Q'}, {Level::AltGr, U'@'}}};
        layout.keys[kKeyE.code] = {{{Level::Plain, U'e'}, {Level::AltGr, U'€'}}};
        layout.keys[kKeyX.code] = {{{Level::Plain, U'x'}}};
        // Ctrl+2 makes the character zero, which is a real result and differs from a key that
        // makes nothing.
        layout.keys[kKey2.code] = {{{Level::Plain, U'2'}, {Level::Ctrl, 0x00}}};
        layout.keys[kKeyBracket.code] = {{{Level::Plain, U'['}, {Level::Ctrl, 0x1B}}};
        layout.keys[kAccentKey.code] = {{{Level::Plain, U'´'}}, true};
        layout.composed[{U'´', U'e'}] = U'é';
        startSession(makeConfig());
    }

    // Created late because construction already reads Caps Lock and synthesizes keys, so a test
    // can set the fakes up first. The translator uses the fakes and the session, and as the last
    // member it is destroyed before them.
    RfbKeySym& translator() {
        if (!translator_) {
            translator_ = std::make_unique<RfbKeySym>(
                *session, RfbKeySym::Services{layout, local, [this] { ++conversionOffCalls; }});
        }
        return *translator_;
    }

    void key(uint8_t virtualKey, ScanCode scan, bool down) {
        translator().processKeyMessage(KeyMessage::make(virtualKey, scan, down));
    }
    void tap(uint8_t virtualKey, ScanCode scan) {
        key(virtualKey, scan, kDown);
        key(virtualKey, scan, kUp);
    }

    FakeLayout layout;
    FakeLocalKeyboard local;
    int conversionOffCalls = 0;

private:
    std::unique_ptr<RfbKeySym> translator_;
};

// Caps Lock is tapped first, then nine releases follow: the generic, left and right codes of Alt,
// Shift and Ctrl. They go to the local keyboard only, and nothing is sent to the server.
TEST_F(RfbKeySymTest, CreationSwitchesLocalCapsLockOffAndReleasesLocalModifiers) {
    local.capsLock = true;
    translator();
    const std::vector<std::pair<uint8_t, bool>> expected = {
        {vk::kCapital, kDown}, {vk::kCapital, kUp},  {vk::kMenu, kUp},    {vk::kLMenu, kUp},
        {vk::kRMenu, kUp},     {vk::kShift, kUp},    {vk::kLShift, kUp},  {vk::kRShift, kUp},
        {vk::kControl, kUp},   {vk::kLControl, kUp}, {vk::kRControl, kUp}};
    EXPECT_EQ(local.synthesized, expected);
    EXPECT_FALSE(local.capsLock);
    EXPECT_TRUE(stream.takeSent().empty());
}

TEST_F(RfbKeySymTest, CreationLeavesCapsLockAloneWhenOff) {
    translator();
    // Calling front() on an empty vector is undefined, so the test must stop here if nothing was
    // synthesized.
    ASSERT_FALSE(local.synthesized.empty());
    EXPECT_NE(local.synthesized.front().first, vk::kCapital);
}

struct TableKey {
    const char* name;
    uint8_t virtualKey;
    ScanCode scan;
    uint32_t symbol;
};

class KeyTableTest : public RfbKeySymTest, public ::testing::WithParamInterface<TableKey> {};

TEST_P(KeyTableTest, SendsTheTableSymbolDownAndUp) {
    const TableKey& c = GetParam();
    tap(c.virtualKey, c.scan);
    EXPECT_EQ(stream.takeSent(), expectedKeyEvents({{c.symbol, kDown}, {c.symbol, kUp}}));
    // The symbol came from the table alone. A query to the layout could also disturb a waiting
    // accent.
    EXPECT_EQ(layout.queries, 0);
}

// Numbered keys count up from their first symbol: numpad 7 is 0xFFB0 + 7 = 0xFFB7, and F24 is
// 0xFFBE + 23 = 0xFFD5.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyTableTest,
    ::testing::Values(
        TableKey{"RightCtrl", vk::kControl, kRightCtrl, 0xFFE4}, TableKey{"LeftCtrl", vk::kControl, kLeftCtrl, 0xFFE3},
        TableKey{"RightAlt", vk::kMenu, kRightAlt, 0xFFEA}, TableKey{"LeftAlt", vk::kMenu, kLeftAlt, 0xFFE9},
        // The generic Shift code stands for both Shift keys.
        TableKey{"RightShift", vk::kShift, kRightShift, 0xFFE1}, TableKey{"LeftShift", vk::kShift, kLeftShift, 0xFFE1},
        TableKey{"Delete", vk::kDelete, {0x53, true}, 0xFFFF},
        TableKey{"NumpadSeven", static_cast<uint8_t>(vk::kNumpad0 + 7), {0x47, false}, 0xFFB7},
        TableKey{"F24", static_cast<uint8_t>(vk::kF1 + 23), {0x76, false}, 0xFFD5},
        TableKey{"Divide", vk::kDivide, {0x35, true}, 0xFFAF}, TableKey{"Hanja", vk::kHanja, {0x71, false}, 0xFF21},
        TableKey{"CapsLock", vk::kCapital, {0x3A, false}, 0xFFE5}, TableKey{"Apps", vk::kApps, {0x5D, true}, 0xFF67}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RfbKeySymTest, ExtendedProcessKeyIsHangulAfterConversionIsSwitchedOff) {
    tap(vk::kProcessKey, {0x72, true});
    EXPECT_EQ(stream.takeSent(), expectedKeyEvents({{0xFF31, kDown}, {0xFF31, kUp}}));
    // One call for the press and one for the release.
    EXPECT_EQ(conversionOffCalls, 2);
}

// The layout answers Ctrl+C with 0x03, yet the server gets the letter 0x63, because it already
// knows from the earlier event that Ctrl is held.
TEST_F(RfbKeySymTest, CtrlCSendsTheLetterBetweenControlDownAndUp) {
    key(vk::kControl, kLeftCtrl, kDown);
    tap('C', kKeyC);
    key(vk::kControl, kLeftCtrl, kUp);
    EXPECT_EQ(stream.takeSent(), expectedKeyEvents({{0xFFE3, kDown}, {0x63, kDown}, {0x63, kUp}, {0xFFE3, kUp}}));
}

struct CtrlCase {
    const char* name;
    bool shift;
    uint8_t virtualKey;
    ScanCode scan;
    uint32_t symbol;
};

class CtrlLetterTest : public RfbKeySymTest, public ::testing::WithParamInterface<CtrlCase> {};

// The modifiers go down first and their events are dropped, so only the symbol of the key itself
// is compared.
TEST_P(CtrlLetterTest, ControlCharacterBecomesItsKey) {
    const CtrlCase& c = GetParam();
    if (c.shift) {
        key(vk::kShift, kLeftShift, kDown);
    }
    key(vk::kControl, kRightCtrl, kDown);
    stream.takeSent();
    key(c.virtualKey, c.scan, kDown);
    EXPECT_EQ(stream.takeSent(), expectedKeyEvents({{c.symbol, kDown}}));
}

// From 0x03 comes 0x63 without Shift and 0x43 with it. The other two are no letters and lie 0x40
// above their control character: 0x00 gives 0x40 and 0x1B gives 0x5B.
INSTANTIATE_TEST_SUITE_P(Characters, CtrlLetterTest,
                         ::testing::Values(CtrlCase{"CtrlC", false, 'C', kKeyC, 0x63},
                                           CtrlCase{"ShiftCtrlC", true, 'C', kKeyC, 0x43},
                                           CtrlCase{"CtrlAt", false, '2', kKey2, 0x40},
                                           CtrlCase{"CtrlBracket", false, vk::kOem4, kKeyBracket, 0x5B}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RfbKeySymTest, AltGrQOnGermanLayoutSendsTheAtSignWithoutCtrlAndAlt) {
    // Windows reports AltGr as a left Ctrl followed by the extended (right) Alt.
    key(vk::kControl, kLeftCtrl, kDown);
    key(vk::kMenu, kRightAlt, kDown);
    EXPECT_EQ(stream.takeSent(), expectedKeyEvents({{0xFFE3, kDown}, {0xFFEA, kDown}}));

    // The server would take '@' with Ctrl and Alt held for a shortcut, so both are released around
    // the character and pressed again after it. The key-up gets the same treatment, which leaves
    // the server's modifiers matching the keys really held.
    key('Q', kKeyQ, kDown);
    EXPECT_EQ(stream.takeSent(),
              expectedKeyEvents({{0xFFE3, kUp}, {0xFFEA, kUp}, {0x40, kDown}, {0xFFE3, kDown}, {0xFFEA, kDown}}));
    key('Q', kKeyQ, kUp);
    EXPECT_EQ(stream.takeSent(),
              expectedKeyEvents({{0xFFE3, kUp}, {0xFFEA, kUp}, {0x40, kUp}, {0xFFE3, kDown}, {0xFFEA, kDown}}));

    // Each modifier is released once more, since the last thing sent for it was a press.
    key(vk::kControl, kLeftCtrl, kUp);
    key(vk::kMenu, kRightAlt, kUp);
    EXPECT_EQ(stream.takeSent(), expectedKeyEvents({{0xFFE3, kUp}, {0xFFEA, kUp}}));
}

// The euro sign has no Latin-1 code; its symbol, 0x20AC, equals its Unicode value.
TEST_F(RfbKeySymTest, AltGrCharacterOutsideLatin1ComesFromTheCharacterTable) {
    key(vk::kControl, kLeftCtrl, kDown);
    key(vk::kMenu, kRightAlt, kDown);
    stream.takeSent();
    key('E', kKeyE, kDown);
    EXPECT_EQ(stream.takeSent(),
              expectedKeyEvents({{0xFFE3, kUp}, {0xFFEA, kUp}, {0x20AC, kDown}, {0xFFE3, kDown}, {0xFFEA, kDown}}));
}

// C makes nothing at the AltGr level, so the plain letter is sent instead. Ctrl and Alt are not
// released around it, and the server sees the shortcut Ctrl+Alt+C.
TEST_F(RfbKeySymTest, CtrlAltOnAKeyWithoutAltGrCharacterSendsThePlainCharacter) {
    key(vk::kControl, kLeftCtrl, kDown);
    key(vk::kMenu, kLeftAlt, kDown);
    stream.takeSent();
    tap('C', kKeyC);
    EXPECT_EQ(stream.takeSent(), expectedKeyEvents({{0x63, kDown}, {0x63, kUp}}));
}

// The layout makes nothing while Alt alone is held, so the letter has to be found without Alt in
// the state.
TEST_F(RfbKeySymTest, AltFSendsThePlainLetterWithAltHeld) {
    key(vk::kMenu, kLeftAlt, kDown);
    tap('F', kKeyF);
    key(vk::kMenu, kLeftAlt, kUp);
    EXPECT_EQ(stream.takeSent(), expectedKeyEvents({{0xFFE9, kDown}, {0x66, kDown}, {0x66, kUp}, {0xFFE9, kUp}}));
}

// Left Alt changes from 0xFFE9 to 0xFFE7 and right Alt from 0xFFEA to 0xFFE8, while Ctrl keeps its
// usual symbol.
TEST_F(RfbKeySymTest, ScrollLockTurnsAltIntoMeta) {
    local.scrollLock = true;
    tap(vk::kMenu, kLeftAlt);
    tap(vk::kMenu, kRightAlt);
    tap(vk::kControl, kLeftCtrl);
    EXPECT_EQ(stream.takeSent(),
              expectedKeyEvents(
                  {{0xFFE7, kDown}, {0xFFE7, kUp}, {0xFFE8, kDown}, {0xFFE8, kUp}, {0xFFE3, kDown}, {0xFFE3, kUp}}));
}

TEST_F(RfbKeySymTest, DeadKeySendsNothingAndTheNextKeySendsTheComposedCharacter) {
    rurovaz::test::LogCapture log;
    tap(vk::kOem6, kAccentKey);
    EXPECT_TRUE(stream.takeSent().empty());
    EXPECT_TRUE(log.contains("Dead key pressed, wait for a char event"));
    EXPECT_TRUE(translator().deadKeyWaiting());

    tap('E', kKeyE);
    EXPECT_EQ(stream.takeSent(), expectedKeyEvents({{0xE9, kDown}, {0xE9, kUp}}));
    EXPECT_FALSE(translator().deadKeyWaiting());

    // The accent was used up by the first E, so the second one is plain again.
    tap('E', kKeyE);
    EXPECT_EQ(stream.takeSent(), expectedKeyEvents({{0x65, kDown}, {0x65, kUp}}));
}

TEST_F(RfbKeySymTest, DeadKeyBeforeAKeyItDoesNotCombineWithSendsBothCharacters) {
    tap(vk::kOem6, kAccentKey);
    tap('X', kKeyX);
    // Both presses go out before both releases, in the order typed: the accent 0xB4, then x.
    EXPECT_EQ(stream.takeSent(), expectedKeyEvents({{0xB4, kDown}, {0x78, kDown}, {0xB4, kUp}, {0x78, kUp}}));
}

TEST_F(RfbKeySymTest, CharacterWithoutSymbolIsLoggedAndDropped) {
    // Z is not in the fixture's layout, so this test adds it with a character that has no symbol.
    layout.keys[kKeyZ.code] = {{{FakeLayout::Level::Plain, U'☺'}}};
    rurovaz::test::LogCapture log;
    tap('Z', kKeyZ);
    EXPECT_TRUE(stream.takeSent().empty());
    EXPECT_TRUE(log.contains("Can't translate the 0x263a unicode character to an rfb symbol to send it"));
}

TEST_F(RfbKeySymTest, KeyThatMakesNothingSendsNothing) {
    tap('Z', kKeyZ);
    EXPECT_TRUE(stream.takeSent().empty());
}

// The six releases go out whether or not the key was held: Shift was never pressed here, yet both
// of its symbols are sent. The left keys come first, in the order Alt, Ctrl, Shift, then the right
// ones.
TEST_F(RfbKeySymTest, ReleaseModifiersSendsTheSixKeyUpsAndForgetsHeldModifiers) {
    key(vk::kControl, kLeftCtrl, kDown);
    key(vk::kMenu, kRightAlt, kDown);
    stream.takeSent();
    translator().releaseModifiers();
    EXPECT_EQ(
        stream.takeSent(),
        expectedKeyEvents({{0xFFE9, kUp}, {0xFFE3, kUp}, {0xFFE1, kUp}, {0xFFEA, kUp}, {0xFFE4, kUp}, {0xFFE2, kUp}}));
    // Ctrl and Alt no longer count as held: Q makes its plain letter.
    tap('Q', kKeyQ);
    // Had Ctrl and Alt still counted as held, Q would have made '@', 0x40.
    EXPECT_EQ(stream.takeSent(), expectedKeyEvents({{0x71, kDown}, {0x71, kUp}}));
}

// Pairs read from the X11 key-symbol definitions.
TEST(KeySymTablesTest, CharactersFindTheirX11Symbols) {
    // Latin-1 characters keep their own value, as 0xE9 does, while others have a separate symbol:
    // 0x0104 becomes 0x01A1.
    const std::vector<std::pair<char32_t, uint32_t>> pairs = {
        {U'A', 0x41},     {U'~', 0x7E},     {U'é', 0xE9},     {0xA0, 0xA0},     {0x0104, 0x01A1},
        {0x0152, 0x13BC}, {0x044F, 0x06D1}, {0x05D0, 0x0CE0}, {0x0E01, 0x0DA1}, {0x3131, 0x0EA1},
        {0x20AC, 0x20AC}, {0x30F2, 0x04A6}, {0x250C, 0x08A2}, {0x2592, 0x09E1}};
    for (const auto& [character, symbol] : pairs) {
        EXPECT_EQ(keySymOfCharacter(character), symbol) << std::hex << static_cast<uint32_t>(character);
    }
    // The first three are control characters next to the printable ranges 0x20 to 0x7E and 0xA0
    // upwards; the last is the highest Unicode code point.
    for (char32_t none : {char32_t{0x1F}, char32_t{0x7F}, char32_t{0x9F}, char32_t{0x263A}, char32_t{0x10FFFF}}) {
        EXPECT_FALSE(keySymOfCharacter(none)) << std::hex << static_cast<uint32_t>(none);
    }
}

// Letters, digits, space and punctuation depend on the layout, so the table must leave them out;
// an entry here would bypass the layout and ignore Shift and AltGr.
TEST(KeySymTablesTest, CharacterKeysHaveNoTableSymbol) {
    for (uint8_t code : {uint8_t{'A'}, uint8_t{'0'}, vk::kSpace, vk::kOem1, vk::kProcessKey, vk::kScroll}) {
        EXPECT_FALSE(keySymOfVirtualKey(code)) << int{code};
    }
}

}  // namespace
}  // namespace rurovaz::viewer::test
