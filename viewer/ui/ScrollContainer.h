#pragma once

#include <QFrame>
#include <QScrollBar>

#include "viewer/core/ViewGeometry.h"
#include "viewer/ui/FramebufferView.h"

namespace rurovaz::viewer {

// The scroll container ("ScrollClass"): fills the frame's client area, black
// with a thin border; owns the scroll bars and lays out the view in it. Holds
// how the picture is scaled and where it is scrolled to.
class ScrollContainer : public QFrame {
    Q_OBJECT
public:
    explicit ScrollContainer(QWidget* parent = nullptr);

    FramebufferView* view() const { return view_; }

    void setFramebufferSize(Size size);
    // Actual: 1 : 1; Fixed: `fixed`; Fit: computed from the room at each layout.
    void setScaleMode(ScaleMode mode, Scale fixed = scales::kActual);
    ScaleMode scaleMode() const { return mode_; }
    bool scaling() const { return mode_ != ScaleMode::Actual; }
    Scale scale() const { return scale_; }
    void setFullScreen(bool fullScreen);

    // The picture in view pixels, and how much of it is visible.
    Size viewSize() const { return viewSize(scale_); }
    Size visibleSize() const { return Size{view_->width(), view_->height()}; }
    bool wholeViewVisible() const;
    Point scrollPosition() const { return scroll_; }
    void scrollBy(Point delta);

    // Chooses the bars, the scale (fit), the view's place and the scroll position.
    void relayout();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    Size viewSize(Scale scale) const;
    void scrollTo(Point position);
    void showBars(const ScrollBars& bars);
    void pageBar(QScrollBar* bar, int action, int viewLength);

    FramebufferView* view_ = nullptr;
    QScrollBar* horizontal_ = nullptr;
    QScrollBar* vertical_ = nullptr;
    Size framebuffer_;
    ScaleMode mode_ = ScaleMode::Actual;
    Scale scale_ = scales::kActual;
    Point scroll_;
    bool fullScreen_ = false;
    bool syncingBars_ = false;
};

}  // namespace rurovaz::viewer
