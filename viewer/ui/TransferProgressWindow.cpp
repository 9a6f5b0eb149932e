/*
 * Shows a file transfer's progress and keeps its window at a place worked out by a callback. start
 * sets the bar's range and advance moves it one chunk at a time. The show, move and resize events
 * all lead to keepPlace, which moves the window only when its frame size differs from the one last
 * placed for.
 */
#include "viewer/ui/TransferProgressWindow.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "viewer/features/ViewerTexts.h"

namespace rurovaz::viewer {
namespace {

constexpr int kInset = 5;

}  // namespace

// QRect::right() and bottom() name the last pixel inside, hence the + 1. For an 800 x 600 view at
// (0, 0) and a 300 x 110 window, x is 799 + 1 - 5 - 300 = 495 and y is 599 + 1 - 5 - 110 = 485.
QPoint transferProgressPlace(const QRect& viewOnScreen, bool viewMinimised, const QRect& screen, QSize window) {
    if (viewMinimised) {
        return {screen.right() + 1 - window.width(), screen.bottom() + 1 - window.height()};
    }
    return {viewOnScreen.right() + 1 - kInset - window.width(), viewOnScreen.bottom() + 1 - kInset - window.height()};
}

TransferProgressWindow::TransferProgressWindow(QWidget* frame, std::function<void()> cancel)
    : QDialog(frame, Qt::Tool), cancel_(std::move(cancel)) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QString::fromUtf8(text::k270FileTransfer));
    label_ = new QLabel(this);
    bar_ = new QProgressBar(this);
    bar_->setTextVisible(false);
    cancelButton_ = new QPushButton(QString::fromUtf8(text::k275Cancel) + QStringLiteral("(&C)"), this);
    // The button only calls cancel_ and leaves the window open. If the callback then closes the
    // window, closeEvent calls it a second time.
    connect(cancelButton_, &QPushButton::clicked, this, [this] { cancel_(); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancelButton_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label_);
    layout->addWidget(bar_);
    layout->addLayout(buttons);
    setFixedSize(300, 110);
}

void TransferProgressWindow::start(const QString& fileName, int chunkCount) {
    label_->setText(QString::fromUtf8(text::k270FileTransfer) + QStringLiteral(" : ") + fileName);
    // A count of 0 gives the range 0 to 0, which Qt shows as a busy bar.
    bar_->setRange(0, chunkCount);
    bar_->setValue(0);
}

void TransferProgressWindow::placeBy(std::function<QPoint(QSize frame)> place) {
    place_ = std::move(place);
    // An invalid size equals no real frame size, so the new callback is applied even when the
    // frame has not changed.
    placedFor_ = QSize();
    keepPlace();
}

void TransferProgressWindow::keepPlace() {
    const QRect frame = frameGeometry();
    if (!place_ || frame.size() == placedFor_) {
        return;  // a move of the operator's own is left alone
    }
    // Noted before move(), whose move event comes back into keepPlace and must find the size
    // already handled.
    placedFor_ = frame.size();
    const QPoint target = place_(frame.size());
    if (frame.topLeft() != target) {
        move(target);
    }
}

void TransferProgressWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    keepPlace();
}

void TransferProgressWindow::moveEvent(QMoveEvent* event) {
    QDialog::moveEvent(event);
    keepPlace();
}

void TransferProgressWindow::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    keepPlace();
}

void TransferProgressWindow::advance() { bar_->setValue(std::min(bar_->value() + 1, bar_->maximum())); }

void TransferProgressWindow::closeEvent(QCloseEvent* event) {
    // Not the dialog's own handling: that would reject, which closes again.
    cancel_();
    event->accept();
}

}  // namespace rurovaz::viewer
