/*
 * Turns left-button presses on a widget into moving or resizing its top-level window. The event
 * filter offers each press to the window system first; when that is refused, it records the
 * pointer and the window's geometry, and later mouse moves place the window from them until the
 * button is released.
 */
#include "filetransfer/ui/WindowDragHandle.h"

#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

namespace rurovaz::tobrel {

// Deletes a handle installed earlier on the same widget first, so two filters never act on one
// press. On a first install the search yields null, which delete accepts.
WindowDragHandle* WindowDragHandle::install(QWidget* handle, Qt::Edges edges) {
    delete handle->findChild<WindowDragHandle*>(QString(), Qt::FindDirectChildrenOnly);
    return new WindowDragHandle(handle, edges);
}

WindowDragHandle::WindowDragHandle(QWidget* handle, Qt::Edges edges) : QObject(handle), handle_(handle), edges_(edges) {
    handle->setCursor(cursorFor(edges));
    handle->installEventFilter(this);
}

Qt::CursorShape WindowDragHandle::cursorFor(Qt::Edges edges) {
    if (edges == Qt::Edges()) return Qt::SizeAllCursor;
    if (edges == (Qt::TopEdge | Qt::LeftEdge) || edges == (Qt::BottomEdge | Qt::RightEdge)) return Qt::SizeFDiagCursor;
    if (edges == (Qt::TopEdge | Qt::RightEdge) || edges == (Qt::BottomEdge | Qt::LeftEdge)) return Qt::SizeBDiagCursor;
    if (edges == Qt::TopEdge || edges == Qt::BottomEdge) return Qt::SizeVerCursor;
    return Qt::SizeHorCursor;
}

bool WindowDragHandle::eventFilter(QObject*, QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::LeftButton) return false;
            // Once the window system has taken the drag, dragging_ is not set here, so later moves
            // and releases pass through to the widget.
            if (startWithWindowSystem()) return true;
            dragging_ = true;
            // Moves are measured from these press-time values, not from the previous event, so
            // rounding and size limits cannot build up an offset.
            pressedAt_ = mouse->globalPosition();
            startGeometry_ = handle_->window()->geometry();
            return true;
        }
        case QEvent::MouseMove:
            if (!dragging_) return false;
            dragTo(static_cast<QMouseEvent*>(event)->globalPosition());
            return true;
        case QEvent::MouseButtonRelease:
            if (!dragging_ || static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) return false;
            dragging_ = false;
            return true;
        default:
            return false;
    }
}

bool WindowDragHandle::startWithWindowSystem() {
    QWindow* window = handle_->window()->windowHandle();
    if (window == nullptr) return false;
    return edges_ == Qt::Edges() ? window->startSystemMove() : window->startSystemResize(edges_);
}

void WindowDragHandle::dragTo(const QPointF& globalPosition) {
    QWidget* window = handle_->window();
    const QPoint moved = (globalPosition - pressedAt_).toPoint();
    if (edges_ == Qt::Edges()) {
        window->move(startGeometry_.topLeft() + moved);
        return;
    }
    const QSize smallest = window->minimumSize();
    const QSize largest = window->maximumSize();
    QRect target = startGeometry_;
    // std::clamp needs low not above high, hence the max.
    const auto bounded = [](int value, int low, int high) { return std::clamp(value, low, std::max(low, high)); };
    // The width is bounded first and the left edge derived from it, so the right edge stays put.
    // QRect's right() is left + width - 1: from left 100 and width 400, moving by 50 gives width
    // 350 and left 499 + 1 - 350 = 150.
    if (edges_ & Qt::LeftEdge)
        target.setLeft(target.right() + 1 -
                       bounded(startGeometry_.width() - moved.x(), smallest.width(), largest.width()));
    if (edges_ & Qt::RightEdge)
        target.setWidth(bounded(startGeometry_.width() + moved.x(), smallest.width(), largest.width()));
    if (edges_ & Qt::TopEdge)
        target.setTop(target.bottom() + 1 -
                      bounded(startGeometry_.height() - moved.y(), smallest.height(), largest.height()));
    if (edges_ & Qt::BottomEdge)
        target.setHeight(bounded(startGeometry_.height() + moved.y(), smallest.height(), largest.height()));
    window->setGeometry(target);
}

}  // namespace rurovaz::tobrel
