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
class CaptureFeatureCommands final : public ForwardingFeatureCommands {
public:
    struct Pictures {
        CaptureContext context;
        FolderOption& shotOption;
        CaptureFolders folders;
    };

    CaptureFeatureCommands(Pictures pictures, ScreenRecorder& recorder, FeatureCommands& others)
        : ForwardingFeatureCommands(others), pictures_(std::move(pictures)), recorder_(recorder) {}

    void toggleRecording() override { recorder_.startOrStopRecording(); }
    bool recording() const override { return recorder_.recording(); }
    void savePicture() override { saveScreenshot(pictures_.context, pictures_.shotOption, pictures_.folders); }

private:
    Pictures pictures_;
    ScreenRecorder& recorder_;
};

}  // namespace rurovaz::viewer
