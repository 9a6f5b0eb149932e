/*
 * Expands rows of palette indexes or single-bit pixels into four-byte framebuffer pixels, using
 * x86 vector loops where the requested level allows and scalar loops for what remains. Indexes
 * packed at two or four bits can be unpacked to bytes first; byte indexes then go through a plain
 * palette look-up or, when all are below 16, through shuffle tables prepared from the palette.
 * Where loops follow one another in a row function, x carries the number of pixels done, so each
 * resumes where the last stopped.
 */
#include "viewer/core/PaletteRows.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define RUROVAZ_X86 1
#endif

namespace rurovaz::viewer {
namespace {

#if defined(RUROVAZ_X86)
// Sixteen indexes into sixteen pixels: each byte lane of the colours shuffled, then interleaved back into pixels.
__attribute__((target("ssse3"))) int shuffleSsse3(const uint8_t* indexes, int width, const ShuffleTables& tables,
                                                  uint8_t* target) {
    // The aligned load relies on the alignas(16) of byteLanes; since a lane is 16 bytes long, the
    // other three lanes are aligned too.
    const __m128i lane0 = _mm_load_si128(reinterpret_cast<const __m128i*>(tables.byteLanes[0]));
    const __m128i lane1 = _mm_load_si128(reinterpret_cast<const __m128i*>(tables.byteLanes[1]));
    const __m128i lane2 = _mm_load_si128(reinterpret_cast<const __m128i*>(tables.byteLanes[2]));
    const __m128i lane3 = _mm_load_si128(reinterpret_cast<const __m128i*>(tables.byteLanes[3]));
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(indexes + x));
        // The shuffle selects by the low four bits of an index but gives zero when bit 7 is set,
        // so it matches a palette look-up just for indexes below 16.
        const __m128i b0 = _mm_shuffle_epi8(lane0, v);
        const __m128i b1 = _mm_shuffle_epi8(lane1, v);
        const __m128i b2 = _mm_shuffle_epi8(lane2, v);
        const __m128i b3 = _mm_shuffle_epi8(lane3, v);
        // Pairs bytes 0 and 1 of each pixel, then bytes 2 and 3; the 16-bit interleave below joins
        // the pairs. A colour 0x00112233 has lane bytes 33, 22, 11, 00 and is stored in that
        // order.
        const __m128i low01 = _mm_unpacklo_epi8(b0, b1);
        const __m128i high01 = _mm_unpackhi_epi8(b0, b1);
        const __m128i low23 = _mm_unpacklo_epi8(b2, b3);
        const __m128i high23 = _mm_unpackhi_epi8(b2, b3);
        __m128i* out = reinterpret_cast<__m128i*>(target + static_cast<size_t>(x) * 4);
        _mm_storeu_si128(out, _mm_unpacklo_epi16(low01, low23));
        _mm_storeu_si128(out + 1, _mm_unpackhi_epi16(low01, low23));
        _mm_storeu_si128(out + 2, _mm_unpacklo_epi16(high01, high23));
        _mm_storeu_si128(out + 3, _mm_unpackhi_epi16(high01, high23));
    }
    // The count of pixels written, a multiple of 16: width 37 returns 32 and leaves 5 to the
    // caller.
    return x;
}

// The same 32 pixels a step; the shuffles work within each 128-bit half, so the halves are put in order at the end.
__attribute__((target("avx2"))) int shuffleAvx2(const uint8_t* indexes, int width, const ShuffleTables& tables,
                                                uint8_t* target) {
    // The 16 lane bytes are repeated in both halves because the 256-bit shuffle cannot reach
    // across from one half to the other.
    const __m256i lane0 =
        _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(tables.byteLanes[0])));
    const __m256i lane1 =
        _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(tables.byteLanes[1])));
    const __m256i lane2 =
        _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(tables.byteLanes[2])));
    const __m256i lane3 =
        _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(tables.byteLanes[3])));
    int x = 0;
    for (; x + 32 <= width; x += 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(indexes + x));
        const __m256i b0 = _mm256_shuffle_epi8(lane0, v);
        const __m256i b1 = _mm256_shuffle_epi8(lane1, v);
        const __m256i b2 = _mm256_shuffle_epi8(lane2, v);
        const __m256i b3 = _mm256_shuffle_epi8(lane3, v);
        const __m256i low01 = _mm256_unpacklo_epi8(b0, b1);
        const __m256i high01 = _mm256_unpackhi_epi8(b0, b1);
        const __m256i low23 = _mm256_unpacklo_epi8(b2, b3);
        const __m256i high23 = _mm256_unpackhi_epi8(b2, b3);
        // Pixels 0-3 | 16-19, 4-7 | 20-23, 8-11 | 24-27, 12-15 | 28-31.
        const __m256i a = _mm256_unpacklo_epi16(low01, low23);
        const __m256i b = _mm256_unpackhi_epi16(low01, low23);
        const __m256i c = _mm256_unpacklo_epi16(high01, high23);
        const __m256i d = _mm256_unpackhi_epi16(high01, high23);
        __m256i* out = reinterpret_cast<__m256i*>(target + static_cast<size_t>(x) * 4);
        // Selector 0x20 joins the low halves of its two inputs and 0x31 the high halves. The four
        // stores therefore hold pixels 0-7, 8-15, 16-23 and 24-31.
        _mm256_storeu_si256(out, _mm256_permute2x128_si256(a, b, 0x20));
        _mm256_storeu_si256(out + 1, _mm256_permute2x128_si256(c, d, 0x20));
        _mm256_storeu_si256(out + 2, _mm256_permute2x128_si256(a, b, 0x31));
        _mm256_storeu_si256(out + 3, _mm256_permute2x128_si256(c, d, 0x31));
    }
    return x;
}

// Two colours, eight pixels a step: each lane tests its own bit of the byte; the lanes whose bit is set take colour1
// (colour0 ^ difference).
__attribute__((target("avx2"))) int twoColoursAvx2(const uint8_t* bits, int width, uint32_t colour0, uint32_t colour1,
                                                   uint8_t* target) {
    // Lane 0 is stored first and tests bit 7, which belongs to the leftmost pixel.
    const __m256i lanes = _mm256_setr_epi32(0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01);
    const __m256i base = _mm256_set1_epi32(static_cast<int>(colour0));
    const __m256i difference = _mm256_set1_epi32(static_cast<int>(colour0 ^ colour1));
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        const __m256i byte = _mm256_set1_epi32(bits[x / 8]);
        // The comparison widens a set bit to a full 32-bit mask. For the byte 0xA0, lanes 0 and 2
        // match, so pixels 0 and 2 take colour1 and the other six keep colour0.
        const __m256i set = _mm256_cmpeq_epi32(_mm256_and_si256(byte, lanes), lanes);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(target + static_cast<size_t>(x) * 4),
                            _mm256_xor_si256(base, _mm256_and_si256(difference, set)));
    }
    return x;
}
#endif

}  // namespace

// The AVX2 pass leaves at most seven pixels, so the four-lane loop then finds no whole byte and
// the bit loop finishes the row. Level Ssse3 starts in the four-lane loop, which needs no more
// than SSE2, and Scalar goes straight to the bit loop.
void expandTwoColourRow(const uint8_t* bits, int width, uint32_t colour0, uint32_t colour1, uint8_t* target,
                        VectorLevel level) {
    int x = 0;
#if defined(RUROVAZ_X86)
    if (level == VectorLevel::Avx2) {
        x = twoColoursAvx2(bits, width, colour0, colour1, target);
    }
#endif
#if defined(__SSE2__)
    // As above, four lanes at a time.
    const __m128i firstFour = _mm_setr_epi32(0x80, 0x40, 0x20, 0x10);
    const __m128i lastFour = _mm_setr_epi32(0x08, 0x04, 0x02, 0x01);
    const __m128i base = _mm_set1_epi32(static_cast<int>(colour0));
    const __m128i difference = _mm_set1_epi32(static_cast<int>(colour0 ^ colour1));
    for (; level != VectorLevel::Scalar && x + 8 <= width; x += 8) {
        const __m128i byte = _mm_set1_epi32(bits[x / 8]);
        const __m128i high = _mm_cmpeq_epi32(_mm_and_si128(byte, firstFour), firstFour);
        const __m128i low = _mm_cmpeq_epi32(_mm_and_si128(byte, lastFour), lastFour);
        uint8_t* out = target + static_cast<size_t>(x) * 4;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_xor_si128(base, _mm_and_si128(difference, high)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_xor_si128(base, _mm_and_si128(difference, low)));
    }
#else
    (void)level;
#endif
    for (; x < width; ++x) {
        // Pixel 10 is in byte 1 at shift 7 - 2 = 5.
        const uint32_t colour = (bits[x / 8] >> (7 - x % 8)) & 1 ? colour1 : colour0;
        std::memcpy(target + static_cast<size_t>(x) * 4, &colour, 4);
    }
}

// Keeps a running unsigned maximum in each of 16 lanes, folds the lanes into one value, then adds
// the last bytes singly. A count of 0 returns 0, the same answer as for a row of zero indexes.
uint8_t highestIndex(const uint8_t* indexes, size_t count) {
    uint8_t highest = 0;
    size_t i = 0;
#if defined(__SSE2__)
    __m128i highest16 = _mm_setzero_si128();
    for (; i + 16 <= count; i += 16) {
        highest16 = _mm_max_epu8(highest16, _mm_loadu_si128(reinterpret_cast<const __m128i*>(indexes + i)));
    }
    alignas(16) uint8_t lanes[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), highest16);
    for (uint8_t lane : lanes) {
        highest = lane > highest ? lane : highest;
    }
#endif
    for (; i < count; ++i) {
        highest = indexes[i] > highest ? indexes[i] : highest;
    }
    return highest;
}

// Indexes are not checked here, so `palette` must have an entry for whatever value a byte holds.
void expandIndexedRow(const uint8_t* indexes, int width, const uint32_t* palette, uint8_t* target) {
    int x = 0;
    for (; x + 4 <= width; x += 4) {
        const uint32_t four[4] = {palette[indexes[x]], palette[indexes[x + 1]], palette[indexes[x + 2]],
                                  palette[indexes[x + 3]]};
        std::memcpy(target + static_cast<size_t>(x) * 4, four, sizeof four);
    }
    for (; x < width; ++x) {
        std::memcpy(target + static_cast<size_t>(x) * 4, &palette[indexes[x]], 4);
    }
}

// A `bits` value other than 4 is treated as 2. Bytes are read only while pixels remain, so a width
// of 0 reads nothing.
void unpackIndexes(const uint8_t* packed, int bits, int width, uint8_t* indexes) {
    int x = 0;
    if (bits == 4) {
        // The high half comes first: 0xB3 gives the indexes 11 and 3.
        for (; x + 2 <= width; x += 2, ++packed) {
            indexes[x] = static_cast<uint8_t>(*packed >> 4);
            indexes[x + 1] = static_cast<uint8_t>(*packed & 15);
        }
        // An odd width ends in the high half of one more byte, whose low half is ignored.
        if (x < width) {
            indexes[x] = static_cast<uint8_t>(*packed >> 4);
        }
        return;
    }
    for (; x + 4 <= width; x += 4, ++packed) {
        indexes[x] = static_cast<uint8_t>(*packed >> 6);
        indexes[x + 1] = static_cast<uint8_t>((*packed >> 4) & 3);
        indexes[x + 2] = static_cast<uint8_t>((*packed >> 2) & 3);
        indexes[x + 3] = static_cast<uint8_t>(*packed & 3);
    }
    // One to three pixels may remain, so the shift takes at most the values 6, 4 and 2. Width 6
    // takes four indexes from the first byte and two from the second, at shifts 6 and 4.
    for (int shift = 6; x < width; ++x, shift -= 2) {
        indexes[x] = static_cast<uint8_t>((*packed >> shift) & 3);
    }
}

// Reads 16 entries however many colours are in use, so a shorter palette must be padded before the
// call.
ShuffleTables shuffleTablesOf(const uint32_t* palette) {
    ShuffleTables tables{};
    for (int i = 0; i < 16; ++i) {
        tables.colours[i] = palette[i];
        for (int k = 0; k < 4; ++k) {
            // Lane 0 takes the lowest byte: 0x00FF8040 is split into 40, 80, FF and 00.
            tables.byteLanes[k][i] = static_cast<uint8_t>(palette[i] >> (8 * k));
        }
    }
    return tables;
}

VectorLevel bestVectorLevel() {
#if defined(RUROVAZ_X86)
    // The processor is asked once, on the first call, and the widest level is tested first.
    static const VectorLevel level = __builtin_cpu_supports("avx2")    ? VectorLevel::Avx2
                                     : __builtin_cpu_supports("ssse3") ? VectorLevel::Ssse3
                                                                       : VectorLevel::Scalar;
    return level;
#else
    return VectorLevel::Scalar;
#endif
}

void expandSixteenColourRow(const uint8_t* indexes, int width, const ShuffleTables& tables, uint8_t* target,
                            VectorLevel level) {
    int x = 0;
#if defined(RUROVAZ_X86)
    if (level == VectorLevel::Avx2) {
        x = shuffleAvx2(indexes, width, tables, target);
    }
    if (level != VectorLevel::Scalar) {
        // The count returned is relative to the shifted start, hence the addition. At level Avx2 a
        // width of 55 is split into 32 pixels, then 16 here, then 7 in the scalar loop.
        x += shuffleSsse3(indexes + x, width - x, tables, target + static_cast<size_t>(x) * 4);
    }
#endif
    for (; x < width; ++x) {
        // The mask keeps the look-up inside the 16 colours.
        std::memcpy(target + static_cast<size_t>(x) * 4, &tables.colours[indexes[x] & 15], 4);
    }
}

}  // namespace rurovaz::viewer
