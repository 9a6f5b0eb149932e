#pragma once

#include <cstdint>
#include <string>

namespace rurovaz::updater::message {

// What the update thread tells the updater window (through a WindowSink). All
// are posted, so the thread never waits for a window that may be gone.
inline constexpr uint32_t kFirst = 0x8001;  // above the system's messages
// Centre the window on the screen, show it, start the animation.
inline constexpr uint32_t kShow = kFirst;
// Posted: the attempt is over; the window closes.
inline constexpr uint32_t kClose = kFirst + 1;
// Posted: wParam = the total bar's maximum.
inline constexpr uint32_t kTotalRange = kFirst + 2;
// Posted: a file starts; wParam = the current bar's maximum, record = FileStarted.
inline constexpr uint32_t kFileStarted = kFirst + 3;
// Posted: wParam = current bar, lParam = total bar.
inline constexpr uint32_t kProgress = kFirst + 4;
// Posted: wParam = speed in KB/s.
inline constexpr uint32_t kSpeed = kFirst + 5;

struct FileStarted {
    std::string name;
};

}  // namespace rurovaz::updater::message
