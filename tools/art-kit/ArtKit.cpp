/*
 * Shared frame for command-line tools that draw pictures into a folder, plus painting helpers.
 * runPictureTool() sets up Qt and passes a PictureFolder to the tool's callback, which saves
 * images or raw bytes through it. A failed save ends the process with status 1, so the final count
 * covers only successful saves.
 */
#include "tools/art-kit/ArtKit.h"

#include <QFile>
#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace rurovaz::art {

void PictureFolder::save(const QImage& image, const QString& name) {
    const QString file = folder_ + "/" + name;
    if (!image.save(file, "PNG")) {
        std::fprintf(stderr, "%s: cannot write %s\n", tool_, file.toStdString().c_str());
        std::exit(1);
    }
    ++written_;
}

void PictureFolder::saveBytes(const QByteArray& bytes, const QString& name) {
    const QString file = folder_ + "/" + name;
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "%s: cannot write %s\n", tool_, file.toStdString().c_str());
        std::exit(1);
    }
    ++written_;
}

int runPictureTool(int argc, char** argv, const char* tool, const std::function<void(PictureFolder&)>& drawAll) {
    // argv[1] is read only when argc is 2. Asking for --help returns 0, a wrong argument count 2.
    if (argc != 2 || std::string(argv[1]) == "--help") {
        std::printf("usage: %s FOLDER   (draws its pictures into FOLDER)\n", tool);
        return argc == 2 ? 0 : 2;
    }
    // Must precede the application object, which picks its platform plug-in on construction;
    // offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    PictureFolder pictures(tool, QString::fromLocal8Bit(argv[1]));
    drawAll(pictures);
    std::printf("%s: %d pictures in %s\n", tool, pictures.written(), argv[1]);
    return 0;
}

QImage draw(QSize size, const std::function<void(QPainter&)>& paint) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels, so it is cleared before painting.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    paint(painter);
    return image;
}

QFont font(const char* family, int pixels, bool bold) {
    QFont f(family);
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

QLinearGradient vertical(QRectF area, QColor top, QColor bottom) {
    QLinearGradient gradient(area.topLeft(), area.bottomLeft());
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, bottom);
    return gradient;
}

QLinearGradient across(QRectF area, QColor left, QColor right) {
    QLinearGradient gradient(area.topLeft(), area.topRight());
    gradient.setColorAt(0, left);
    gradient.setColorAt(1, right);
    return gradient;
}

QImage greyed(const QImage& picture) {
    // Unpremultiplied, so colour and alpha can be changed independently; the caller's picture
    // stays as it was.
    QImage grey = picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < grey.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(grey.scanLine(y));
        for (int x = 0; x < grey.width(); ++x) {
            // One third grey value, two thirds 0xc8: black becomes 133 and white 218, so the extra
            // 6 in blue cannot overflow. Opaque alpha 255 drops to 191.
            const int g = (qGray(row[x]) + 2 * 0xc8) / 3;
            row[x] = qRgba(g, g, g + 6, qAlpha(row[x]) * 3 / 4);
        }
    }
    return grey;
}

void monitor(QPainter& p, QPointF at, double side, QColor colour, double pen) {
    p.save();
    p.setPen(QPen(colour, pen, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    // With side 100 the screen spans y 8 to 70, the post runs down to 86 and the foot lies at 90,
    // from x 28 to 72.
    const QRectF screen(at.x(), at.y() + side * 0.08, side, side * 0.62);
    p.drawRoundedRect(screen, side * 0.08, side * 0.08);
    p.drawLine(QPointF(at.x() + side * 0.5, screen.bottom()), QPointF(at.x() + side * 0.5, at.y() + side * 0.86));
    p.drawLine(QPointF(at.x() + side * 0.28, at.y() + side * 0.9), QPointF(at.x() + side * 0.72, at.y() + side * 0.9));
    p.restore();
}

void powerSign(QPainter& p, QPointF centre, double radius) {
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. Starting
    // at 120 and sweeping 300 ends at 60, leaving a gap at the top for the stroke. The caller's
    // current pen is used.
    p.drawArc(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), 120 * 16, 300 * 16);
    p.drawLine(QPointF(centre.x(), centre.y() - radius * 1.25), QPointF(centre.x(), centre.y() - radius * 0.125));
}

}  // namespace rurovaz::art
