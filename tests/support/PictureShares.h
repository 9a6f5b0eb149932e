#pragma once

#include <QImage>

namespace rurovaz::test {

// The share of pixels that are equal in two pictures of one size (0 for pictures of different sizes or none).
double samePixelShare(const QImage& a, const QImage& b);

// The share of black pixels: what an unpainted window shows (1 for no picture).
double blackShare(const QImage& picture);

}  // namespace rurovaz::test
