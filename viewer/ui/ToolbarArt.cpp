/*
 * Reads the toolbar's pictures from PNG files, using toolbar_layout for the sizes, so that picture
 * and button area match. ToolbarArt::load passes each button's base name and layout place to the
 * file-local looks, which keeps only the place's size and hands it to loadButtonLooks, where the
 * file names are built.
 */
#include "viewer/ui/ToolbarArt.h"

#include <string>

#include "ui/PictureFile.h"
#include "viewer/ui/ToolbarLayout.h"

namespace rurovaz::viewer {
namespace {

namespace layout = toolbar_layout;

ToolbarArt::Looks looks(const std::filesystem::path& folder, const std::string& name, layout::Place place,
                        bool canBeGreyed = false) {
    return loadButtonLooks(folder, name, QSize(place.width, place.height), canBeGreyed);
}

}  // namespace

ToolbarArt::Looks loadButtonLooks(const std::filesystem::path& folder, const std::string& name, QSize size,
                                  bool canBeGreyed) {
    ToolbarArt::Looks looks;
    looks.normal = ui::loadPicture(folder / (name + "_normal.png"), size);
    looks.hover = ui::loadPicture(folder / (name + "_hover.png"), size);
    looks.pressed = ui::loadPicture(folder / (name + "_pressed.png"), size);
    // Without canBeGreyed the disabled picture stays a null QPixmap and its file is not looked
    // for, so a button that is to be greyed must be loaded with true.
    if (canBeGreyed) {
        looks.disabled = ui::loadPicture(folder / (name + "_disabled.png"), size);
    }
    return looks;
}

ToolbarArt ToolbarArt::load(const std::filesystem::path& programFolder) {
    const std::filesystem::path folder = programFolder / "viewer";
    // Index 0 stands for the whole row, since the index moves only x: every menu button is 100 x
    // 33 and every icon button 40 x 33.
    const layout::Place menu = layout::menuButton(0);
    const layout::Place icon = layout::iconButton(0);
    ToolbarArt art;
    art.background = ui::loadPicture(folder / "toolbar_background.png", QSize(layout::kBarWidth, layout::kBarHeight));
    art.screenMenu = looks(folder, "screen_menu", menu);
    art.windowMenu = looks(folder, "window_menu", menu);
    art.extras = looks(folder, "extras", menu);
    art.control = looks(folder, "control", icon);
    art.viewOnly = looks(folder, "view_only", icon, true);
    art.fileTransfer = looks(folder, "file_transfer", icon, true);
    art.drawing = looks(folder, "drawing", icon);
    art.soundOn = looks(folder, "sound_on", icon);
    art.soundOff = looks(folder, "sound_off", icon);
    art.fullScreen = looks(folder, "full_screen", icon);
    art.leaveFullScreen = looks(folder, "leave_full_screen", icon);
    art.minimise = looks(folder, "minimise", icon);
    art.disconnect = looks(folder, "disconnect", icon);
    art.collapse = looks(folder, "collapse", layout::kCollapse);
    // The tab has a size of its own, 65 x 15, against 22 x 33 for the collapse button.
    art.expand = looks(folder, "expand", layout::kExpandTab);
    return art;
}

}  // namespace rurovaz::viewer
