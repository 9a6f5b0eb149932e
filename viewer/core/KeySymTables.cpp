/*
 * Turns Windows virtual-key codes and Unicode characters into X11 key symbols by scanning two
 * constant tables from the top. Both look-ups return the symbol of the first matching row, or
 * nothing when no row matches. They change no shared state, so they may be called in any order and
 * from several threads at once. The character look-up answers the printable Latin-1 ranges
 * directly and only then turns to its table.
 */
#include "viewer/core/KeySymTables.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "platform/keyboard/VirtualKeys.h"

namespace rurovaz::viewer {
namespace {

namespace vk = platform::vk;

struct KeyRow {
    uint8_t virtualKey;
    uint32_t symbol;
};

// Searched in this order, first match wins.
constexpr KeyRow kKeyTable[] = {
    {vk::kLShift, keysym::kShiftL},
    {vk::kShift, keysym::kShiftL},
    {vk::kRShift, keysym::kShiftR},
    {vk::kLControl, keysym::kControlL},
    {vk::kControl, keysym::kControlL},
    {vk::kRControl, keysym::kControlR},
    {vk::kLMenu, keysym::kAltL},
    {vk::kMenu, keysym::kAltL},
    {vk::kRMenu, keysym::kAltR},
    {vk::kLeft, 0xFF51},
    {vk::kUp, 0xFF52},
    {vk::kRight, 0xFF53},
    {vk::kDown, 0xFF54},
    {vk::kTab, keysym::kTab},
    {vk::kBack, 0xFF08},
    {vk::kReturn, 0xFF0D},
    {vk::kExecute, 0xFF62},
    {vk::kPause, 0xFF13},
    {vk::kEscape, 0xFF1B},
    {vk::kClear, 0xFF0B},
    {vk::kDelete, 0xFFFF},
    {vk::kHome, 0xFF50},
    {vk::kPrior, 0xFF55},
    {vk::kNext, 0xFF56},
    {vk::kEnd, 0xFF57},
    {vk::kSelect, 0xFF60},
    {vk::kSnapshot, 0xFF61},
    {vk::kInsert, 0xFF63},
    {vk::kHelp, 0xFF6A},
    {vk::kCancel, 0xFF6B},
    {vk::kMultiply, 0xFFAA},
    {vk::kAdd, 0xFFAB},
    {vk::kSeparator, 0xFFAC},
    {vk::kSubtract, 0xFFAD},
    {vk::kDecimal, 0xFFAE},
    {vk::kDivide, 0xFFAF},
    {vk::kNumpad0 + 0, 0xFFB0},
    {vk::kNumpad0 + 1, 0xFFB1},
    {vk::kNumpad0 + 2, 0xFFB2},
    {vk::kNumpad0 + 3, 0xFFB3},
    {vk::kNumpad0 + 4, 0xFFB4},
    {vk::kNumpad0 + 5, 0xFFB5},
    {vk::kNumpad0 + 6, 0xFFB6},
    {vk::kNumpad0 + 7, 0xFFB7},
    {vk::kNumpad0 + 8, 0xFFB8},
    {vk::kNumpad0 + 9, 0xFFB9},
    {vk::kF1 + 0, 0xFFBE},
    {vk::kF1 + 1, 0xFFBF},
    {vk::kF1 + 2, 0xFFC0},
    {vk::kF1 + 3, 0xFFC1},
    {vk::kF1 + 4, 0xFFC2},
    {vk::kF1 + 5, 0xFFC3},
    {vk::kF1 + 6, 0xFFC4},
    {vk::kF1 + 7, 0xFFC5},
    {vk::kF1 + 8, 0xFFC6},
    {vk::kF1 + 9, 0xFFC7},
    {vk::kF1 + 10, 0xFFC8},
    {vk::kF1 + 11, 0xFFC9},
    {vk::kF1 + 12, 0xFFCA},
    {vk::kF1 + 13, 0xFFCB},
    {vk::kF1 + 14, 0xFFCC},
    {vk::kF1 + 15, 0xFFCD},
    {vk::kF1 + 16, 0xFFCE},
    {vk::kF1 + 17, 0xFFCF},
    {vk::kF1 + 18, 0xFFD0},
    {vk::kF1 + 19, 0xFFD1},
    {vk::kF1 + 20, 0xFFD2},
    {vk::kF1 + 21, 0xFFD3},
    {vk::kF1 + 22, 0xFFD4},
    {vk::kF1 + 23, 0xFFD5},
    {vk::kLWin, 0xFFEB},
    {vk::kRWin, 0xFFEC},
    {vk::kApps, 0xFF67},
    {vk::kHanja, 0xFF21},
    {vk::kHangul, 0xFF31},
    {vk::kCapital, 0xFFE5},
};
// Adding or dropping a row stops the build until this count is changed with it. The order and the
// values of the rows are not checked.
static_assert(std::size(kKeyTable) == 76);

// Both fields are 16 bits wide, so no row can hold a character above U+FFFF. The look-up compares
// at full width, so such a character finds nothing instead of matching a row by its low bits.
struct CharacterRow {
    uint16_t symbol;
    uint16_t character;
};

// Searched in this order, first match wins.
constexpr CharacterRow kCharacterTable[] = {
#include "viewer/core/keysyms/UnicodeKeySyms.inc"
};
static_assert(std::size(kCharacterTable) == 758);

}  // namespace

// Different codes may share a symbol: the side-neutral kShift, kControl and kMenu give the same
// symbols as the left-hand keys. A function key is found by its offset, so kF1 + 4 gives 0xFFC2.
std::optional<uint32_t> keySymOfVirtualKey(uint8_t virtualKey) {
    const auto* row = std::find_if(std::begin(kKeyTable), std::end(kKeyTable),
                                   [virtualKey](const KeyRow& r) { return r.virtualKey == virtualKey; });
    if (row == std::end(kKeyTable)) {
        return std::nullopt;
    }
    return row->symbol;
}

std::optional<uint32_t> keySymOfCharacter(char32_t character) {
    // These characters are their own symbols: 0x41 returns 0x41 and 0xE9 returns 0xE9. Control
    // characters and 0x7F to 0x9F fall through to the table.
    if ((character >= 0x20 && character <= 0x7E) || (character >= 0xA0 && character <= 0xFF)) {
        return static_cast<uint32_t>(character);
    }
    const auto* row = std::find_if(std::begin(kCharacterTable), std::end(kCharacterTable),
                                   [character](const CharacterRow& r) { return r.character == character; });
    if (row == std::end(kCharacterTable)) {
        return std::nullopt;
    }
    return row->symbol;
}

}  // namespace rurovaz::viewer
