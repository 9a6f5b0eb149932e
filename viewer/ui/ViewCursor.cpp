#include "viewer/ui/ViewCursor.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QTransform>

#include "viewer/core/ScrollSteps.h"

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

constexpr int kScrollCursorSize = 32;
constexpr QPointF kCentre(16, 16);

// The scroll cursors share one look: a white disc with a dark ring around a
// small centre mark, and arrow heads on the ring pointing where the picture moves.
void drawRing(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(30, 30, 30), 1.5));
    painter.setBrush(QColor(255, 255, 255, 235));
    painter.drawEllipse(kCentre, 9, 9);
    painter.setBrush(QColor(30, 30, 30));
    painter.drawEllipse(kCentre, 2, 2);
}

// A filled arrow head pointing right from the ring, turned by `degrees` (clockwise on screen).
void drawHead(QPainter& painter, qreal degrees) {
    QPainterPath head;
    head.moveTo(15, 0);
    head.lineTo(9.5, -5);
    head.lineTo(9.5, 5);
    head.closeSubpath();
    QTransform turn;
    turn.translate(kCentre.x(), kCentre.y());
    turn.rotate(degrees);
    painter.setPen(QPen(Qt::white, 1.2));
    painter.setBrush(QColor(30, 30, 30));
    painter.drawPath(turn.map(head));
}

QCursor drawnScrollCursor(int id) {
    QPixmap picture(kScrollCursorSize, kScrollCursorSize);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    drawRing(painter);
    if (id == kWheelScrollCursor) {
        for (int quarter = 0; quarter < 4; ++quarter) {
            drawHead(painter, quarter * 90);
        }
    } else {
        drawHead(painter, (id - 202) * 45);
    }
    painter.end();
    return QCursor(picture, static_cast<int>(kCentre.x()), static_cast<int>(kCentre.y()));
}

}  // namespace

QCursor viewCursor(bool viewOnly) { return viewOnly ? QCursor(Qt::ArrowCursor) : dotCursor(); }

QCursor localCursor(const CursorShape& shape) {
    if (shape.width <= 0 || shape.height <= 0) {
        return QCursor(Qt::ArrowCursor);
    }
    QImage image(shape.width, shape.height, QImage::Format_ARGB32);
    for (int y = 0; y < shape.height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < shape.width; ++x) {
            const uint32_t colour = shape.colours[static_cast<size_t>(y) * static_cast<size_t>(shape.width) + x];
            line[x] = shape.covers(x, y) ? (0xFF000000u | (colour & 0xFFFFFFu)) : 0u;
        }
    }
    return QCursor(QPixmap::fromImage(image), shape.hotX, shape.hotY);
}

QCursor scrollCursor(int id) {
    static const QCursor cursors[] = {drawnScrollCursor(202), drawnScrollCursor(203), drawnScrollCursor(204),
                                      drawnScrollCursor(205), drawnScrollCursor(206), drawnScrollCursor(207),
                                      drawnScrollCursor(208), drawnScrollCursor(209), drawnScrollCursor(210)};
    if (id < 202 || id > kWheelScrollCursor) {
        return QCursor(Qt::ArrowCursor);
    }
    return cursors[id - 202];
}

}  // namespace rurovaz::viewer
