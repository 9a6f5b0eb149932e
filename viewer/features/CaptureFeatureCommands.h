#pragma once

#include "viewer/features/CaptureContext.h"
#include "viewer/features/CaptureSaving.h"
#include "viewer/features/FeatureCommands.h"
#include "viewer/features/ScreenRecorder.h"
#include "viewer/features/Screenshot.h"

namespace rurovaz::viewer {

// The session commands with the pictures and the recording of the remote screen: 40025 saves a picture through
// `context` keeping its folder in `shotOption`, 40007 starts or stops `recorder`; every other command goes on to
// `others`.
class CaptureFeatureCommands final : public FeatureCommands {
public:
    struct Pictures {
        CaptureContext context;
        FolderOption& shotOption;
        CaptureFolders folders;
    };

    CaptureFeatureCommands(Pictures pictures, ScreenRecorder& recorder, FeatureCommands& others)
        : pictures_(std::move(pictures)), recorder_(recorder), others_(others) {}

    void toggleRecording() override { recorder_.startOrStopRecording(); }
    bool recording() const override { return recorder_.recording(); }
    void savePicture() override { saveScreenshot(pictures_.context, pictures_.shotOption, pictures_.folders); }

    void openDrawing() override { others_.openDrawing(); }
    void closeDrawing() override { others_.closeDrawing(); }
    bool drawingOpen() const override { return others_.drawingOpen(); }
    void openChat() override { others_.openChat(); }
    void processListRequested() override { others_.processListRequested(); }
    bool processListOpen() const override { return others_.processListOpen(); }
    void upload() override { others_.upload(); }
    void downloadRequested() override { others_.downloadRequested(); }
    void sendClipboardFiles() override { others_.sendClipboardFiles(); }
    void fileTransferStep(uint32_t command) override { others_.fileTransferStep(command); }

private:
    Pictures pictures_;
    ScreenRecorder& recorder_;
    FeatureCommands& others_;
};

}  // namespace rurovaz::viewer
