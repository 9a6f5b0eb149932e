/*
 * Saves the remote screen as a PNG file, each step able to end the run: the capture right, the
 * save dialog, the write, then the offer to open the folder. The proposed file name carries the
 * time before the dialog opened, while the picture is taken after it closes.
 */
#include "viewer/features/Screenshot.h"

#include "common/core/Log.h"
#include "viewer/features/ViewerTexts.h"

namespace rurovaz::viewer {

void saveScreenshot(const CaptureContext& context, FolderOption& shotOption, const CaptureFolders& folders) {
    if (!context.captureAllowed) {
        context.prompts.inform(text::k282NoCaptureRight);
        return;
    }
    const SaveRequest request{
        .startFolder = saveStartFolder(shotOption, folders, "SHGetSpecialFolderPath(CSIDL_MYPICTURES) 호출 실패 0x%x"),
        .fileName = captureFileName(context.localTime(), "png"),
        .filter = "PNG File(*.PNG)",
        .defaultSuffix = "png",
    };
    const auto path = context.desktop.askSavePath(request);
    if (!path) {
        return;
    }
    // Stored before the write, so a failed save still keeps the folder; a cancelled dialog leaves
    // it unchanged.
    shotOption.store(folderOptionValue(*path));
    FrameImage image;
    image.takeFrom(context.framebuffer);
    if (image.pixels.empty() || !context.desktop.writePicture(image, *path)) {
        Log::write("picture %s not saved", path->c_str());
        context.prompts.warn(text::k251PictureNotSaved);
        return;
    }
    if (context.prompts.ask(text::k250OpenPictureFolder)) {
        context.desktop.openFolder(path->parent_path());
    }
}

}  // namespace rurovaz::viewer
