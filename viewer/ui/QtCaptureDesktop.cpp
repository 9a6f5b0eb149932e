/*
 * Asks where to save a picture, writes it as PNG and opens folders on the desktop. A cancelled
 * dialog gives no path, a failed write gives false, and a folder that can't be opened is only
 * logged.
 */
#include "viewer/ui/QtCaptureDesktop.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QImage>
#include <QUrl>

#include "common/core/Log.h"

namespace rurovaz::viewer {

// Copies no pixels: the FrameImage must outlive the result and keep its buffer in place. A caller
// who needs the picture longer has to take a copy().
QImage frameAsImage(const FrameImage& image) {
    return QImage(image.pixels.data(), image.width, image.height, static_cast<qsizetype>(image.stride()),
                  QImage::Format_RGB32);
}

std::optional<std::filesystem::path> QtCaptureDesktop::askSavePath(const SaveRequest& request) {
    QFileDialog dialog(viewWindow_);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDirectory(QString::fromStdString(request.startFolder.string()));
    // The filter first: set after the name, its pattern's suffix ("*.PNG") would replace the name's own.
    dialog.setNameFilter(QString::fromStdString(request.filter));
    // Added only to a name typed without a suffix: with "png", "shot" becomes "shot.png".
    dialog.setDefaultSuffix(QString::fromStdString(request.defaultSuffix));
    dialog.selectFile(QString::fromStdString(request.fileName));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return std::filesystem::path(dialog.selectedFiles().front().toStdString());
}

bool QtCaptureDesktop::writePicture(const FrameImage& image, const std::filesystem::path& path) {
    // The format is fixed here, so the file holds PNG data whatever suffix the path has.
    return frameAsImage(image).save(QString::fromStdString(path.string()), "PNG");
}

void QtCaptureDesktop::openFolder(const std::filesystem::path& folder) {
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(folder.string())))) {
        Log::write("folder %s not opened", folder.c_str());
    }
}

}  // namespace rurovaz::viewer
