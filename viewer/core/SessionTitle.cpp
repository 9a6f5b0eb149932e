/*
 * Appends the caption's parts in a fixed order, using its arguments alone. Nothing is stored, so
 * the time shown moves on only when the caller asks for the title again.
 */
#include "viewer/core/SessionTitle.h"

#include "common/core/StringStorage.h"

namespace rurovaz::viewer {

std::string sessionTitle(const SessionState& state, ConnectionMode mode, std::chrono::seconds elapsed, bool recording) {
    std::string title = state.desktopName;
    title += state.viewOnly ? " Locked(" : " (";
    title += mode == ConnectionMode::Relay ? "Relay)" : "Direct)";
    title += " - Remote IP : " + state.agentAddress1;
    if (!state.agentAddress2.empty() && state.agentAddress2 != state.agentAddress1) {
        title += "(" + state.agentAddress2 + ")";
    }
    if (state.dualMonitor) {
        if (state.monitorSelection == 1) {
            title += " - Main Monitor";
        } else if (state.monitorSelection == 2) {
            title += " - Sub Monitor";
        }
    }
    const long long seconds = elapsed.count() < 0 ? 0 : elapsed.count();
    // Hours are not wrapped into days: 3725 seconds give 01:02:05 and 360000 give 100:00:00.
    title +=
        StringStorage::format(" - Remote Time : %02lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60, seconds % 60)
            .str();
    if (recording) {
        title += " (화면 녹화중입니다.)";
    }
    return title;
}

}  // namespace rurovaz::viewer
