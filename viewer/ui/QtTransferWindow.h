#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

#include "viewer/features/OperatorPrompts.h"
#include "viewer/features/TransferWindow.h"
#include "viewer/ui/TransferProgressWindow.h"

namespace rurovaz::viewer {

// The file transfer's windows in Qt: the open-file and folder dialogs, the progress window placed at the view's
// bottom-right corner, and the failure texts through the viewer's message boxes. Calls from other threads are
// queued onto the window thread.
class QtTransferWindow final : public QObject, public TransferWindow {
    Q_OBJECT
public:
    // `view` is the viewer's visible view (the scroll area): the dialogs' parent and the corner the progress window
    // keeps to; `cancel` runs
    // when the operator cancels or closes the progress window.
    QtTransferWindow(QWidget* view, OperatorPrompts& prompts, std::function<void()> cancel);

    std::optional<std::filesystem::path> chooseUploadFile() override;
    std::optional<std::filesystem::path> chooseDownloadFolder() override;
    void showProgress(const std::string& fileName, int chunkCount) override;
    void advanceProgress() override;
    void closeProgress() override;
    void showFailure(const std::string& text) override;

    // The open progress window, or nullptr.
    TransferProgressWindow* progressWindow() const { return progress_; }

private:
    template <typename Step>
    void onWindowThread(Step step) {
        QMetaObject::invokeMethod(this, std::move(step), Qt::QueuedConnection);
    }
    void place();

    QWidget* view_;
    OperatorPrompts& prompts_;
    std::function<void()> cancel_;
    QPointer<TransferProgressWindow> progress_;
};

}  // namespace rurovaz::viewer
