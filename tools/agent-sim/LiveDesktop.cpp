/*
 * Keeps a 5-6-5 copy of an X display and plays input events on that same display. changedTiles
 * grabs first, then compares only the tiles met by the reported areas with the copy.
 */
#include "tools/agent-sim/LiveDesktop.h"

#include <algorithm>

#include "tools/agent-sim/ScreenTiles.h"

namespace rurovaz::agentsim {

LiveDesktop::LiveDesktop(const std::string& displayName, platform::GrabOptions options)
    : display_(displayName), grabber_(display_, options), input_(display_) {
    picture_.width = grabber_.width();
    picture_.height = grabber_.height();
    // The copy starts all zero, so the first changedTiles leaves out tiles that are black on the
    // screen.
    picture_.pixels.assign(static_cast<size_t>(picture_.width) * static_cast<size_t>(picture_.height), 0);
}

std::vector<Area> LiveDesktop::changedTiles() {
    const std::vector<platform::ScreenArea> drawn = grabber_.grab();
    if (drawn.empty()) {
        return {};
    }
    std::vector<Area> hints;
    hints.reserve(drawn.size());
    for (const platform::ScreenArea& area : drawn) {
        hints.push_back(Area{area.x, area.y, area.width, area.height});
    }
    return refreshTiles(picture_, ScreenPixels{grabber_.row(0), grabber_.pitch()}, hints);
}

void LiveDesktop::play(const InputEvent& event) {
    if (event.kind == InputEvent::Kind::Key) {
        input_.key(event.keysym, event.down);
    } else {
        // Recorded coordinates reach 65535; on a display 1024 pixels wide, x 2000 becomes 1023.
        input_.pointer(event.mask, std::min<int>(event.x, width() - 1), std::min<int>(event.y, height() - 1));
    }
}

}  // namespace rurovaz::agentsim
