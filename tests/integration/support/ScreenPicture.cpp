/*
 * Draws a grid of coloured blocks, saves it as a PNG, and later finds that grid on a screenshot
 * and measures how much of it came through. The point that locatePicture returns serves as `at`
 * for shownShare, and the block size must be the one blockPicture was given. Colours are compared
 * through sameColour, so changes in a channel's low bits do not count.
 */
#include "tests/integration/support/ScreenPicture.h"

#include <stdexcept>

namespace rurovaz::integration {
namespace {

// Levels that survive 5 and 6 bits and back whichever way the low bits are filled: 0 and the full level only,
// mixed across the three channels, and the grey of the top bits.
QRgb blockColour(int index) {
    static const QRgb colours[] = {0xff0000, 0x00ff00, 0x0000ff, 0xffff00, 0xff00ff, 0x00ffff, 0xffffff, 0x000000};
    const QRgb base = colours[index % 8];
    // From index 8 on, the levels are 0x80 and 0: index 8 gives 0x800000 where index 0 gave
    // 0xff0000. Black has no bits to keep, so grey takes its place.
    return index < 8 ? base : (base == 0x000000 ? 0x808080 : base & 0x808080) | 0xff000000;
}

// Three bits per channel still tell the levels apart: 0xff becomes 0xE0, 0x80 stays 0x80. Alpha is
// ignored.
bool sameColour(QRgb a, QRgb b) {
    // The top bits of each channel: whatever the viewer fills the low bits of 16-bit pixels with.
    return (a & 0xE0E0E0) == (b & 0xE0E0E0);
}

}  // namespace

QImage blockPicture(int columns, int rows, int blockWidth, int blockHeight) {
    QImage picture(columns * blockWidth, rows * blockHeight, QImage::Format_RGB32);
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            const QRgb colour = blockColour(row * columns + column) | 0xff000000;
            for (int y = 0; y < blockHeight; ++y) {
                auto* line = reinterpret_cast<QRgb*>(picture.scanLine(row * blockHeight + y));
                for (int x = 0; x < blockWidth; ++x) {
                    line[column * blockWidth + x] = colour;
                }
            }
        }
    }
    return picture;
}

void savePicture(const QImage& picture, const std::filesystem::path& file) {
    if (!picture.save(QString::fromStdString(file.string()), "PNG")) {
        throw std::runtime_error("cannot write " + file.string());
    }
}

// The picture must be at least two blocks wide and high, since its neighbour colours are read one
// block away.
std::optional<QPoint> locatePicture(const QImage& screen, const QImage& picture, int blockWidth, int blockHeight) {
    const QImage pixels = screen.convertToFormat(QImage::Format_RGB32);
    const QRgb first = picture.pixel(0, 0);
    const QRgb right = picture.pixel(blockWidth, 0);
    const QRgb below = picture.pixel(0, blockHeight);
    for (int y = 0; y + picture.height() <= pixels.height(); ++y) {
        for (int x = 0; x + picture.width() <= pixels.width(); ++x) {
            // The last condition fixes the column. With 10-pixel blocks and the picture at x = 5,
            // candidate x = 6 still matches three colours, but pixel 15 already belongs to the
            // right-hand block.
            if (sameColour(pixels.pixel(x, y), first) && sameColour(pixels.pixel(x + blockWidth, y), right) &&
                sameColour(pixels.pixel(x, y + blockHeight), below) &&
                !sameColour(pixels.pixel(x + blockWidth - 1, y), right)) {
                return QPoint(x, y);
            }
        }
    }
    return std::nullopt;
}

double shownShare(const QImage& screen, const QImage& picture, QPoint at, int skipRows) {
    const QImage pixels = screen.convertToFormat(QImage::Format_RGB32);
    int64_t same = 0;
    int64_t all = 0;
    for (int y = skipRows; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QPoint p = at + QPoint(x, y);
            ++all;
            // A pixel beyond the screen's edge counts as not shown, but still counts in `all`.
            same += pixels.valid(p) && sameColour(pixels.pixel(p), picture.pixel(x, y)) ? 1 : 0;
        }
    }
    return all == 0 ? 0.0 : static_cast<double>(same) / static_cast<double>(all);
}

}  // namespace rurovaz::integration
