/*
 * Places the framebuffer view and two scroll bars inside a black frame and keeps them in step. A
 * change of picture size, scale mode, full screen or widget size goes through relayout, which
 * works out scale, view place, bars and scroll position anew. Scrolling by bar or by call goes
 * through scrollTo. Both write scroll_ first and then bring view and bars in line with it, while
 * holding off the bars' valueChanged handlers so that they don't call back into scrollTo.
 */
#include "viewer/ui/ScrollContainer.h"

#include <QResizeEvent>
#include <QSignalBlocker>

#include "viewer/core/ScrollSteps.h"

namespace rurovaz::viewer {

ScrollContainer::ScrollContainer(QWidget* parent) : QFrame(parent) {
    setObjectName("ScrollClass");
    setFrameShape(QFrame::Box);
    setLineWidth(1);
    setAutoFillBackground(true);
    QPalette black = palette();
    // Window fills the space the view leaves free; WindowText is the colour of the plain box line.
    black.setColor(QPalette::Window, Qt::black);
    black.setColor(QPalette::WindowText, QColor(64, 64, 64));
    setPalette(black);
    view_ = new FramebufferView(this);
    view_->setObjectName("ChildClass");
    horizontal_ = new QScrollBar(Qt::Horizontal, this);
    vertical_ = new QScrollBar(Qt::Vertical, this);
    for (QScrollBar* bar : {horizontal_, vertical_}) {
        bar->setSingleStep(kScrollLine);
        bar->setTracking(true);
        bar->hide();
    }
    // Qt emits actionTriggered after moving the slider position but before taking it over as the
    // value, which lets pageBar replace the step.
    connect(horizontal_, &QScrollBar::actionTriggered, this,
            [this](int action) { pageBar(horizontal_, action, viewSize().width); });
    connect(vertical_, &QScrollBar::actionTriggered, this,
            [this](int action) { pageBar(vertical_, action, viewSize().height); });
    // Each bar changes its own axis and keeps the other from scroll_.
    connect(horizontal_, &QScrollBar::valueChanged, this, [this](int x) {
        if (!syncingBars_) {
            scrollTo(Point{x, scroll_.y});
        }
    });
    connect(vertical_, &QScrollBar::valueChanged, this, [this](int y) {
        if (!syncingBars_) {
            scrollTo(Point{scroll_.x, y});
        }
    });
}

// A page is a quarter of the view, not the visible length that Qt would take.
void ScrollContainer::pageBar(QScrollBar* bar, int action, int viewLength) {
    if (action == QAbstractSlider::SliderPageStepAdd) {
        // value() is still the position before the action: with a page of 200, a bar at 100 goes
        // to 300, whatever step Qt had chosen. setSliderPosition keeps the result within the bar's
        // range.
        bar->setSliderPosition(bar->value() + scrollPage(viewLength));
    } else if (action == QAbstractSlider::SliderPageStepSub) {
        bar->setSliderPosition(bar->value() - scrollPage(viewLength));
    }
}

void ScrollContainer::setFramebufferSize(Size size) {
    framebuffer_ = size;
    relayout();
}

// `fixed` counts only in Fixed mode. In Fit mode the old scale stays until relayout computes one
// from the room there is.
void ScrollContainer::setScaleMode(ScaleMode mode, Scale fixed) {
    mode_ = mode;
    if (mode == ScaleMode::Actual) {
        scale_ = scales::kActual;
    } else if (mode == ScaleMode::Fixed) {
        scale_ = fixed;
    }
    relayout();
}

void ScrollContainer::setFullScreen(bool fullScreen) {
    fullScreen_ = fullScreen;
    relayout();
}

Size ScrollContainer::viewSize(Scale scale) const {
    return scaling() ? viewer::viewSize(framebuffer_, scale) : framebuffer_;
}

// An exact fit counts as wholly visible.
bool ScrollContainer::wholeViewVisible() const {
    const Size view = viewSize();
    const Size visible = visibleSize();
    return view.width <= visible.width && view.height <= visible.height;
}

void ScrollContainer::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    relayout();
}

// The order matters: the fitted scale changes what viewSize() returns, so it must be set before
// the view is placed, and the scroll position must be settled before view and bars receive it.
void ScrollContainer::relayout() {
    const QRect room = contentsRect();
    const Size container{room.width(), room.height()};
    const int barHeight = horizontal_->sizeHint().height();
    const int barWidth = vertical_->sizeHint().width();
    const ScrollBars bars = chooseScrollBars(viewSize(), container, barHeight, barWidth, !scaling() && !fullScreen_);
    // While minimized or without room there is nothing sensible to fit to, so the last scale is
    // kept.
    if (mode_ == ScaleMode::Fit && !window()->isMinimized() && bars.available.width > 0 && bars.available.height > 0) {
        scale_ = fitScale(framebuffer_, bars.available);
    }
    const Rect placed = placeView(viewSize(), bars.available);
    // The place is relative to the contents area, so the frame line's offset is added.
    view_->setGeometry(room.x() + placed.x, room.y() + placed.y, placed.width, placed.height);
    showBars(bars);
    // A scaled picture is shown from its origin. Otherwise the old position is limited again,
    // since a smaller picture or a larger window can leave it out of range.
    scroll_ = scaling() ? Point{} : clampScroll(scroll_, viewSize(), visibleSize());
    view_->setPlacement(scroll_, scale_);
    // setRange and setValue can emit valueChanged, which would start a scrollTo in the middle of
    // the layout. The blockers last until the method returns.
    const QSignalBlocker blockHorizontal(horizontal_);
    const QSignalBlocker blockVertical(vertical_);
    // A view 1920 wide with 800 visible gives the range 0 to 1120; if all of it is visible, the
    // range is 0 to 0.
    horizontal_->setRange(0, std::max(viewSize().width - visibleSize().width, 0));
    horizontal_->setPageStep(visibleSize().width);
    horizontal_->setValue(scroll_.x);
    vertical_->setRange(0, std::max(viewSize().height - visibleSize().height, 0));
    vertical_->setPageStep(visibleSize().height);
    vertical_->setValue(scroll_.y);
}

void ScrollContainer::showBars(const ScrollBars& bars) {
    const QRect room = contentsRect();
    horizontal_->setVisible(bars.horizontal);
    vertical_->setVisible(bars.vertical);
    if (bars.horizontal) {
        // The bar takes the strip below the available area: 600 pixels of room with 585 available
        // leave it 15 high. Each bar ends where the available area ends, so the two don't overlap
        // in the corner.
        horizontal_->setGeometry(room.x(), room.y() + bars.available.height, bars.available.width,
                                 room.height() - bars.available.height);
    }
    if (bars.vertical) {
        vertical_->setGeometry(room.x() + bars.available.width, room.y(), room.width() - bars.available.width,
                               bars.available.height);
    }
}

void ScrollContainer::scrollBy(Point delta) { scrollTo(Point{scroll_.x + delta.x, scroll_.y + delta.y}); }

void ScrollContainer::scrollTo(Point position) {
    // Starting from the origin turns the absolute position into a delta, so the free scrollBy can
    // serve here; the qualifier is needed because the member of that name hides it.
    const Point moved = viewer::scrollBy(Point{}, position, viewSize(), visibleSize(), scaling());
    // Nothing to do when the position stays the same, for instance when scrolling on at the edge.
    if (moved == scroll_) {
        return;
    }
    scroll_ = moved;
    view_->setPlacement(scroll_, scale_);
    // Setting a bar emits valueChanged at once, and the flag makes the handlers skip it.
    syncingBars_ = true;
    horizontal_->setValue(scroll_.x);
    vertical_->setValue(scroll_.y);
    syncingBars_ = false;
}

}  // namespace rurovaz::viewer
