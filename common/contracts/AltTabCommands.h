#pragma once

#include <cstdint>

// The commands the Alt+Tab capture library sends to the viewer's frame window while it holds the operator's
// Alt+Tab; the viewer passes them on to the remote side as key events.
namespace rurovaz::alt_tab {

inline constexpr uint32_t kPressed = 2036;      // Alt held, Tab pressed: the switching starts
inline constexpr uint32_t kTabAgain = 2037;     // Tab pressed again while Alt is still held
inline constexpr uint32_t kTabReleased = 2038;  // Tab released, Alt still held
inline constexpr uint32_t kAltReleased = 2039;  // Alt released: the switching ends

}  // namespace rurovaz::alt_tab
