#pragma once

#include <cstddef>
#include <cstdint>

namespace rurovaz::viewer {

// The pixel formats the viewer asks a server for. Both are little-endian true colour and land in the same 32-bit
// framebuffer: 5-6-5 (the product's) is scaled up, 32-bit (blue, green, red, unused in memory) is copied as it is.
enum class PixelFormat { Rgb565, TrueColour32 };

constexpr size_t bytesPerPixel(PixelFormat format) { return format == PixelFormat::Rgb565 ? 2 : 4; }
// ZRLE's compressed pixel: the three bytes of a 32-bit pixel that carry colour, or the whole 5-6-5 pixel.
constexpr size_t compactPixelBytes(PixelFormat format) { return format == PixelFormat::Rgb565 ? 2 : 3; }

// One pixel of `format` at `source` as a framebuffer pixel.
uint32_t framebufferPixel(PixelFormat format, const uint8_t* source);
// One compact (ZRLE) pixel.
uint32_t framebufferCompactPixel(PixelFormat format, const uint8_t* source);
// `width` pixels of `format` into the framebuffer row at `target`.
void convertPixelRow(PixelFormat format, const uint8_t* source, int width, uint8_t* target);
// `width` compact pixels into the framebuffer row at `target`.
void convertCompactRow(PixelFormat format, const uint8_t* source, int width, uint8_t* target);

}  // namespace rurovaz::viewer
