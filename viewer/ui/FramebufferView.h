#pragma once

#include <QWidget>

#include "viewer/core/Framebuffer.h"
#include "viewer/core/PointerInput.h"
#include "viewer/core/ViewGeometry.h"

namespace rurovaz::viewer {

// Who hears the view's mouse: every message with the buttons held after it;
// `changed` is the button that went down or up (Qt::NoButton for moves and wheel turns).
class ViewPointerHandler {
public:
    virtual ~ViewPointerHandler() = default;
    virtual void pointerMessage(const PointerMessage& message, Qt::MouseButton changed, bool down) = 0;
};

// The view ("ChildClass"): shows the framebuffer from the scroll position,
// unscaled or scaled with fast interpolation, or the grey notice page while
// the agent's capture target is missing. Paints under the framebuffer lock,
// which it holds only to copy the area it paints.
class FramebufferView : public QWidget {
    Q_OBJECT
public:
    static constexpr QRgb kNoticeGrey = 0xCCCCCC;

    explicit FramebufferView(QWidget* parent = nullptr);

    void setFramebuffer(Framebuffer* framebuffer) { framebuffer_ = framebuffer; }
    void setPointerHandler(ViewPointerHandler* handler) { pointerHandler_ = handler; }
    // Which part of the picture the view shows: the scroll position moves the
    // contents already on screen; a new scale repaints everything.
    void setPlacement(Point scroll, Scale scale);
    Point scroll() const { return scroll_; }
    Scale scale() const { return scale_; }
    void setCaptureTargetMissing(bool missing);
    // Repaint the view area that shows this framebuffer area.
    void invalidate(const Rect& framebufferArea);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void paintNotice(QPainter& painter);
    void paintPicture(QPainter& painter, const QRect& area);
    void buttonMessage(QMouseEvent* event, bool down);

    Framebuffer* framebuffer_ = nullptr;
    ViewPointerHandler* pointerHandler_ = nullptr;
    Point scroll_;
    Scale scale_ = scales::kActual;
    bool captureTargetMissing_ = false;
};

}  // namespace rurovaz::viewer
