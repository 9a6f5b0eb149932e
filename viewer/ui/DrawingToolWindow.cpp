/*
 * Shows the drawing tool as a small picture with buttons and passes clicks to the tool. The dialog
 * changes nothing by itself: a press or a close request goes to the tool through the guard, and
 * the window class creates, updates and destroys the dialog when called.
 */
#include "viewer/ui/DrawingToolWindow.h"

#include <QCloseEvent>
#include <QMouseEvent>
#include <QPainter>

#include "common/core/Log.h"
#include "ui/PictureFile.h"
#include "viewer/ui/DrawingToolLayout.h"

namespace rurovaz::viewer {

namespace layout = drawing_layout;

DrawingToolDialog::Art DrawingToolDialog::Art::load(const std::filesystem::path& programFolder) {
    const std::filesystem::path folder = programFolder / "viewer";
    const QSize size(layout::kWidth, layout::kHeight);
    return Art{ui::loadPicture(folder / "drawing_tool.png", size),
               ui::loadPicture(folder / "drawing_tool_pressed.png", size)};
}

DrawingToolDialog::DrawingToolDialog(QWidget* owner, DrawingTool& tool, const Art& art, HandlerGuard& guard)
    : QDialog(owner, Qt::Tool), tool_(tool), art_(art), guard_(guard) {
    setWindowTitle("Tool");
    setFixedSize(layout::kWidth, layout::kHeight);
}

void DrawingToolDialog::showButtons(const DrawingToolDisplay::ButtonStates& down) {
    down_ = down;
    update();
}

void DrawingToolDialog::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawPixmap(0, 0, art_.normal);
    for (int index = 0; index < layout::kButtonCount; ++index) {
        if (down_[index]) {
            const layout::Place place = layout::button(index);
            const QRect area(place.x, place.y, place.width, place.height);
            // Source and target are the same rectangle, so the two pictures must match in layout;
            // button 5, for example, copies the 26 x 26 square at (40, 72).
            painter.drawPixmap(area, art_.pressed, area);
        }
    }
}

void DrawingToolDialog::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    const int index = layout::buttonAt(at.x(), at.y());
    if (index >= 0) {
        guard_.run("drawing tool button", [this, index] { tool_.press(index); });
    }
}

void DrawingToolDialog::closeEvent(QCloseEvent* event) {
    // Ignored so that Qt leaves the dialog open; the request takes the same path as Escape, which
    // QDialog turns into reject().
    event->ignore();
    reject();
}

void DrawingToolDialog::reject() {
    // The base reject() is not called, so the dialog stays visible until destroy().
    guard_.run("drawing tool close", [this] { tool_.close(); });
}

DrawingToolWindow::DrawingToolWindow(QWidget* view, const std::filesystem::path& programFolder,
                                     std::function<void()> endSession)
    : view_(view), art_(DrawingToolDialog::Art::load(programFolder)), guard_(std::move(endSession)) {}

void DrawingToolWindow::create() {
    if (tool_ == nullptr) {
        Log::write("drawing tool window asked for before it was connected");
        return;
    }
    dialog_ = new DrawingToolDialog(view_, *tool_, art_, guard_);
    const QPoint topRight = view_->mapToGlobal(QPoint(view_->width(), 0));
    dialog_->move(topRight.x() - kFromRight, topRight.y() + kFromTop);
    dialog_->show();
}

void DrawingToolWindow::destroy() {
    if (dialog_) {
        dialog_->hide();
        // Deferred because this may run inside one of the dialog's own event handlers, as when its
        // close request reaches the tool. Clearing the pointer makes later showButtons() calls do
        // nothing.
        dialog_->deleteLater();
        dialog_.clear();
    }
}

void DrawingToolWindow::showButtons(const ButtonStates& down) {
    if (dialog_) {
        dialog_->showButtons(down);
    }
}

}  // namespace rurovaz::viewer
