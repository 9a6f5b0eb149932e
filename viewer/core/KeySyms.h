#pragma once

#include <cstdint>

// The key symbols the viewer names itself: the modifiers the translator tracks
// and the keys of the viewer's own key sequences.
namespace rurovaz::viewer::keysym {

inline constexpr uint32_t kTab = 0xFF09;
inline constexpr uint32_t kEscape = 0xFF1B;
inline constexpr uint32_t kLeft = 0xFF51;
inline constexpr uint32_t kRight = 0xFF53;
inline constexpr uint32_t kDelete = 0xFFFF;
inline constexpr uint32_t kShiftL = 0xFFE1;
inline constexpr uint32_t kShiftR = 0xFFE2;
inline constexpr uint32_t kControlL = 0xFFE3;
inline constexpr uint32_t kControlR = 0xFFE4;
inline constexpr uint32_t kMetaL = 0xFFE7;
inline constexpr uint32_t kMetaR = 0xFFE8;
inline constexpr uint32_t kAltL = 0xFFE9;
inline constexpr uint32_t kAltR = 0xFFEA;
inline constexpr uint32_t kSuperL = 0xFFEB;
inline constexpr uint32_t kSuperR = 0xFFEC;

}  // namespace rurovaz::viewer::keysym
