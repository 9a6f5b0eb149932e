/*
 * Shows the picture that belongs to the current state and turns mouse events into state changes. A
 * move over a Normal button makes it Hover and starts hoverTimer_, which polls the cursor through
 * checkHover(); a left press takes over from the timer, and the release decides whether it was a
 * click. After construction state_ changes only in setState(), which keeps visibility, timer and
 * repaint in step with it.
 */
#include "launcher/ui/ImageButton.h"

#include <QCursor>
#include <QMouseEvent>
#include <QPainter>

namespace rurovaz::launcher {
namespace {

constexpr int kHoverWatchMs = 50;

}  // namespace

ImageButton::ImageButton(int command, QRect place, Pictures pictures, QWidget* parent)
    : QWidget(parent), command_(command), pictures_(std::move(pictures)) {
    setGeometry(place);
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    hoverTimer_.setInterval(kHoverWatchMs);
    connect(&hoverTimer_, &QTimer::timeout, this, [this] { checkHover(mapFromGlobal(QCursor::pos())); });
}

void ImageButton::setState(State state) {
    state_ = state;
    if (!clickable()) {
        hoverTimer_.stop();
    }
    setVisible(state != State::Hidden);
    update();
}

void ImageButton::checkHover(QPoint cursor) {
    if (rect().contains(cursor)) {
        return;
    }
    hoverTimer_.stop();
    if (state_ == State::Hover) {
        setState(State::Normal);
    }
}

void ImageButton::paintEvent(QPaintEvent*) {
    const QPixmap* picture = &pictures_.normal;
    switch (state_) {
        case State::Hover:
            picture = &pictures_.hover;
            break;
        case State::Pressed:
            picture = &pictures_.pressed;
            break;
        case State::Disabled:
            picture = &pictures_.disabled;
            break;
        case State::Normal:
        case State::Hidden:
            break;
    }
    QPainter painter(this);
    painter.drawPixmap(rect(), *picture);
}

void ImageButton::mouseMoveEvent(QMouseEvent* event) {
    if (state_ == State::Normal && rect().contains(event->position().toPoint())) {
        setState(State::Hover);
        hoverTimer_.start();
    }
}

void ImageButton::mousePressEvent(QMouseEvent* event) {
    if (!clickable() || event->button() != Qt::LeftButton) {
        return;
    }
    hoverTimer_.stop();
    setState(State::Pressed);
    // The grab brings the release here even after the cursor has left the button, so Pressed still
    // ends.
    grabMouse();
}

void ImageButton::mouseReleaseEvent(QMouseEvent* event) {
    if (state_ != State::Pressed || event->button() != Qt::LeftButton) {
        return;
    }
    releaseMouse();
    const bool inside = rect().contains(event->position().toPoint());
    setState(inside ? State::Hover : State::Normal);
    if (inside) {
        hoverTimer_.start();
        // Emitted last because the receiver may change this button: a click on Connect leads to
        // setConnecting(true), which hides it, and a later setState(Hover) would show it again.
        emit clicked(command_);
    }
}

}  // namespace rurovaz::launcher
