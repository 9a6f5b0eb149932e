/*
 * Paints a part of the framebuffer and passes the view's mouse events to one handler. setPlacement
 * sets the scroll position and scale used for mapping both ways: invalidate turns a framebuffer
 * area into the view area to repaint, and paintPicture goes from a view area back to framebuffer
 * pixels. Mouse positions leave in view coordinates, with neither scroll nor scale applied.
 * Without a framebuffer the view paints black, and without a handler mouse messages are dropped.
 */
#include "viewer/ui/FramebufferView.h"

#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>

namespace rurovaz::viewer {
namespace {

const char* const kCaptureTargetMissingText =
    "원격지 컴퓨터에 캡쳐 하려는 프로그램 실행 중이 아니거나 최소화 되어 있습니다.";

// Other buttons set no bit, so a side button held alone gives 0.
uint8_t buttonMask(Qt::MouseButtons buttons) {
    uint8_t mask = 0;
    if (buttons & Qt::LeftButton) {
        mask |= button::kLeft;
    }
    if (buttons & Qt::MiddleButton) {
        mask |= button::kMiddle;
    }
    if (buttons & Qt::RightButton) {
        mask |= button::kRight;
    }
    return mask;
}

// Rounds to the nearest pixel: 10.6 becomes 11.
Point pointOf(const QPointF& position) {
    const QPoint p = position.toPoint();
    return Point{p.x(), p.y()};
}

QRect qRect(const Rect& r) { return QRect(r.x, r.y, r.width, r.height); }

}  // namespace

FramebufferView::FramebufferView(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    // Qt no longer clears the background before a paint, so paintEvent has to fill the area
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void FramebufferView::setPlacement(Point scroll, Scale scale) {
    // Old minus new, the way the pixels move: scrolling from x 100 to 130 gives -30, so the
    // contents shift left.
    const Point moved{scroll_.x - scroll.x, scroll_.y - scroll.y};
    const bool rescaled = scale != scale_;
    scroll_ = scroll;
    scale_ = scale;
    if (rescaled) {
        update();
    } else if (moved.x != 0 || moved.y != 0) {
        // Shifts the pixels already shown, and Qt asks for a paint of the uncovered strip only.
        // The qualified name is needed because the getter scroll() hides the base method.
        QWidget::scroll(moved.x, moved.y);
    }
}

void FramebufferView::setCaptureTargetMissing(bool missing) {
    captureTargetMissing_ = missing;
    update();
}

void FramebufferView::invalidate(const Rect& area) { update(qRect(toView(area, scroll_, scale_))); }

void FramebufferView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    if (captureTargetMissing_) {
        paintNotice(painter);
        return;
    }
    // Going rectangle by rectangle spares copying the whole bounding box when the region is, say,
    // two thin strips after a diagonal scroll.
    for (const QRect& area : event->region()) {
        paintPicture(painter, area);
    }
}

void FramebufferView::paintNotice(QPainter& painter) {
    painter.fillRect(rect(), QColor::fromRgb(kNoticeGrey));
    painter.setPen(Qt::black);
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, QString::fromUtf8(kCaptureTargetMissingText));
}

void FramebufferView::paintPicture(QPainter& painter, const QRect& area) {
    const Rect wanted = scale_.isOne()
                            ? Rect{area.x(), area.y(), area.width(), area.height()}
                            : widenToScaleSteps(Rect{area.x(), area.y(), area.width(), area.height()}, scroll_, scale_);
    // Only a copy of the area is made under the framebuffer lock, so the session thread waits for a memory copy at
    // most, never for the drawing itself.
    QImage source;
    Rect shown;
    if (framebuffer_ != nullptr) {
        const Rect needed = framebufferAreaOf(wanted, scroll_, scale_);
        AreaLock guard(*framebuffer_, needed);
        shown = framebuffer_->clip(needed);
        if (shown.width > 0 && shown.height > 0) {
            // This image only wraps the framebuffer's memory. The copy below owns its pixels and
            // must be made while the guard is held, which ends with this block.
            const QImage picture(framebuffer_->row(0), framebuffer_->width(), framebuffer_->height(),
                                 static_cast<qsizetype>(framebuffer_->stride()), QImage::Format_RGB32);
            source = picture.copy(qRect(shown));
        }
    }
    // Null when there is no framebuffer or nothing of the area lies inside it.
    if (source.isNull()) {
        painter.fillRect(area, Qt::black);
        return;
    }
    // Mapped from the clipped framebuffer area, not from the requested one, so the pixels land in
    // their place even if more was copied than asked for; the paint event's clip cuts off the
    // excess.
    const QRect target = qRect(toView(shown, scroll_, scale_));
    if (target.size() == source.size()) {
        painter.drawImage(target.topLeft(), source);
    } else {
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(target, source);
    }
}

// Qt's buttons() already reflects the change: releasing left while right is held gives a mask of
// right alone, with left as the changed button and down false.
void FramebufferView::buttonMessage(QMouseEvent* event, bool down) {
    if (pointerHandler_ != nullptr) {
        pointerHandler_->pointerMessage(
            PointerMessage{PointerKind::Button, pointOf(event->position()), buttonMask(event->buttons()), false},
            event->button(), down);
    }
}

void FramebufferView::mousePressEvent(QMouseEvent* event) { buttonMessage(event, true); }

// Qt sends the second press of a double click as this event, so it is passed on as a plain press
// that pairs with the release after it.
void FramebufferView::mouseDoubleClickEvent(QMouseEvent* event) { buttonMessage(event, true); }

void FramebufferView::mouseReleaseEvent(QMouseEvent* event) { buttonMessage(event, false); }

void FramebufferView::mouseMoveEvent(QMouseEvent* event) {
    if (pointerHandler_ != nullptr) {
        pointerHandler_->pointerMessage(
            PointerMessage{PointerKind::Move, pointOf(event->position()), buttonMask(event->buttons()), false},
            Qt::NoButton, false);
    }
}

void FramebufferView::wheelEvent(QWheelEvent* event) {
    const Point at = pointOf(event->position());
    const QSize frame = window()->size();
    // Only turns over the view itself count, inside the frame's size.
    const bool counts = at.x >= 0 && at.y >= 0 && at.x < frame.width() && at.y < frame.height() &&
                        rect().contains(QPoint(at.x, at.y)) && event->angleDelta().y() != 0;
    if (counts && pointerHandler_ != nullptr) {
        // One message per event whatever the angle: a delta of 240 and one of 120 both give a
        // single upward turn.
        pointerHandler_->pointerMessage(
            PointerMessage{PointerKind::Wheel, at, buttonMask(event->buttons()), event->angleDelta().y() > 0},
            Qt::NoButton, false);
    }
    // Accepted even when the turn does not count, so that Qt does not offer it to the parent
    // widget.
    event->accept();
}

}  // namespace rurovaz::viewer
