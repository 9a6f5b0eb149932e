#pragma once

#include <QDialog>
#include <QPixmap>
#include <QPointer>
#include <filesystem>
#include <functional>

#include "common/core/HandlerGuard.h"
#include "viewer/features/DrawingTool.h"

namespace rurovaz::viewer {

// Dialog 176, "Tool": the drawing tool's picture (bitmap 160) with its nine buttons; a pressed button is shown
// from the pressed picture. A tool window owned by the view window.
class DrawingToolDialog : public QDialog {
    Q_OBJECT
public:
    struct Art {
        QPixmap normal, pressed;
        static Art load(const std::filesystem::path& programFolder);
    };

    // `guard`: a failure of a call into the session is logged and ends the session.
    DrawingToolDialog(QWidget* owner, DrawingTool& tool, const Art& art, HandlerGuard& guard);

    void showButtons(const DrawingToolDisplay::ButtonStates& down);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    DrawingTool& tool_;
    const Art& art_;
    HandlerGuard& guard_;
    DrawingToolDisplay::ButtonStates down_{};
};

// The window side of the drawing tool: makes the dialog at its place beside the view's right edge and destroys it.
class DrawingToolWindow final : public DrawingToolDisplay {
public:
    // The tool sits 104 pixels left of the view's right edge and 30 pixels below its top.
    static constexpr int kFromRight = 104;
    static constexpr int kFromTop = 30;

    // `endSession`: what ends the session when a call into it from the tool fails.
    DrawingToolWindow(QWidget* view, const std::filesystem::path& programFolder, std::function<void()> endSession);
    // Before the tool is first opened.
    void connect(DrawingTool& tool) { tool_ = &tool; }

    void create() override;
    void destroy() override;
    void showButtons(const ButtonStates& down) override;

    DrawingToolDialog* dialog() const { return dialog_; }

private:
    QWidget* view_;
    DrawingToolDialog::Art art_;
    DrawingTool* tool_ = nullptr;
    HandlerGuard guard_;
    QPointer<DrawingToolDialog> dialog_;
};

}  // namespace rurovaz::viewer
