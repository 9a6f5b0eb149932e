/*
 * Converts between X keycodes and Windows key positions, in both directions, from one table and
 * one rule. Codes 1 to 83 other than Num Lock carry over unchanged; the remaining known keys are
 * listed in kOtherKeys. Each listed scan code and flag pair occurs once, so a key converted one
 * way comes back as the same key. A change to a row therefore changes both directions.
 */
#include "platform/keyboard/ScanCodes.h"

#include <algorithm>
#include <iterator>

namespace rurovaz::platform {
namespace {

// Linux input codes up to KEY_KPDOT (83) equal their set-1 scan codes, except Num Lock, which Windows reports
// as extended (Pause takes its plain code).
constexpr uint32_t kLastPlainCode = 83;
// Code 69 lies inside the plain range but must be kept out of it: its plain scan code 0x45 belongs
// to Pause, and Num Lock is 0x45 with the extended flag.
constexpr uint32_t kNumLockCode = 69;
constexpr uint32_t kXKeycodeOffset = 8;

// One key's two names: the Linux input code, before the X offset of 8 is added, and the Windows
// position.
struct Row {
    uint32_t inputCode;
    ScanCode scan;
};

// A new row needs a scan code and flag pair not yet used here, since the reverse search stops at
// the first match.
constexpr Row kOtherKeys[] = {
    {kNumLockCode, {0x45, true}}, {86, {0x56, false}},  // KEY_102ND
    {87, {0x57, false}},                                // F11
    {88, {0x58, false}},                                // F12
    {96, {0x1C, true}},                                 // keypad Enter
    {97, {0x1D, true}},                                 // right Ctrl
    {98, {0x35, true}},                                 // keypad /
    {99, {0x37, true}},                                 // Print Screen
    {100, {0x38, true}},                                // right Alt
    {102, {0x47, true}},                                // Home
    {103, {0x48, true}},                                // Up
    {104, {0x49, true}},                                // Page Up
    {105, {0x4B, true}},                                // Left
    {106, {0x4D, true}},                                // Right
    {107, {0x4F, true}},                                // End
    {108, {0x50, true}},                                // Down
    {109, {0x51, true}},                                // Page Down
    {110, {0x52, true}},                                // Insert
    {111, {0x53, true}},                                // Delete
    {119, {0x45, false}},                               // Pause
    {122, {0x72, false}},                               // Hangul
    {123, {0x71, false}},                               // Hanja
    {125, {0x5B, true}},                                // left Windows
    {126, {0x5C, true}},                                // right Windows
    {127, {0x5D, true}},                                // Menu
    {183, {0x64, false}},                               // F13 to F23
    {184, {0x65, false}},         {185, {0x66, false}}, {186, {0x67, false}}, {187, {0x68, false}},
    {188, {0x69, false}},         {189, {0x6A, false}}, {190, {0x6B, false}}, {191, {0x6C, false}},
    {192, {0x6D, false}},         {193, {0x6E, false}}, {194, {0x76, false}},  // F24
};

}  // namespace

std::optional<ScanCode> scanCodeOfXKeycode(uint32_t xKeycode) {
    // Smaller keycodes have no input code, and the unsigned subtraction below would wrap around.
    if (xKeycode < kXKeycodeOffset) {
        return std::nullopt;
    }
    const uint32_t code = xKeycode - kXKeycodeOffset;
    // X keycode 38 is input code 30 and gives scan code 0x1E. Keycode 8 gives code 0, which is no
    // key and is not in the table either.
    if (code >= 1 && code <= kLastPlainCode && code != kNumLockCode) {
        return ScanCode{static_cast<uint8_t>(code), false};
    }
    const auto* row = std::find_if(std::begin(kOtherKeys), std::end(kOtherKeys),
                                   [code](const Row& r) { return r.inputCode == code; });
    if (row == std::end(kOtherKeys)) {
        return std::nullopt;
    }
    return row->scan;
}

std::optional<uint32_t> xKeycodeOfScanCode(ScanCode scan) {
    // The table has to be searched before the plain rule. Pause, plain 0x45, is input code 119 and
    // so keycode 127; the plain rule would make it 69 + 8 = 77, which is Num Lock.
    const auto* row = std::find_if(std::begin(kOtherKeys), std::end(kOtherKeys), [scan](const Row& r) {
        return r.scan.code == scan.code && r.scan.extended == scan.extended;
    });
    if (row != std::end(kOtherKeys)) {
        return row->inputCode + kXKeycodeOffset;
    }
    // An extended code that is not in the table has no keycode; dropping the flag would name a
    // different key, as keypad Enter and Return share 0x1C.
    if (!scan.extended && scan.code >= 1 && scan.code <= kLastPlainCode) {
        return scan.code + kXKeycodeOffset;
    }
    return std::nullopt;
}

}  // namespace rurovaz::platform
