#pragma once

#include <QPixmap>
#include <filesystem>
#include <string>

namespace rurovaz::viewer {

// The toolbar's pictures, read from the "viewer" folder beside the programs (data/viewer in the sources, drawn
// by tools/viewer-art to the sizes of ToolbarLayout.h). A picture that cannot be read is logged and left blank at
// its size, so the toolbar still works.
struct ToolbarArt {
    struct Looks {
        QPixmap normal, hover, pressed, disabled;  // disabled only where the button can be greyed
    };

    static ToolbarArt load(const std::filesystem::path& programFolder);

    QPixmap background;
    Looks screenMenu, windowMenu, extras;
    Looks control, viewOnly;  // viewOnly.disabled: held by the agent
    Looks fileTransfer, drawing;
    Looks soundOn, soundOff;
    Looks fullScreen, leaveFullScreen;
    Looks minimise, disconnect;
    Looks collapse, expand;
};

// A button's pictures "<name>_normal.png", "_hover.png", "_pressed.png" (and "_disabled.png" when it can be
// greyed) in `folder`, at `size`.
ToolbarArt::Looks loadButtonLooks(const std::filesystem::path& folder, const std::string& name, QSize size,
                                  bool canBeGreyed);

}  // namespace rurovaz::viewer
