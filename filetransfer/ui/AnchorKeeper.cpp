/*
 * Recomputes a control's rectangle from a remembered placement each time its parent gets a resize
 * event. The keeper is a child object of the control and an event filter on the parent. The new
 * place is worked out from the designed rectangle and the parent size that belongs to it, not from
 * the previous result, so rounding does not build up over many resizes. The last applied rectangle
 * is kept only to notice that something else has moved the control.
 */
#include "filetransfer/ui/AnchorKeeper.h"

#include <QEvent>
#include <QResizeEvent>
#include <QWidget>

#include "filetransfer/ui/SkinTypes.h"

namespace rurovaz::tobrel {

namespace {

// One axis: the start and length of the control for a new parent length.
std::pair<int, int> place(bool nearSide, bool farSide, int start, int length, int parentBefore, int parentNow) {
    const int growth = parentNow - parentBefore;
    if (nearSide && farSide) return {start, std::max(0, length + growth)};
    if (farSide) return {start + growth, length};
    if (nearSide || parentBefore <= 0) return {start, length};
    // Example: when the parent grows from 200 to 300, a control at 50 with length 20 has its
    // centre move from 60 to 90, so it starts at 80.
    const double centre = (start + length / 2.0) * parentNow / parentBefore;
    return {static_cast<int>(centre - length / 2.0), length};
}

}  // namespace

void AnchorKeeper::attach(QWidget* control, int anchors) {
    delete control->findChild<AnchorKeeper*>(QString(), Qt::FindDirectChildrenOnly);
    if (control->parentWidget() == nullptr) return;
    new AnchorKeeper(control, anchors, control->parentWidget()->size());
}

void AnchorKeeper::attachLike(QWidget* control, const QWidget* model) {
    const auto* keeper = model->findChild<AnchorKeeper*>(QString(), Qt::FindDirectChildrenOnly);
    QRect place = model->geometry();
    if (control->parentWidget() != model->parentWidget() && control->parentWidget() != nullptr)
        place.moveTopLeft(control->parentWidget()->mapFrom(model->parentWidget(), place.topLeft()));
    control->setGeometry(place);
    delete control->findChild<AnchorKeeper*>(QString(), Qt::FindDirectChildrenOnly);
    if (control->parentWidget() == nullptr) return;
    // The new keeper takes over the parent size the model last followed; a hidden parent's pending
    // resize then moves both by the same amount.
    const bool sameParent = keeper != nullptr && control->parentWidget() == model->parentWidget();
    new AnchorKeeper(control, anchorsOf(model), sameParent ? keeper->lastParent_ : control->parentWidget()->size());
}

int AnchorKeeper::anchorsOf(const QWidget* control) {
    const auto* keeper = control->findChild<AnchorKeeper*>(QString(), Qt::FindDirectChildrenOnly);
    return keeper != nullptr ? keeper->anchors_ : kDefaultAnchors;
}

AnchorKeeper::AnchorKeeper(QWidget* control, int anchors, QSize parentSize)
    : QObject(control),
      control_(control),
      anchors_(anchors),
      designed_(control->geometry()),
      designedParent_(parentSize),
      applied_(designed_),
      lastParent_(designedParent_) {
    control->parentWidget()->installEventFilter(this);
}

bool AnchorKeeper::eventFilter(QObject* watched, QEvent* event) {
    if (watched == control_->parentWidget() && event->type() == QEvent::Resize)
        follow(static_cast<QResizeEvent*>(event)->size());
    return false;
}

void AnchorKeeper::follow(const QSize& parentSize) {
    if (control_->geometry() != applied_) {
        // Placed by hand since the last resize: that place counts from now on.
        designed_ = control_->geometry();
        // lastParent_ still holds the size before this resize, so it must be read before the
        // assignment below overwrites it.
        designedParent_ = lastParent_;
    }
    lastParent_ = parentSize;
    const auto [left, width] = place(anchors_ & akLeft, anchors_ & akRight, designed_.x(), designed_.width(),
                                     designedParent_.width(), parentSize.width());
    const auto [top, height] = place(anchors_ & akTop, anchors_ & akBottom, designed_.y(), designed_.height(),
                                     designedParent_.height(), parentSize.height());
    applied_ = QRect(left, top, width, height);
    control_->setGeometry(applied_);
}

}  // namespace rurovaz::tobrel
