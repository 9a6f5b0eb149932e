#pragma once

#include <deque>
#include <string>
#include <vector>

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

}  // namespace rurovaz::viewer::test
