#pragma once

#include <QPixmap>
#include <array>
#include <filesystem>

namespace rurovaz::launcher {

// The launcher's pictures, read from the "launcher" folder beside the
// programs (data/launcher in the sources, drawn by tools/launcher-art). A
// picture that cannot be read is logged and left blank at its size, so the
// windows still work.
struct LauncherArt {
    static constexpr int kConnectingFrames = 8;  // pictures 194 to 201

    static LauncherArt load(const std::filesystem::path& programFolder);

    QPixmap skin;  // 180: the log-in window's background, and its size
    QPixmap connectNormal, connectHover, connectPressed, connectDisabled;  // 186, 188, 184, 187
    QPixmap stopNormal, stopHover, stopPressed;                            // 185, 189, 193
    QPixmap closeNormal, closeHover, closePressed;                         // 182, 183, 181
    QPixmap minimiseNormal, minimiseHover, minimisePressed;                // 191, 192, 190
    QPixmap connectingBackground;                                          // 181 of the picture set
    std::array<QPixmap, kConnectingFrames> connectingFrames;               // 194 to 201
    QPixmap launcherIcon;                                                  // 101
    QPixmap processListIcon;                                               // 250
};

}  // namespace rurovaz::launcher
