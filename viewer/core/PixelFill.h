#pragma once

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace rurovaz::viewer {

// `count` framebuffer pixels of `colour` from `target` on. The fills of solid
// tiles, runs and sub-rectangles are short and many, so this writes four
// pixels a store where it can.
inline void fillPixels(uint8_t* target, int count, uint32_t colour) {
    int i = 0;
#if defined(__SSE2__)
    const __m128i four = _mm_set1_epi32(static_cast<int>(colour));
    for (; i + 4 <= count; i += 4) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + static_cast<size_t>(i) * 4), four);
    }
#endif
    for (; i < count; ++i) {
        std::memcpy(target + static_cast<size_t>(i) * 4, &colour, 4);
    }
}

}  // namespace rurovaz::viewer
