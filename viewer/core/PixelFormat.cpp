/*
 * Chooses by pixel format how source pixels become framebuffer pixels. Rgb565 goes to the 5-6-5
 * conversion, at two bytes a pixel in both the full and the compact functions; other formats are
 * read as blue, green, red, with rows stepping four bytes a full pixel and three a compact one.
 */
#include "viewer/core/PixelFormat.h"

#include <cstring>

#include "viewer/core/Pixel565.h"

namespace rurovaz::viewer {
namespace {

// Leaves the top byte zero, whereas the 5-6-5 conversion sets it to 2.
uint32_t fromBlueGreenRed(const uint8_t* p) { return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16); }

}  // namespace

uint32_t framebufferPixel(PixelFormat format, const uint8_t* source) {
    if (format == PixelFormat::Rgb565) {
        return pixelFrom565(static_cast<uint16_t>(source[0] | (source[1] << 8)));
    }
    return fromBlueGreenRed(source);
}

uint32_t framebufferCompactPixel(PixelFormat format, const uint8_t* source) {
    if (format == PixelFormat::Rgb565) {
        return framebufferPixel(format, source);
    }
    return fromBlueGreenRed(source);
}

void convertPixelRow(PixelFormat format, const uint8_t* source, int width, uint8_t* target) {
    if (width <= 0) {
        return;  // an empty row of an empty picture has no storage behind it
    }
    if (format == PixelFormat::Rgb565) {
        convert565Row(source, width, target);
        return;
    }
    // The fourth byte of each pixel is copied as it stands in the source.
    std::memcpy(target, source, static_cast<size_t>(width) * 4);
}

void convertCompactRow(PixelFormat format, const uint8_t* source, int width, uint8_t* target) {
    if (format == PixelFormat::Rgb565) {
        convert565Row(source, width, target);
        return;
    }
    // A width of zero or less runs no step, so nothing is read or written.
    for (int x = 0; x < width; ++x, source += 3, target += 4) {
        target[0] = source[0];
        target[1] = source[1];
        target[2] = source[2];
        target[3] = 0;
    }
}

}  // namespace rurovaz::viewer
