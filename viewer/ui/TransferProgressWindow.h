#pragma once

#include <QDialog>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace rurovaz::viewer {

// Where the progress window goes: 5 pixels in from the bottom-right corner of the view (in screen coordinates);
// flush with the screen's bottom-right corner while the view is minimised.
QPoint transferProgressPlace(const QRect& viewOnScreen, bool viewMinimised, const QRect& screen, QSize window);

// The file transfer's progress window: a tool window of the viewer's frame with the file's name, a bar over its
// chunks and the cancel button. The button and closing the window both cancel the transfer; closing also
// destroys the window.
class TransferProgressWindow final : public QDialog {
    Q_OBJECT
public:
    TransferProgressWindow(QWidget* frame, std::function<void()> cancel);

    // A transfer of this file over this many chunks, the bar at 0.
    void start(const QString& fileName, int chunkCount);
    // Where the window goes for its frame's size; applied now, and again whenever the frame's size changes (the
    // window manager tells it only after the window is shown). A move of the operator's own is left alone.
    void placeBy(std::function<QPoint(QSize frame)> place);
    void advance();

    QLabel* label() const { return label_; }
    QProgressBar* bar() const { return bar_; }
    QPushButton* cancelButton() const { return cancelButton_; }

    // Escape closes the window like its close box.
    void reject() override { close(); }

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void keepPlace();

    std::function<void()> cancel_;
    std::function<QPoint(QSize)> place_;
    QSize placedFor_;  // the frame's size the window was last placed for
    QLabel* label_;
    QProgressBar* bar_;
    QPushButton* cancelButton_;
};

}  // namespace rurovaz::viewer
