/*
 * Converts RGB 5-6-5 pixels into four-byte framebuffer pixels, scaling each component by an
 * integer multiply and shift. The row function handles eight pixels at a time with SSE2 and passes
 * the rest to the single-pixel function. Both paths must use the same constants, or a pixel's
 * colour would depend on its place in the row.
 */
#include "viewer/core/Pixel565.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace rurovaz::viewer {
namespace {

constexpr uint32_t kUnusedByte = 2;

// c * 255 / 31 and c * 255 / 63 rounded down, as multiply-and-shift so that 16-bit lanes can compute them; equal to
// the divisions for every 5- and 6-bit value.
constexpr uint32_t scale5(uint32_t c) { return (c * 1053) >> 7; }
// The 3 corrects the rounding at the top: 63 * 259 = 16317 would shift down to 254, while 16320
// gives 255.
constexpr uint32_t scale6(uint32_t c) { return (c * 259 + 3) >> 6; }

static_assert(scale5(31) == 255 && scale5(1) == 8 && scale5(30) == 246);
static_assert(scale6(63) == 255 && scale6(1) == 4 && scale6(62) == 250);

}  // namespace

// Pure red, 0xF800, becomes 0x02FF0000.
uint32_t pixelFrom565(uint16_t pixel) {
    const uint32_t red = scale5(pixel >> 11);
    const uint32_t green = scale6((pixel >> 5) & 63);
    const uint32_t blue = scale5(pixel & 31);
    return blue | (green << 8) | (red << 16) | (kUnusedByte << 24);
}

void convert565Row(const uint8_t* source, int width, uint8_t* target) {
    int x = 0;
#if defined(__SSE2__)
    // The largest products, 31 * 1053 = 32643 and 63 * 259 = 16317, fit in 16 bits, so the
    // low-half multiply loses nothing.
    const __m128i times1053 = _mm_set1_epi16(1053);
    const __m128i times259 = _mm_set1_epi16(259);
    const __m128i three = _mm_set1_epi16(3);
    const __m128i low5 = _mm_set1_epi16(31);
    const __m128i low6 = _mm_set1_epi16(63);
    const __m128i unused = _mm_set1_epi16(static_cast<short>(kUnusedByte << 8));
    for (; x + 8 <= width; x += 8) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + static_cast<size_t>(x) * 2));
        // Red needs no mask, as the logical shift by 11 clears the bits above it.
        const __m128i red = _mm_srli_epi16(_mm_mullo_epi16(_mm_srli_epi16(p, 11), times1053), 7);
        const __m128i green = _mm_srli_epi16(
            _mm_add_epi16(_mm_mullo_epi16(_mm_and_si128(_mm_srli_epi16(p, 5), low6), times259), three), 6);
        const __m128i blue = _mm_srli_epi16(_mm_mullo_epi16(_mm_and_si128(p, low5), times1053), 7);
        // Lanes of blue | green << 8 and red | unused << 8, interleaved into four-byte pixels.
        const __m128i blueGreen = _mm_or_si128(blue, _mm_slli_epi16(green, 8));
        const __m128i redUnused = _mm_or_si128(red, unused);
        uint8_t* out = target + static_cast<size_t>(x) * 4;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi16(blueGreen, redUnused));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_unpackhi_epi16(blueGreen, redUnused));
    }
#endif
    for (; x < width; ++x) {
        const uint8_t* p = source + static_cast<size_t>(x) * 2;
        // Joining the two bytes by hand fixes the little-endian order and needs no alignment of
        // `source`.
        const uint32_t converted = pixelFrom565(static_cast<uint16_t>(p[0] | (p[1] << 8)));
        std::memcpy(target + static_cast<size_t>(x) * 4, &converted, 4);
    }
}

}  // namespace rurovaz::viewer
