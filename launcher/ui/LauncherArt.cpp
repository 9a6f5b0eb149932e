/*
 * Fills one LauncherArt with the launcher's pictures by fixed file name, each with the size it is
 * wanted in. load() builds the folder path once and picture() joins it to the name and hands both
 * to the shared loader. The result is returned by value, so the caller owns it.
 */
#include "launcher/ui/LauncherArt.h"

#include "ui/PictureFile.h"

namespace rurovaz::launcher {
namespace {

QPixmap picture(const std::filesystem::path& folder, const char* name, QSize size) {
    return ui::loadPicture(folder / name, size);
}

}  // namespace

LauncherArt LauncherArt::load(const std::filesystem::path& programFolder) {
    const std::filesystem::path folder = programFolder / "launcher";
    // These sizes equal the button rectangles in LoginWindow, 63 x 52 and 17 x 17. ImageButton
    // stretches its picture to its rectangle, so a different size here would be drawn scaled.
    const QSize big(63, 52);
    const QSize small(17, 17);
    LauncherArt art;
    art.skin = picture(folder, "login_skin.png", QSize(300, 230));
    art.connectNormal = picture(folder, "connect_normal.png", big);
    art.connectHover = picture(folder, "connect_hover.png", big);
    art.connectPressed = picture(folder, "connect_pressed.png", big);
    art.connectDisabled = picture(folder, "connect_disabled.png", big);
    art.stopNormal = picture(folder, "stop_normal.png", big);
    art.stopHover = picture(folder, "stop_hover.png", big);
    art.stopPressed = picture(folder, "stop_pressed.png", big);
    art.closeNormal = picture(folder, "close_normal.png", small);
    art.closeHover = picture(folder, "close_hover.png", small);
    art.closePressed = picture(folder, "close_pressed.png", small);
    art.minimiseNormal = picture(folder, "minimise_normal.png", small);
    art.minimiseHover = picture(folder, "minimise_hover.png", small);
    art.minimisePressed = picture(folder, "minimise_pressed.png", small);
    art.connectingBackground = picture(folder, "connecting_background.png", QSize(180, 70));
    // File numbers start at 0: i = 0 reads connecting_frame_0.png and i = 7 the last,
    // connecting_frame_7.png.
    for (int i = 0; i < kConnectingFrames; ++i) {
        const std::string name = "connecting_frame_" + std::to_string(i) + ".png";
        art.connectingFrames[static_cast<size_t>(i)] = picture(folder, name.c_str(), QSize(200, 36));
    }
    art.launcherIcon = picture(folder, "launcher_icon.png", QSize(32, 32));
    art.processListIcon = picture(folder, "process_list_icon.png", QSize(32, 32));
    return art;
}

}  // namespace rurovaz::launcher
