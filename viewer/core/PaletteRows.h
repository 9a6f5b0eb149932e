#pragma once

#include <cstddef>
#include <cstdint>

namespace rurovaz::viewer {

// Rows of palette rectangles as four-byte framebuffer pixels at `target`.
// Text and window chrome arrive this way, so each works several pixels at a
// time.

// 3 to 256 colours, one index byte a pixel. The index check is a pass of its
// own, so the look-ups run without waiting on it.

// The highest of `count` index bytes, so the caller can refuse indexes beyond its colours and pick the row kind.
uint8_t highestIndex(const uint8_t* indexes, size_t count);

// Look-ups into a 256-entry `palette`, for any index.
void expandIndexedRow(const uint8_t* indexes, int width, const uint32_t* palette, uint8_t* target);

// The first 16 colours of a palette, laid out for a byte shuffle: byte k of colour i at byteLanes[k][i].
struct ShuffleTables {
    alignas(16) uint8_t byteLanes[4][16];
    uint32_t colours[16];
};
ShuffleTables shuffleTablesOf(const uint32_t* palette);

// The vector instructions a row may use; bestVectorLevel() is what this processor has (a level above it must not
// be asked for).
enum class VectorLevel { Scalar, Ssse3, Avx2 };
VectorLevel bestVectorLevel();

// Two colours: `width` pixels at one bit each, bit 7 of the first byte first,
// 0 = `colour0`, 1 = `colour1`.
void expandTwoColourRow(const uint8_t* bits, int width, uint32_t colour0, uint32_t colour1, uint8_t* target,
                        VectorLevel level = bestVectorLevel());

// `width` indexes of `bits` (2 or 4) bits each, packed from bit 7 of the first byte on, one byte each at
// `indexes`.
void unpackIndexes(const uint8_t* packed, int bits, int width, uint8_t* indexes);

// Rows whose indexes are all below 16: a byte shuffle per colour byte, 16 or 32 pixels a step.
void expandSixteenColourRow(const uint8_t* indexes, int width, const ShuffleTables& tables, uint8_t* target,
                            VectorLevel level = bestVectorLevel());

}  // namespace rurovaz::viewer
