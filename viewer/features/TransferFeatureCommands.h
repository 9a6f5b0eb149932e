#pragma once

#include <filesystem>
#include <functional>
#include <vector>

#include "viewer/features/DropHandOver.h"
#include "viewer/features/FeatureCommands.h"
#include "viewer/features/FileTransfer.h"

namespace rurovaz::viewer {

// The session commands with the in-session file transfer carried out by `transfer`, and the clipboard's file list
// handed to the file module through `drops`; every other command goes on to `others`.
class TransferFeatureCommands final : public ForwardingFeatureCommands {
public:
    // `clipboardFiles` reads the local clipboard's file list (empty when it holds none).
    TransferFeatureCommands(FileTransfer& transfer, DropHandOver& drops,
                            std::function<std::vector<std::filesystem::path>()> clipboardFiles, FeatureCommands& others)
        : ForwardingFeatureCommands(others),
          transfer_(transfer),
          drops_(drops),
          clipboardFiles_(std::move(clipboardFiles)) {}

    void upload() override { transfer_.upload(); }
    void downloadRequested() override { transfer_.downloadRequested(); }
    void fileTransferStep(uint32_t command) override { transfer_.step(command); }
    void sendClipboardFiles() override;

private:
    FileTransfer& transfer_;
    DropHandOver& drops_;
    std::function<std::vector<std::filesystem::path>()> clipboardFiles_;
};

}  // namespace rurovaz::viewer
