/*
 * Reads the clipboard's file list when the command comes and hands it on, logging when hand()
 * returns false.
 */
#include "viewer/features/TransferFeatureCommands.h"

#include "common/core/Log.h"

namespace rurovaz::viewer {

void TransferFeatureCommands::sendClipboardFiles() {
    if (!drops_.hand(clipboardFiles_())) {
        Log::write("clipboard files: no file on the clipboard to hand over");
    }
}

}  // namespace rurovaz::viewer
