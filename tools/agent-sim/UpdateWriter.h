#pragma once

#include <cstdint>
#include <vector>

#include "tools/agent-sim/TightEncoder.h"

namespace rurovaz::agentsim {

// Rectangle headers: the product's (x, y, width and height each sent as
// NOT (value XOR mask), little-endian) or RFC 6143's (big-endian, no mask).
enum class WireForm { Product, Standard };

// Builds the bytes of FramebufferUpdate messages rectangle by rectangle.
class UpdateWriter {
public:
    static constexpr int32_t kCopyRect = 1;
    static constexpr int32_t kTight = 7;
    static constexpr int32_t kRichCursor = -239;
    static constexpr int32_t kPointerPosition = -232;
    static constexpr int32_t kLastRect = -224;
    static constexpr int32_t kNewSize = -223;

    // `mask`: the rectangle mask the viewer holds while it reads these headers.
    UpdateWriter(WireForm form, uint16_t mask) : form_(form), mask_(mask) {}

    UpdateWriter& begin(uint16_t rectangleCount);
    UpdateWriter& header(const Area& area, int32_t encoding);
    UpdateWriter& tight(const Area& area, const std::vector<uint8_t>& body);
    UpdateWriter& copyRect(const Area& area, int sourceX, int sourceY);
    // Shape colours (5-6-5) and mask rows of (width + 7) / 8 bytes. With
    // `bitmaps`, the two Windows bitmaps of protocol level 15 follow: 32-bit
    // colour rows and 1-bit mask rows.
    UpdateWriter& cursor(int hotX, int hotY, const Picture565& shape, const std::vector<uint8_t>& mask, bool bitmaps);
    UpdateWriter& pointer(int x, int y);
    UpdateWriter& newSize(int width, int height);
    UpdateWriter& lastRect();

    // The bytes so far, and starts afresh.
    std::vector<uint8_t> take();

private:
    void u8(uint8_t v) { out_.push_back(v); }
    void u16(uint16_t v);
    void u32(uint32_t v);
    void u32le(uint32_t v);
    void field(int value);
    void bitmapHeader(uint32_t width, uint32_t height, uint32_t bytesPerRow, uint16_t bitsPerPixel);

    WireForm form_;
    uint16_t mask_;
    std::vector<uint8_t> out_;
};

}  // namespace rurovaz::agentsim
