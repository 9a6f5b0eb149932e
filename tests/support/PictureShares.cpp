/*
 * Measures how alike two pictures are and how black one is, by counting pixels over every scan
 * line.
 */
#include "tests/support/PictureShares.h"

#include <cstdint>

namespace rurovaz::test {

double samePixelShare(const QImage& a, const QImage& b) {
    // Two null pictures have equal sizes, so the null test is needed to keep 0 / 0 out of the
    // division below.
    if (a.size() != b.size() || a.isNull()) {
        return 0.0;
    }
    // RGB32 gives one 32-bit value per pixel, which the QRgb pointers rely on, and has no alpha
    // channel to compare.
    const QImage left = a.convertToFormat(QImage::Format_RGB32);
    const QImage right = b.convertToFormat(QImage::Format_RGB32);
    int64_t same = 0;
    for (int y = 0; y < left.height(); ++y) {
        const auto* l = reinterpret_cast<const QRgb*>(left.constScanLine(y));
        const auto* r = reinterpret_cast<const QRgb*>(right.constScanLine(y));
        for (int x = 0; x < left.width(); ++x) {
            same += l[x] == r[x] ? 1 : 0;
        }
    }
    // Widened before multiplying, so width times height cannot overflow an int; 3 equal pixels in
    // a 2 by 2 picture give 0.75.
    return static_cast<double>(same) / (static_cast<double>(left.width()) * left.height());
}

double blackShare(const QImage& picture) {
    const QImage pixels = picture.convertToFormat(QImage::Format_RGB32);
    if (pixels.isNull()) {
        return 1.0;
    }
    int64_t black = 0;
    for (int y = 0; y < pixels.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        for (int x = 0; x < pixels.width(); ++x) {
            // The mask drops the unused top byte, so 0xFF000000 counts as black.
            black += (row[x] & 0xFFFFFF) == 0 ? 1 : 0;
        }
    }
    return static_cast<double>(black) / (static_cast<double>(pixels.width()) * pixels.height());
}

}  // namespace rurovaz::test
