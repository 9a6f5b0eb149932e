/*
 * Maps an X key event to Windows virtual keys and scan codes. windowsKeys() first picks out AltGr,
 * then finds the key's position with scanCodeOfXKeycode() and its name with virtualKeyOf(). The
 * name comes from the symbol where that is telling, and from the position on a US keyboard
 * otherwise. The tables are constant, and the layout is asked only for the key's base symbol.
 */
#include "platform/keyboard/NativeKeys.h"

#include <xkbcommon/xkbcommon-keysyms.h>

#include <algorithm>
#include <iterator>

#include "platform/keyboard/ScanCodes.h"

namespace rurovaz::platform {
namespace {

struct SymbolKey {
    uint32_t keysym;
    uint8_t virtualKey;
};

// Keys that do not type: their virtual key follows from their symbol.
constexpr SymbolKey kSymbolKeys[] = {
    {XKB_KEY_Shift_L, vk::kShift},
    {XKB_KEY_Shift_R, vk::kShift},
    {XKB_KEY_Control_L, vk::kControl},
    {XKB_KEY_Control_R, vk::kControl},
    {XKB_KEY_Alt_L, vk::kMenu},
    {XKB_KEY_Alt_R, vk::kMenu},
    {XKB_KEY_Meta_L, vk::kMenu},
    {XKB_KEY_Meta_R, vk::kMenu},
    {XKB_KEY_Super_L, vk::kLWin},
    {XKB_KEY_Super_R, vk::kRWin},
    {XKB_KEY_Menu, vk::kApps},
    {XKB_KEY_Caps_Lock, vk::kCapital},
    {XKB_KEY_Num_Lock, vk::kNumLock},
    {XKB_KEY_Scroll_Lock, vk::kScroll},
    {XKB_KEY_Return, vk::kReturn},
    {XKB_KEY_KP_Enter, vk::kReturn},
    {XKB_KEY_Tab, vk::kTab},
    {XKB_KEY_ISO_Left_Tab, vk::kTab},
    {XKB_KEY_BackSpace, vk::kBack},
    {XKB_KEY_Escape, vk::kEscape},
    {XKB_KEY_space, vk::kSpace},
    {XKB_KEY_Delete, vk::kDelete},
    {XKB_KEY_Insert, vk::kInsert},
    {XKB_KEY_Home, vk::kHome},
    {XKB_KEY_End, vk::kEnd},
    {XKB_KEY_Prior, vk::kPrior},
    {XKB_KEY_Next, vk::kNext},
    {XKB_KEY_Left, vk::kLeft},
    {XKB_KEY_Up, vk::kUp},
    {XKB_KEY_Right, vk::kRight},
    {XKB_KEY_Down, vk::kDown},
    {XKB_KEY_Pause, vk::kPause},
    {XKB_KEY_Break, vk::kCancel},
    {XKB_KEY_Cancel, vk::kCancel},
    {XKB_KEY_Print, vk::kSnapshot},
    {XKB_KEY_Sys_Req, vk::kSnapshot},
    {XKB_KEY_Execute, vk::kExecute},
    {XKB_KEY_Select, vk::kSelect},
    {XKB_KEY_Help, vk::kHelp},
    {XKB_KEY_Clear, vk::kClear},
    {XKB_KEY_Hangul, vk::kHangul},
    {XKB_KEY_Hangul_Hanja, vk::kHanja},
    {XKB_KEY_KP_Multiply, vk::kMultiply},
    {XKB_KEY_KP_Add, vk::kAdd},
    {XKB_KEY_KP_Separator, vk::kSeparator},
    {XKB_KEY_KP_Subtract, vk::kSubtract},
    {XKB_KEY_KP_Decimal, vk::kDecimal},
    {XKB_KEY_KP_Divide, vk::kDivide},
    {XKB_KEY_KP_Home, vk::kHome},
    {XKB_KEY_KP_End, vk::kEnd},
    {XKB_KEY_KP_Prior, vk::kPrior},
    {XKB_KEY_KP_Next, vk::kNext},
    {XKB_KEY_KP_Left, vk::kLeft},
    {XKB_KEY_KP_Up, vk::kUp},
    {XKB_KEY_KP_Right, vk::kRight},
    {XKB_KEY_KP_Down, vk::kDown},
    {XKB_KEY_KP_Begin, vk::kClear},
    {XKB_KEY_KP_Insert, vk::kInsert},
    {XKB_KEY_KP_Delete, vk::kDelete},
};

// Punctuation keys by their place on a US keyboard, as Windows names them whatever the layout.
constexpr std::pair<uint8_t, uint8_t> kOemKeys[] = {
    {0x27, vk::kOem1},      {0x0D, vk::kOemPlus}, {0x33, vk::kOemComma}, {0x0C, vk::kOemMinus},
    {0x34, vk::kOemPeriod}, {0x35, vk::kOem2},    {0x29, vk::kOem3},     {0x1A, vk::kOem4},
    {0x2B, vk::kOem5},      {0x1B, vk::kOem6},    {0x28, vk::kOem7},     {0x56, vk::kOem102},
};

// Letters and digits by their place on a US keyboard, for layouts whose letters are not Latin.
constexpr char kUsRows[][2] = {{0x02, '1'}, {0x03, '2'}, {0x04, '3'}, {0x05, '4'}, {0x06, '5'}, {0x07, '6'},
                               {0x08, '7'}, {0x09, '8'}, {0x0A, '9'}, {0x0B, '0'}, {0x10, 'Q'}, {0x11, 'W'},
                               {0x12, 'E'}, {0x13, 'R'}, {0x14, 'T'}, {0x15, 'Y'}, {0x16, 'U'}, {0x17, 'I'},
                               {0x18, 'O'}, {0x19, 'P'}, {0x1E, 'A'}, {0x1F, 'S'}, {0x20, 'D'}, {0x21, 'F'},
                               {0x22, 'G'}, {0x23, 'H'}, {0x24, 'J'}, {0x25, 'K'}, {0x26, 'L'}, {0x2C, 'Z'},
                               {0x2D, 'X'}, {0x2E, 'C'}, {0x2F, 'V'}, {0x30, 'B'}, {0x31, 'N'}, {0x32, 'M'}};

// The virtual keys are the generic ones, so the scan codes tell the sides apart: 0x1D without the
// extended flag is the left Ctrl, 0x38 with it the right Alt.
constexpr WindowsKey kAltGrCtrl{vk::kControl, {0x1D, false}};
constexpr WindowsKey kAltGrAlt{vk::kMenu, {0x38, true}};

// The range covers both faces of the keypad, such as KP_Home and KP_7, as well as its operators
// and Enter.
bool isKeypadSymbol(uint32_t keysym) { return keysym >= XKB_KEY_KP_Space && keysym <= XKB_KEY_KP_9; }

}  // namespace

std::vector<WindowsKey> NativeKeys::windowsKeys(uint32_t xKeycode, uint32_t keysym) const {
    const uint32_t base = layout_.baseSymbol(xKeycode);
    // Either symbol marks AltGr, so the key is still recognised when other modifiers change the
    // symbol the event made. Ctrl comes first in the result, and callers should keep that order.
    if (keysym == XKB_KEY_ISO_Level3_Shift || base == XKB_KEY_ISO_Level3_Shift) {
        return {kAltGrCtrl, kAltGrAlt};
    }
    const auto scan = scanCodeOfXKeycode(xKeycode);
    // A key with no known set-1 position gives an empty list, so no message is made for it.
    if (!scan) {
        return {};
    }
    // The virtual key may still be 0 here, when neither the symbol nor the position names the key;
    // the scan code is then all that identifies it.
    return {WindowsKey{virtualKeyOf(keysym, base, *scan), *scan}};
}

// Tries the sources from the most to the least specific: keypad digits, function keys, named keys,
// Latin letters and digits, and last the position. The order matters: on a French layout the key
// at 0x27 makes m and must become 'M' before the position table would call it kOem1.
uint8_t NativeKeys::virtualKeyOf(uint32_t keysym, uint32_t baseSymbol, ScanCode scan) const {
    // The keypad's keys change with Num Lock; the rest are named by what they make unmodified.
    const uint32_t symbol = isKeypadSymbol(keysym) ? keysym : baseSymbol;
    // With Num Lock on, keypad 7 makes KP_7 and gives 0x60 + 7 = 0x67; with it off the same key
    // makes KP_Home and is found in kSymbolKeys as kHome.
    if (symbol >= XKB_KEY_KP_0 && symbol <= XKB_KEY_KP_9) {
        return static_cast<uint8_t>(vk::kNumpad0 + (symbol - XKB_KEY_KP_0));
    }
    // The F-key symbols are consecutive, as are their virtual keys: F5 gives 0x70 + 4 = 0x74.
    if (symbol >= XKB_KEY_F1 && symbol <= XKB_KEY_F24) {
        return static_cast<uint8_t>(vk::kF1 + (symbol - XKB_KEY_F1));
    }
    const auto* named = std::find_if(std::begin(kSymbolKeys), std::end(kSymbolKeys),
                                     [symbol](const SymbolKey& k) { return k.keysym == symbol; });
    if (named != std::end(kSymbolKeys)) {
        return named->virtualKey;
    }
    // Virtual keys of letters are the upper-case ASCII codes. Unconverted, 'q' (0x71) would be
    // read as F2; it becomes 0x51 instead.
    if ((symbol >= 'a' && symbol <= 'z') || (symbol >= 'A' && symbol <= 'Z') || (symbol >= '0' && symbol <= '9')) {
        return static_cast<uint8_t>(symbol >= 'a' && symbol <= 'z' ? symbol - 'a' + 'A' : symbol);
    }
    // The position tables hold plain scan codes only. Without this test an unnamed extended key at
    // 0x35 would pass for the slash key.
    if (!scan.extended) {
        for (const auto& [code, virtualKey] : kOemKeys) {
            if (code == scan.code) {
                return virtualKey;
            }
        }
        // This also names the digit row of layouts that need Shift for digits: the French key at
        // 0x02 makes an ampersand by itself and becomes '1'. A Cyrillic letter at 0x10 becomes
        // 'Q'.
        for (const auto& row : kUsRows) {
            if (static_cast<uint8_t>(row[0]) == scan.code) {
                return static_cast<uint8_t>(row[1]);
            }
        }
    }
    return 0;
}

}  // namespace rurovaz::platform
