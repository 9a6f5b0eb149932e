#pragma once

#include <cstdint>

namespace rurovaz::viewer {

// One RGB 5-6-5 pixel (little-endian on the wire) as a framebuffer pixel: each
// component scaled to 0..255 (rounded down), the unused byte 2.
uint32_t pixelFrom565(uint16_t pixel);

// Converts `width` little-endian 5-6-5 pixels at `source` into framebuffer
// pixels at `target`, exactly as pixelFrom565 does one. This is the hot loop
// of every uncompressed and zlib rectangle, so it works eight pixels at a time.
void convert565Row(const uint8_t* source, int width, uint8_t* target);

}  // namespace rurovaz::viewer
