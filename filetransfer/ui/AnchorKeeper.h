#pragma once

#include <QObject>
#include <QRect>
#include <QSize>

class QWidget;

namespace rurovaz::tobrel {

// Keeps a control's distances to the sides of its parent named by its anchors (TAnchorSide)
// when the parent is resized: anchored to both sides it stretches, to one side it keeps that
// distance, to neither it keeps its centre at the same fraction of the parent.
// Moving or resizing the control by hand makes its new place the one that is kept.
class AnchorKeeper : public QObject {
    Q_OBJECT
public:
    // Replaces any keeper the control already has; the keeper lives as long as the control.
    static void attach(QWidget* control, int anchors);
    // Gives the control the model's place and anchors; with the same parent it then follows the
    // parent exactly as the model does (also when the parent was resized while hidden).
    static void attachLike(QWidget* control, const QWidget* model);
    // The anchors a control was given; the default (left and top) when it has none.
    static int anchorsOf(const QWidget* control);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    AnchorKeeper(QWidget* control, int anchors, QSize parentSize);
    void follow(const QSize& parentSize);

    QWidget* control_;
    int anchors_;
    QRect designed_;        // the place the control was given by hand ...
    QSize designedParent_;  // ... while its parent had this size
    QRect applied_;         // the place the keeper gave it last
    QSize lastParent_;
};

}  // namespace rurovaz::tobrel
