#pragma once

#include <QWidget>

#include "viewer/features/CaptureSaving.h"

namespace rurovaz::viewer {

// The desktop's side of pictures and movies through Qt: the save dialog owned by the view window, PNG files
// through QImage, folders opened with the desktop's handler (QDesktopServices).
class QtCaptureDesktop final : public CaptureDesktop {
public:
    explicit QtCaptureDesktop(QWidget* viewWindow) : viewWindow_(viewWindow) {}

    std::optional<std::filesystem::path> askSavePath(const SaveRequest& request) override;
    bool writePicture(const FrameImage& image, const std::filesystem::path& path) override;
    void openFolder(const std::filesystem::path& folder) override;

private:
    QWidget* viewWindow_;
};

// The picture as Qt holds it, sharing the image's bytes (BGRX rows are QImage's RGB32 on little-endian machines).
QImage frameAsImage(const FrameImage& image);

}  // namespace rurovaz::viewer
