#include "viewer/core/PaletteRows.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace rurovaz::viewer {

void expandTwoColourRow(const uint8_t* bits, int width, uint32_t colour0, uint32_t colour1, uint8_t* target) {
    int x = 0;
#if defined(__SSE2__)
    // Each lane tests its own bit of the byte; the lanes whose bit is set take colour1 (colour0 ^ difference).
    const __m128i firstFour = _mm_setr_epi32(0x80, 0x40, 0x20, 0x10);
    const __m128i lastFour = _mm_setr_epi32(0x08, 0x04, 0x02, 0x01);
    const __m128i base = _mm_set1_epi32(static_cast<int>(colour0));
    const __m128i difference = _mm_set1_epi32(static_cast<int>(colour0 ^ colour1));
    for (; x + 8 <= width; x += 8) {
        const __m128i byte = _mm_set1_epi32(bits[x / 8]);
        const __m128i high = _mm_cmpeq_epi32(_mm_and_si128(byte, firstFour), firstFour);
        const __m128i low = _mm_cmpeq_epi32(_mm_and_si128(byte, lastFour), lastFour);
        uint8_t* out = target + static_cast<size_t>(x) * 4;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_xor_si128(base, _mm_and_si128(difference, high)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_xor_si128(base, _mm_and_si128(difference, low)));
    }
#endif
    for (; x < width; ++x) {
        const uint32_t colour = (bits[x / 8] >> (7 - x % 8)) & 1 ? colour1 : colour0;
        std::memcpy(target + static_cast<size_t>(x) * 4, &colour, 4);
    }
}

uint8_t expandIndexedRow(const uint8_t* indexes, int width, const uint32_t* palette, uint8_t* target) {
    uint8_t highest = 0;
    int x = 0;
#if defined(__SSE2__)
    // The index check, sixteen bytes at a time, apart from the look-ups so these run without a dependency chain.
    __m128i highest16 = _mm_setzero_si128();
    for (; x + 16 <= width; x += 16) {
        highest16 = _mm_max_epu8(highest16,
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(indexes + static_cast<size_t>(x))));
    }
    alignas(16) uint8_t lanes[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), highest16);
    for (uint8_t lane : lanes) {
        highest = lane > highest ? lane : highest;
    }
#endif
    for (; x < width; ++x) {
        highest = indexes[x] > highest ? indexes[x] : highest;
    }
    x = 0;
    for (; x + 4 <= width; x += 4) {
        const uint32_t four[4] = {palette[indexes[x]], palette[indexes[x + 1]], palette[indexes[x + 2]],
                                  palette[indexes[x + 3]]};
        std::memcpy(target + static_cast<size_t>(x) * 4, four, sizeof four);
    }
    for (; x < width; ++x) {
        std::memcpy(target + static_cast<size_t>(x) * 4, &palette[indexes[x]], 4);
    }
    return highest;
}

}  // namespace rurovaz::viewer
