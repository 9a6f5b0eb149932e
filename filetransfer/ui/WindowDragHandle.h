#pragma once

#include <QObject>
#include <QPointF>
#include <QRect>

class QWidget;

namespace rurovaz::tobrel {

// Makes a widget a handle of its top-level window: pressing the left button on it starts the
// window system's move (no edges) or resize from the given edges or corner, and the widget
// shows the matching cursor. Where the window system cannot do it (the offscreen platform,
// some X window managers) the handle moves or resizes the window itself while the button is
// held, within the window's minimum and maximum size.
class WindowDragHandle : public QObject {
    Q_OBJECT
public:
    // The handle lives as long as the widget.
    static WindowDragHandle* install(QWidget* handle, Qt::Edges edges);

    Qt::Edges edges() const { return edges_; }
    static Qt::CursorShape cursorFor(Qt::Edges edges);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    WindowDragHandle(QWidget* handle, Qt::Edges edges);
    bool startWithWindowSystem();
    void dragTo(const QPointF& globalPosition);

    QWidget* handle_;
    Qt::Edges edges_;
    bool dragging_ = false;
    QPointF pressedAt_;
    QRect startGeometry_;
};

}  // namespace rurovaz::tobrel
