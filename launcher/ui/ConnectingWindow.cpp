/*
 * Shows a small window on top of the others, animated by a timer, and handles the two ways it can
 * end. The program's close hides it at once, while the operator's close only starts a delayed
 * callback and leaves it visible. Both go through closing_, so the first one counts and later ones
 * are ignored.
 */
#include "launcher/ui/ConnectingWindow.h"

#include <QCloseEvent>
#include <QPainter>

#include "launcher/ui/LauncherTexts.h"
#include "launcher/ui/WindowPlacement.h"

namespace rurovaz::launcher {
namespace {

constexpr int kAnimationMs = 200;  // timer 105
const QColor kTextColour(0x1d, 0x3a, 0x5c);

}  // namespace

ConnectingWindow::ConnectingWindow(const LauncherArt& art, Clock& clock, std::function<void()> operatorClosed)
    : QWidget(nullptr, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowCloseButtonHint),
      art_(art),
      clock_(clock),
      operatorClosed_(std::move(operatorClosed)) {
    setWindowTitle(text::k400Connecting);
    setWindowIcon(QIcon(art.launcherIcon));
    // Twice the picture's size; paintEvent() stretches the background to fill it.
    setFixedSize(art.connectingBackground.size() * 2);
    animationTimer_.setInterval(kAnimationMs);
    connect(&animationTimer_, &QTimer::timeout, this, &ConnectingWindow::advanceAnimation);
    animationTimer_.start();
}

// The two counters wrap separately, so the sweep and the dots each keep their own cycle.
void ConnectingWindow::advanceAnimation() {
    sweepStep_ = (sweepStep_ + 1) % kSweepSteps;
    dotStep_ = (dotStep_ + 1) % kDotSteps;
    update();
}

// Steps past the last frame hold that frame: with 5 frames, steps 4, 5 and 6 would all give index
// 4.
int ConnectingWindow::frameIndex() const { return std::min(sweepStep_, LauncherArt::kConnectingFrames - 1); }

// True only for the call that really closes the window; false once the operator or an earlier call
// has begun closing.
bool ConnectingWindow::closeByProgram() {
    if (closing_) {
        return false;
    }
    closing_ = true;
    closedByProgram_ = true;
    animationTimer_.stop();
    hide();
    return true;
}

void ConnectingWindow::showCentred() {
    moveToCentre(*this, ScreenArea::Whole);
    show();
    raise();
}

void ConnectingWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(rect(), art_.connectingBackground);
    const QPixmap& frame = art_.connectingFrames[static_cast<size_t>(frameIndex())];
    // Centred across, with its lower edge 4 pixels below the middle: in a height of 200, a
    // 40-pixel frame runs from 64 to 104, clear of the text that starts at 110.
    const QPoint frameAt((width() - frame.width()) / 2, height() / 2 - frame.height() + 4);
    painter.drawPixmap(frameAt, frame);

    QFont textFont = font();
    textFont.setPixelSize(14);
    textFont.setBold(true);
    painter.setFont(textFont);
    painter.setPen(kTextColour);
    const QString dots(dotStep_, QChar('.'));
    const QRect textArea(0, height() / 2 + 10, width(), 24);
    // The text stays put while the dots grow: they are drawn after its right end.
    const QString base = QString::fromUtf8(text::k400Connecting);
    const int baseWidth = painter.fontMetrics().horizontalAdvance(base);
    // Only the text without dots is centred: at width 300 and text width 120 it starts at 90, and
    // the dots have the rest up to the right edge.
    const int left = (width() - baseWidth) / 2;
    painter.drawText(QRect(left, textArea.top(), width() - left, textArea.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     base + dots);
}

void ConnectingWindow::closeEvent(QCloseEvent* event) {
    // An accepted close event would hide the window at once; ignoring it keeps the window up
    // during the delay.
    event->ignore();
    if (closing_) {
        return;
    }
    // Set before the delayed call is made, so a second click cannot start another one.
    closing_ = true;
    // The wait runs on the clock, away from this thread: the window keeps painting.
    operatorCloseCall_ = std::make_unique<DelayedCall>(clock_, kOperatorCloseDelay, operatorClosed_);
}

}  // namespace rurovaz::launcher
