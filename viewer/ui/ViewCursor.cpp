#include "viewer/ui/ViewCursor.h"

#include <QPainter>
#include <QPixmap>

namespace rurovaz::viewer {
namespace {

// A 3 x 3 white dot in a black ring, visible on light and dark pictures alike.
QCursor dotCursor() {
    QPixmap dot(5, 5);
    dot.fill(Qt::transparent);
    QPainter painter(&dot);
    painter.fillRect(0, 0, 5, 5, Qt::black);
    painter.fillRect(1, 1, 3, 3, Qt::white);
    painter.end();
    return QCursor(dot, 2, 2);
}

}  // namespace

QCursor viewCursor(bool viewOnly) { return viewOnly ? QCursor(Qt::ArrowCursor) : dotCursor(); }

}  // namespace rurovaz::viewer
