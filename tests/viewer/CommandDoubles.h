#pragma once

#include <deque>
#include <string>
#include <vector>

#include "viewer/core/KeyCommands.h"
#include "viewer/core/RfbSession.h"
#include "viewer/features/FeatureCommands.h"
#include "viewer/features/OperatorPrompts.h"
#include "viewer/features/SessionFrame.h"
#include "viewer/features/SessionModules.h"

namespace rurovaz::viewer::test {

// Message boxes answered from a script: every text shown is kept in order; questions take the next scripted
// answer, and a question nobody scripted fails the test and is answered "no".
class ScriptedPrompts final : public OperatorPrompts {
public:
    void answer(bool yes) { answers_.push_back(yes); }

    void inform(const std::string& text) override { shown.push_back("inform: " + text); }
    void warn(const std::string& text) override { shown.push_back("warn: " + text); }
    bool ask(const std::string& text) override {
        shown.push_back("ask: " + text);
        if (answers_.empty()) {
            ADD_FAILURE() << "unscripted question: " << text;
            return false;
        }
        const bool yes = answers_.front();
        answers_.pop_front();
        return yes;
    }

    std::vector<std::string> shown;

private:
    std::deque<bool> answers_;
};

// The module links as the dispatcher reaches them: each call is recorded; the sound status is what the test set.
class RecordingModules final : public SessionModules {
public:
    void fileTransfer() override { calls.push_back("file transfer"); }
    void toggleRemoteSound() override { calls.push_back("remote sound"); }
    void toggleVoiceChat() override { calls.push_back("voice chat"); }
    SoundStatus soundStatus() const override { return status; }

    std::vector<std::string> calls;
    SoundStatus status;
};

// The features' entry points: each call is recorded; the open states are what the test set.
class RecordingFeatureCommands final : public FeatureCommands {
public:
    void toggleRecording() override { calls.push_back("recording"); }
    bool recording() const override { return recordingOn; }
    void savePicture() override { calls.push_back("picture"); }
    void openDrawing() override { calls.push_back("open drawing"); }
    void closeDrawing() override { calls.push_back("close drawing"); }
    bool drawingOpen() const override { return drawingOn; }
    void openChat() override { calls.push_back("chat"); }
    void processListRequested() override { calls.push_back("process list"); }
    bool processListOpen() const override { return processListShown; }
    void upload() override { calls.push_back("upload"); }
    void downloadRequested() override { calls.push_back("download"); }
    void sendClipboardFiles() override { calls.push_back("clipboard files"); }
    void fileTransferStep(uint32_t command) override { calls.push_back("step " + std::to_string(command)); }

    std::vector<std::string> calls;
    bool recordingOn = false;
    bool drawingOn = false;
    bool processListShown = false;
};

// The frame as the dispatcher sees it: calls are recorded; the key commands and the monitor choice go to the
// session as the real frame sends them.
class RecordingFrame final : public SessionFrame {
public:
    explicit RecordingFrame(RfbSession*& rfb) : rfb_(rfb) {}

    const ViewSettings& settings() const override { return view; }
    void scaleCommand(uint32_t id) override {
        calls.push_back("scale " + std::to_string(id));
        scale = id;
    }
    uint32_t currentScale() const override { return scale; }
    void setFullScreen(bool on) override { record("full screen", view.fullScreen = on); }
    void setAlwaysOnTop(bool on) override { record("always on top", view.alwaysOnTop = on); }
    void setAutoScroll(bool on) override { record("auto scroll", view.autoScroll = on); }
    void setCursorDrawn(bool on) override { record("cursor drawn", view.cursorDrawn = on); }
    void setCursorYellow(bool on) override { record("cursor yellow", view.cursorYellow = on); }
    void toggleViewOnly() override { calls.push_back("view-only"); }
    void selectMonitor(int selection) override {
        calls.push_back("monitor " + std::to_string(selection));
        rfb_->selectMonitor(selection);
    }
    void showSecondMonitorElsewhere() override { calls.push_back("second monitor elsewhere"); }
    bool keyCommand(uint32_t id) override {
        KeyCommands keys(*rfb_);
        KeyCommands::Context context;
        context.viewOnly = rfb_->state().viewOnly;
        context.windows8 = rfb_->state().windows8;
        return keys.run(id, context) || keys.forwardAltTab(id, context);
    }
    bool clickToolbarControl() override {
        calls.push_back("toolbar control");
        return true;
    }
    bool fileTransferButtonEnabled() const override { return fileButton; }
    void setAltTabCapture(bool on) override { record("alt-tab capture", on); }
    void restore() override { calls.push_back("restore"); }
    void closeWithoutQuestions() override { calls.push_back("close"); }
    void secondMonitorViewerEnded() override { calls.push_back("second monitor viewer ended"); }

    ViewSettings view;
    uint32_t scale = 40017;
    bool fileButton = true;
    std::vector<std::string> calls;

private:
    void record(const char* what, bool on) { calls.push_back(std::string(what) + (on ? " on" : " off")); }
    RfbSession*& rfb_;
};

}  // namespace rurovaz::viewer::test
