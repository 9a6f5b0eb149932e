#pragma once

#include <QWidget>

#include "viewer/features/ScreenRecorder.h"

namespace rurovaz::viewer {

// The red hatched ring that surrounds the viewer's frame while a recording runs: a frameless, click-through,
// top-most tool window owned by the frame, 6 pixels larger than it on every side and shaped to the 6-pixel ring
// between the two outlines. It follows the frame when the frame moves or is resized.
class RecordingFrame final : public QWidget, public RecordingFrameSink {
    Q_OBJECT

public:
    static constexpr int kRingWidth = 6;

    explicit RecordingFrame(QWidget* viewerFrame);

    void showRing() override;
    void hideRing() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void followFrame();
    void shapeRing();

    QWidget* viewerFrame_;
};

}  // namespace rurovaz::viewer
