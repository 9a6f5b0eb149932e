#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace rurovaz::viewer {

// The windows of the in-session file transfer, as the transfer reaches them.
class TransferWindow {
public:
    virtual ~TransferWindow() = default;

    // Window thread only: the standard dialogs. Nothing when the operator cancels.
    virtual std::optional<std::filesystem::path> chooseUploadFile() = 0;
    virtual std::optional<std::filesystem::path> chooseDownloadFolder() = 0;

    // Any thread; the implementation queues them onto the window thread in the order called.
    // Opens the progress window for this file with the range 0..chunkCount at 0, or brings an open one to the
    // front.
    virtual void showProgress(const std::string& fileName, int chunkCount) = 0;
    virtual void advanceProgress() = 0;
    virtual void closeProgress() = 0;
    // A failure text in a message box; the progress window stays as it is.
    virtual void showFailure(const std::string& text) = 0;
};

}  // namespace rurovaz::viewer
