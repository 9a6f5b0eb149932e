/*
 * Draws a hatched ring around another window and keeps it there. An event filter on that window
 * moves the ring along with it, each resize of the ring cuts its mask anew, and painting fills the
 * whole rectangle and leaves it to the mask to hide the middle.
 */
#include "viewer/ui/RecordingFrame.h"

#include <QEvent>
#include <QPainter>
#include <QRegion>

namespace rurovaz::viewer {

namespace {
const QColor kHatch(0xd8, 0x10, 0x10);
const QColor kGround(0xff, 0xe4, 0xe4);
const QColor kEdge(0x90, 0x08, 0x08);
}  // namespace

// Bypassing the window manager on X11 keeps it from moving or decorating the ring, so the geometry
// set in followFrame holds.
RecordingFrame::RecordingFrame(QWidget* viewerFrame)
    : QWidget(viewerFrame, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                               Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus |
                               Qt::X11BypassWindowManagerHint),
      viewerFrame_(viewerFrame) {
    setWindowTitle(QStringLiteral("RecordingWindow"));
    setObjectName(QStringLiteral("RecordingWndClass"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    viewerFrame_->installEventFilter(this);
}

void RecordingFrame::showRing() {
    // The frame's moves are ignored while the ring is hidden, so its place has to be brought up to
    // date before it shows.
    followFrame();
    show();
}

void RecordingFrame::hideRing() { hide(); }

bool RecordingFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched == viewerFrame_ && isVisible() && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        followFrame();
    }
    return QWidget::eventFilter(watched, event);
}

void RecordingFrame::followFrame() {
    // Taken from the outer frame, title bar included: a frame of 800 x 600 at (100, 100) gives a
    // ring of 812 x 612 at (94, 94).
    setGeometry(viewerFrame_->frameGeometry().adjusted(-kRingWidth, -kRingWidth, kRingWidth, kRingWidth));
}

void RecordingFrame::shapeRing() {
    const QRegion outline(rect());
    // Cuts the inner 800 x 600 out of a 812 x 612 ring, leaving 6 pixels on each side.
    setMask(outline.subtracted(QRegion(rect().adjusted(kRingWidth, kRingWidth, -kRingWidth, -kRingWidth))));
}

void RecordingFrame::resizeEvent(QResizeEvent* event) {
    shapeRing();
    QWidget::resizeEvent(event);
}

void RecordingFrame::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), kGround);
    // The pattern paints only its lines, so the ground colour filled before shows between them.
    painter.fillRect(rect(), QBrush(kHatch, Qt::FDiagPattern));
    // A dark line along both outlines keeps the ring apart from whatever lies under it.
    painter.setPen(kEdge);
    // A one-pixel pen draws one pixel past the rectangle's width and height, hence the -1.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    // Lies on the ring's innermost pixels: at a width of 812 the lines fall at x 5 and 806, just
    // outside the hole from 6 to 805.
    painter.drawRect(rect().adjusted(kRingWidth - 1, kRingWidth - 1, -kRingWidth, -kRingWidth));
}

}  // namespace rurovaz::viewer
