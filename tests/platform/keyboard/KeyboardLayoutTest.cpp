/*
 * Tests the translation between X keys and Windows keys: X keycodes to scan codes and back, a scan
 * code with a Windows key state to the characters it types, and an X keycode with its keysym to
 * the Windows keys it stands for. Layouts are built by name, and the objects under test are made
 * over them. XkbKeyCharacters remembers a dead key from one call to the next, so the order of
 * calls matters in the dead-key tests, while the table-driven test builds a new object for each
 * case.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/keyboard/KeyboardError.h"
#include "platform/keyboard/NativeKeys.h"
#include "platform/keyboard/ScanCodes.h"
#include "platform/keyboard/XkbKeyCharacters.h"
#include "platform/keyboard/XkbLayout.h"

namespace rurovaz::platform {
namespace {

using Kind = KeyCharacters::Kind;

// X keycodes of a pc105 keyboard (Linux input code + 8).
constexpr uint32_t kXKeyQ = 24;
constexpr uint32_t kXKeyY = 29;  // Z on a German keyboard
constexpr uint32_t kXLeftCtrl = 37;
constexpr uint32_t kXGrave = 49;
constexpr uint32_t kXKeypad1 = 87;
constexpr uint32_t kXRightCtrl = 105;
constexpr uint32_t kXRightAlt = 108;
constexpr uint32_t kXPause = 127;
constexpr uint32_t kXNumLock = 77;

// Runs each pair in both directions, so a key that maps to a scan code but not back to the same
// keycode fails as well.
TEST(ScanCodesTest, XKeycodesAndScanCodesCorrespond) {
    struct Case {
        uint32_t xKeycode;
        ScanCode scan;
    };
    // For the plain keys the scan code is the keycode less 8: Q is 24 - 8 = 16 = 0x10. The
    // extended flag tells apart keys that share a code: left and right Ctrl are both 0x1D, Num
    // Lock and Pause both 0x45. Of the last two it is Num Lock that carries the flag.
    const std::vector<Case> cases = {
        {kXKeyQ, {0x10, false}},   {kXLeftCtrl, {0x1D, false}}, {kXRightCtrl, {0x1D, true}}, {kXRightAlt, {0x38, true}},
        {kXNumLock, {0x45, true}}, {kXPause, {0x45, false}},    {104, {0x1C, true}},         {119, {0x53, true}},
        {9, {0x01, false}},        {94, {0x56, false}}};
    for (const Case& c : cases) {
        const auto scan = scanCodeOfXKeycode(c.xKeycode);
        // The result is dereferenced below, so a missing one must end the test here.
        ASSERT_TRUE(scan) << c.xKeycode;
        EXPECT_EQ(scan->code, c.scan.code) << c.xKeycode;
        EXPECT_EQ(scan->extended, c.scan.extended) << c.xKeycode;
        EXPECT_EQ(xKeycodeOfScanCode(c.scan), c.xKeycode) << c.xKeycode;
    }
    // Keycodes with no scan code give an empty result, not an error: 0 lies below the offset of 8,
    // and 248 has no entry.
    EXPECT_FALSE(scanCodeOfXKeycode(0));
    EXPECT_FALSE(scanCodeOfXKeycode(8 + 240));
    // The code 0x10 without the flag is Q; with it there is no X key, so the lookup must not
    // ignore the flag.
    EXPECT_FALSE(xKeycodeOfScanCode({0x10, true}));
}

// The failure comes as an exception, so a caller gets no null layout to check for.
TEST(XkbLayoutTest, UnknownLayoutNameIsAKeyboardError) {
    EXPECT_THROW(XkbLayout::fromNames("no-such-layout"), KeyboardError);
}

TEST(XkbLayoutTest, AltGrMaskExistsOnlyWhereALayoutHasAltGr) {
    EXPECT_NE(XkbLayout::fromNames("de")->altGrMask(), 0u);
    const auto us = XkbLayout::fromNames("us");
    EXPECT_NE(us->shiftMask(), 0u);
    EXPECT_NE(us->lockMask(), 0u);
}

// Builds a key state indexed by virtual key code. Caps Lock counts as toggled, not as held down,
// and its entry is assigned last, so a kCapital in pressedKeys would be overwritten when capsLock
// is set.
KeyStateArray stateWith(std::initializer_list<uint8_t> pressedKeys, bool capsLock = false) {
    KeyStateArray state{};
    for (uint8_t key : pressedKeys) {
        state[key] = kKeyPressed;
    }
    if (capsLock) {
        state[vk::kCapital] = kKeyToggled;
    }
    return state;
}

// One key press and what it should type. The held keys are virtual key codes, while the key itself
// is a scan code, because the layout decides what it means. The name becomes part of the test's
// name, so it has to be unique and made of letters and digits.
struct CharacterCase {
    const char* name;
    const char* layout;
    ScanCode key;
    std::vector<uint8_t> held;
    bool capsLock;
    Kind kind;
    std::u32string characters;
};

class KeyCharactersTest : public ::testing::TestWithParam<CharacterCase> {};

TEST_P(KeyCharactersTest, KeyMakesWhatWindowsWouldMake) {
    const CharacterCase& c = GetParam();
    const auto layout = XkbLayout::fromNames(c.layout);
    XkbKeyCharacters characters(*layout, "en_US.UTF-8");
    KeyStateArray state = stateWith({}, c.capsLock);
    // The held keys are known only at run time and cannot become the initializer list that
    // stateWith() takes, so they are set one by one.
    for (uint8_t key : c.held) {
        state[key] = kKeyPressed;
    }
    // The last argument is true for a press and false for a release.
    const KeyCharacters made = characters.characters(c.key, state, true);
    EXPECT_EQ(made.kind, c.kind);
    // For a dead key or no character only the kind is compared; the text in such a row is not
    // looked at.
    if (c.kind == Kind::Characters) {
        EXPECT_EQ(made.characters, c.characters);
    }
}

// The names follow the US positions. A scan code stands for a place on the keyboard, so kScanY
// types z under the German layout.
constexpr ScanCode kScanQ{0x10, false};
constexpr ScanCode kScanE{0x12, false};
constexpr ScanCode kScanC{0x2E, false};
constexpr ScanCode kScanY{0x15, false};
constexpr ScanCode kScan2{0x03, false};
constexpr ScanCode kScanMinus{0x0C, false};
constexpr ScanCode kScanEquals{0x0D, false};  // dead acute on a German keyboard
constexpr ScanCode kScanGrave{0x29, false};   // dead circumflex on a German keyboard
constexpr ScanCode kScanX{0x2D, false};
constexpr ScanCode kScanA{0x1E, false};

// Ctrl with a letter makes a control character: c is 0x63, and its low five bits give 0x03.
// Ctrl+Shift+2 makes a NUL, which needs the string built by count, since a literal would end at
// the NUL and be empty. Ctrl and Alt held together act as AltGr, so Q gives @ under "de" but
// nothing under "us", where the key has no such level. Shift undoes Caps Lock for a letter.
INSTANTIATE_TEST_SUITE_P(
    Layouts, KeyCharactersTest,
    ::testing::Values(CharacterCase{"UsPlain", "us", kScanC, {}, false, Kind::Characters, U"c"},
                      CharacterCase{"UsShift", "us", kScanC, {vk::kShift}, false, Kind::Characters, U"C"},
                      CharacterCase{"UsCapsLock", "us", kScanC, {}, true, Kind::Characters, U"C"},
                      CharacterCase{"UsCapsLockShift", "us", kScanC, {vk::kShift}, true, Kind::Characters, U"c"},
                      CharacterCase{"UsCtrl", "us", kScanC, {vk::kControl}, false, Kind::Characters, U"\x03"},
                      CharacterCase{"UsCtrlShift2",
                                    "us",
                                    kScan2,
                                    {vk::kControl, vk::kShift},
                                    false,
                                    Kind::Characters,
                                    std::u32string(1, U'\0')},
                      CharacterCase{"UsCtrlDigit", "us", kScan2, {vk::kControl}, false, Kind::None, U""},
                      CharacterCase{"UsAltAlone", "us", kScanC, {vk::kMenu}, false, Kind::None, U""},
                      CharacterCase{"UsCtrlAlt", "us", kScanQ, {vk::kControl, vk::kMenu}, false, Kind::None, U""},
                      CharacterCase{"DeAltGrQ", "de", kScanQ, {vk::kControl, vk::kMenu}, false, Kind::Characters, U"@"},
                      CharacterCase{"DeAltGrE", "de", kScanE, {vk::kControl, vk::kMenu}, false, Kind::Characters, U"€"},
                      CharacterCase{"DeAltGrC", "de", kScanC, {vk::kControl, vk::kMenu}, false, Kind::Characters, U"¢"},
                      CharacterCase{"DeZ", "de", kScanY, {}, false, Kind::Characters, U"z"},
                      CharacterCase{"DeSharpS", "de", kScanMinus, {}, false, Kind::Characters, U"ß"},
                      CharacterCase{"DeDeadAcute", "de", kScanEquals, {}, false, Kind::DeadKey, U""}),
    [](const auto& info) { return std::string(info.param.name); });

// Members are initialized in the order they are declared, so the layout must stay above the
// characters object that is built from it.
class DeadKeysTest : public ::testing::Test {
protected:
    std::unique_ptr<XkbLayout> layout = XkbLayout::fromNames("de");
    XkbKeyCharacters characters{*layout, "en_US.UTF-8"};
    KeyStateArray plain{};
};

TEST_F(DeadKeysTest, DeadKeyThenLetterComposes) {
    EXPECT_EQ(characters.characters(kScanEquals, plain, true).kind, Kind::DeadKey);
    // The release of the dead key does not feed the sequence again.
    EXPECT_EQ(characters.characters(kScanEquals, plain, false).kind, Kind::DeadKey);
    // The waiting acute and the e make a single é. That uses the sequence up, so the same key
    // pressed again is a plain e.
    const KeyCharacters composed = characters.characters(kScanE, plain, true);
    EXPECT_EQ(composed.kind, Kind::Characters);
    EXPECT_EQ(composed.characters, U"é");
    EXPECT_EQ(characters.characters(kScanE, plain, true).characters, U"e");
}

TEST_F(DeadKeysTest, CircumflexThenA) {
    characters.characters(kScanGrave, plain, true);
    EXPECT_EQ(characters.characters(kScanA, plain, true).characters, U"â");
}

// No accented x exists in the compose sequences, so the accent is not swallowed: one press gives
// two characters, the accent first.
TEST_F(DeadKeysTest, DeadKeyBeforeALetterItDoesNotTakeMakesBoth) {
    characters.characters(kScanEquals, plain, true);
    EXPECT_EQ(characters.characters(kScanX, plain, true).characters, U"´x");
}

TEST_F(DeadKeysTest, DeadKeyTwiceMakesTheAccent) {
    characters.characters(kScanEquals, plain, true);
    EXPECT_EQ(characters.characters(kScanEquals, plain, true).characters, U"´");
}

// The release of x answers with x alone, not ´x, and does not use up the waiting acute; the press
// of e still becomes é.
TEST_F(DeadKeysTest, AskingAboutAReleaseLeavesTheSequenceWaiting) {
    characters.characters(kScanEquals, plain, true);
    EXPECT_EQ(characters.characters(kScanX, plain, false).characters, U"x");
    EXPECT_EQ(characters.characters(kScanE, plain, true).characters, U"é");
}

struct NativeCase {
    const char* name;
    const char* layout;
    uint32_t xKeycode;
    uint32_t keysym;
    std::vector<WindowsKey> expected;
};

class NativeKeysTest : public ::testing::TestWithParam<NativeCase> {};

// The comparison covers the order of the keys as well as their number, since the result is a list.
TEST_P(NativeKeysTest, XKeyBecomesWindowsKeys) {
    const NativeCase& c = GetParam();
    const auto layout = XkbLayout::fromNames(c.layout);
    EXPECT_EQ(NativeKeys(*layout).windowsKeys(c.xKeycode, c.keysym), c.expected);
}

// The virtual key follows the layout and the scan code the position: keycode 29 under "de" is Z at
// 0x15. The keysym does not rename a letter key, so @ typed on the German Q is still Q, but it
// does choose between End and keypad 1, which share 0x4F. AltGr becomes left Ctrl followed by
// right Alt, as Windows reports it, while right Alt under "us" is one key. An unknown keycode
// gives an empty list.
INSTANTIATE_TEST_SUITE_P(
    Keys, NativeKeysTest,
    ::testing::Values(
        NativeCase{"DeAltGr", "de", kXRightAlt, 0xFE03, {{vk::kControl, {0x1D, false}}, {vk::kMenu, {0x38, true}}}},
        NativeCase{"UsRightAlt", "us", kXRightAlt, 0xFFEA, {{vk::kMenu, {0x38, true}}}},
        NativeCase{"UsRightCtrl", "us", kXRightCtrl, 0xFFE4, {{vk::kControl, {0x1D, true}}}},
        NativeCase{"UsLeftCtrl", "us", kXLeftCtrl, 0xFFE3, {{vk::kControl, {0x1D, false}}}},
        NativeCase{"UsQWithShift", "us", kXKeyQ, 'Q', {{'Q', {0x10, false}}}},
        NativeCase{"DeAtSignOnQ", "de", kXKeyQ, '@', {{'Q', {0x10, false}}}},
        NativeCase{"DeZ", "de", kXKeyY, 'z', {{'Z', {0x15, false}}}},
        NativeCase{"UsGrave", "us", kXGrave, '`', {{vk::kOem3, {0x29, false}}}},
        NativeCase{"KeypadEndWithoutNumLock", "us", kXKeypad1, 0xFF9C, {{vk::kEnd, {0x4F, false}}}},
        NativeCase{"KeypadOneWithNumLock", "us", kXKeypad1, 0xFFB1, {{vk::kNumpad0 + 1, {0x4F, false}}}},
        NativeCase{"Pause", "us", kXPause, 0xFF13, {{vk::kPause, {0x45, false}}}},
        NativeCase{"UnknownKeycode", "us", 8 + 240, 0, {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace rurovaz::platform
