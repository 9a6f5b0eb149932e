/*
 * Runs the dialogs and the progress window of a file transfer. The two choosers open their dialog
 * directly and return its answer, so they must be called on the window thread. The other calls are
 * queued to that thread and return at once; steps queued from one thread run in the order of the
 * calls, so a start, its advances and the close stay in sequence. The progress window is made,
 * changed and dropped only in these steps.
 */
#include "viewer/ui/QtTransferWindow.h"

#include <QFileDialog>
#include <QScreen>

#include "viewer/features/ViewerTexts.h"

namespace rurovaz::viewer {

QtTransferWindow::QtTransferWindow(QWidget* view, OperatorPrompts& prompts, std::function<void()> cancel)
    : QObject(view), view_(view), prompts_(prompts), cancel_(std::move(cancel)) {}

std::optional<std::filesystem::path> QtTransferWindow::chooseUploadFile() {
    const QString file = QFileDialog::getOpenFileName(view_, QString(), QString(), QStringLiteral("all file(*.*)"));
    // Qt returns an empty string when the operator cancels.
    if (file.isEmpty()) {
        return std::nullopt;
    }
    return std::filesystem::path(file.toStdString());
}

std::optional<std::filesystem::path> QtTransferWindow::chooseDownloadFolder() {
    const QString folder = QFileDialog::getExistingDirectory(view_, QString::fromUtf8(text::k278ChooseDownloadFolder));
    if (folder.isEmpty()) {
        return std::nullopt;
    }
    return std::filesystem::path(folder.toStdString());
}

void QtTransferWindow::showProgress(const std::string& fileName, int chunkCount) {
    // The name is captured by value because the caller's string may be gone when the step runs.
    onWindowThread([this, name = QString::fromStdString(fileName), chunkCount] {
        // A window still open is started afresh for the next file instead of a second one being
        // made.
        if (progress_ == nullptr) {
            progress_ = new TransferProgressWindow(view_->window(), cancel_);
        }
        progress_->start(name, chunkCount);
        progress_->show();
        place();
        progress_->raise();
    });
}

void QtTransferWindow::advanceProgress() {
    onWindowThread([this] {
        // An advance that arrives when no window is open is ignored.
        if (progress_ != nullptr) {
            progress_->advance();
        }
    });
}

void QtTransferWindow::closeProgress() {
    onWindowThread([this] {
        if (progress_ != nullptr) {
            progress_->deleteLater();  // the transfer is over: no cancel
            progress_ = nullptr;
        }
    });
}

void QtTransferWindow::showFailure(const std::string& text) {
    // The box holds up the window thread, not the calling one.
    onWindowThread([this, text] { prompts_.warn(text); });
}

void QtTransferWindow::place() {
    // The view is held weakly, and the place falls back to the origin once it is gone.
    progress_->placeBy([view = QPointer<QWidget>(view_)](QSize frame) {
        if (view == nullptr) {
            return QPoint();
        }
        const QRect onScreen(view->mapToGlobal(QPoint(0, 0)), view->size());
        const QScreen* screen = view->screen();
        // Without a screen the view's own rectangle serves as the screen area.
        return transferProgressPlace(onScreen, view->window()->isMinimized(),
                                     screen != nullptr ? screen->geometry() : onScreen, frame);
    });
}

}  // namespace rurovaz::viewer
