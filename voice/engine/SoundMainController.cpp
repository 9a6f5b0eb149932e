#include "voice/engine/SoundMainController.h"

#include <algorithm>

#include "voice/engine/WindowMessages.h"

namespace rurovaz::ambrix {

SoundMainController::SoundMainController(SoundWindowView& view, NetworkFactory network, Now now, Report report)
    : view_(view), networkFactory_(std::move(network)), now_(std::move(now)), report_(std::move(report)) {}

void SoundMainController::start(const StartupType& startup, bool overVista) {
    terminate_ = false;
    report_("START");
    addLog(overVista ? "OS Version : Over Vista" : "OS Version : Under Vista");
    if (!startup.success()) {
        view_.startCloseTimer();
        return;
    }
    view_.setShown(startup.displayType() == DisplayType::ShowDisplay);
    addLog(startup.connectionType() == ConnectionType::Server ? "ServerType" : "ClientType");
    network_ = networkFactory_(startup);
}

void SoundMainController::addLog(const std::string& text) {
    report_("SOUND : " + text);
    view_.appendLogLine(now_() + " : " + text);
    if (++logLines_ > kMaxLogLines) {
        view_.clearLog();
        logLines_ = 0;
    }
}

void SoundMainController::handleMessage(const WindowMessage& message) {
    switch (message.id) {
        case kLogMessage:
            if (const auto* text = message.recordAs<std::string>()) {
                addLog(*text);
            }
            break;
        case kSocketClosedMessage:
        case kConnectionAbortMessage:
            view_.startCloseTimer();
            break;
        default:
            break;
    }
}

int64_t SoundMainController::handleCopyData(std::span<const uint8_t> data) {
    // The data is a zero-terminated text: only what comes before the first NUL counts.
    const auto end = std::find(data.begin(), data.end(), uint8_t{0});
    const std::string text(data.begin(), end);
    if (text == "close_sound") {
        view_.startCloseTimer();
    }
    return 0;
}

void SoundMainController::onCloseTimer() {
    if (terminate_) {
        return;
    }
    terminate_ = true;
    addLog("Close call");
    stopNetwork();
    view_.quit();
}

// The network thread's destructor stops it, waits for it and closes its connection.
void SoundMainController::stopNetwork() { network_.reset(); }

}  // namespace rurovaz::ambrix
