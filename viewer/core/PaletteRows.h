#pragma once

#include <cstdint>

namespace rurovaz::viewer {

// Rows of palette rectangles as four-byte framebuffer pixels at `target`.
// Text and window chrome arrive this way, so both work several pixels at a
// time.

// Two colours: `width` pixels at one bit each, bit 7 of the first byte first,
// 0 = `colour0`, 1 = `colour1`.
void expandTwoColourRow(const uint8_t* bits, int width, uint32_t colour0, uint32_t colour1, uint8_t* target);

// 3 to 256 colours: one index byte a pixel into a 256-entry `palette`. Returns
// the highest index met, so the caller can refuse indexes beyond its colours.
uint8_t expandIndexedRow(const uint8_t* indexes, int width, const uint32_t* palette, uint8_t* target);

}  // namespace rurovaz::viewer
