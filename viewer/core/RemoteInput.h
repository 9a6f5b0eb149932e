#pragma once

#include <cstdint>

namespace rurovaz::viewer {

// Where the operator's input goes: the session object sends each key symbol
// as a KeyEvent and each extension message as it is; tests record them.
class RemoteInput {
public:
    virtual ~RemoteInput() = default;
    virtual void sendKeySymbol(uint32_t symbol, bool down) = 0;
    virtual void sendExtension(uint8_t subtype) = 0;
};

// The key symbols the viewer's own key sequences use.
namespace keysym {
inline constexpr uint32_t kTab = 0xFF09;
inline constexpr uint32_t kEscape = 0xFF1B;
inline constexpr uint32_t kLeft = 0xFF51;
inline constexpr uint32_t kRight = 0xFF53;
inline constexpr uint32_t kDelete = 0xFFFF;
inline constexpr uint32_t kShiftL = 0xFFE1;
inline constexpr uint32_t kShiftR = 0xFFE2;
inline constexpr uint32_t kControlL = 0xFFE3;
inline constexpr uint32_t kControlR = 0xFFE4;
inline constexpr uint32_t kAltL = 0xFFE9;
inline constexpr uint32_t kAltR = 0xFFEA;
inline constexpr uint32_t kSuperL = 0xFFEB;
inline constexpr uint32_t kSuperR = 0xFFEC;
}  // namespace keysym

}  // namespace rurovaz::viewer
