#pragma once

#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include "common/core/HandlerGuard.h"
#include "common/core/WindowSink.h"
#include "platform/ipc/WindowEndpoint.h"
#include "voice/engine/SoundMainController.h"

namespace rurovaz::ambrix {

// The control window: a log box, two list boxes nothing reads, "Clear" and
// "Temp Button", and the 1 ms close timer. Hidden unless the command line says
// "D". Engine threads reach it as a WindowSink, other programs through its
// window endpoint; both only queue work for the window's thread. A failure
// of any of its calls into the controller is logged and closes the module.
class SoundMainWindow final : public QWidget,
                              public SoundWindowView,
                              public WindowSink,
                              public platform::WindowHandler {
public:
    SoundMainWindow(SoundMainController::NetworkFactory network, SoundMainController::Report report);

    SoundMainController& controller() { return controller_; }

    // SoundWindowView
    void appendLogLine(const std::string& line) override;
    void clearLog() override;
    void setShown(bool shown) override;
    void startCloseTimer() override;
    void quit() override;

    // WindowSink
    void post(WindowMessage message) override;
    int64_t send(WindowMessage message) override;

    // platform::WindowHandler (on the endpoint's thread)
    void onCommand(uint32_t id) override;
    void onUserMessage(uint32_t message, int64_t parameter) override;
    int64_t onCopyData(uint32_t tag, std::span<const uint8_t> data) override;
    void onBringToFront() override;
    void onClose() override;

private:
    // The one close sequence; when that sequence itself failed, the message loop ends at once.
    void closeAfterFailure();

    QPlainTextEdit* mmResultList_;
    QListWidget* lbBitrateList_;
    QListWidget* lbSamplingRate_;
    QPushButton* btnClear_;
    QPushButton* btnTempButton_;
    QTimer tmrClose_;
    SoundMainController controller_;
    HandlerGuard guard_{[this] { closeAfterFailure(); }};
};

}  // namespace rurovaz::ambrix
