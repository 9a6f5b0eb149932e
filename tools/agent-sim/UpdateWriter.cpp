/*
 * Builds update messages in one buffer: begin() writes the message head, chained calls append
 * rectangles, and take() hands the bytes over and leaves the buffer empty. Each rectangle passes
 * through header(), where the wire form and mask change only the four geometry fields. Counts and
 * sizes are not checked, so the caller must keep them consistent.
 */
#include "tools/agent-sim/UpdateWriter.h"

namespace rurovaz::agentsim {

void UpdateWriter::u16(uint16_t v) {
    u8(static_cast<uint8_t>(v >> 8));
    u8(static_cast<uint8_t>(v));
}

void UpdateWriter::u32(uint32_t v) {
    u16(static_cast<uint16_t>(v >> 16));
    u16(static_cast<uint16_t>(v));
}

void UpdateWriter::u32le(uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        u8(static_cast<uint8_t>(v >> (8 * i)));
    }
}

void UpdateWriter::field(int value) {
    if (form_ == WireForm::Standard) {
        u16(static_cast<uint16_t>(value));
        return;
    }
    // NOT and XOR give the same result in either order. Value 10 with mask 0x1234 becomes 0xEDC1,
    // sent as C1 ED.
    const uint16_t word = static_cast<uint16_t>(~static_cast<uint16_t>(value) ^ mask_);
    u8(static_cast<uint8_t>(word));
    u8(static_cast<uint8_t>(word >> 8));
}

UpdateWriter& UpdateWriter::begin(uint16_t rectangleCount) {
    u8(0);  // FramebufferUpdate
    u8(0);  // padding
    // Cursor, pointer and size rectangles count here too, since each writes a header.
    u16(rectangleCount);
    return *this;
}

UpdateWriter& UpdateWriter::header(const Area& area, int32_t encoding) {
    field(area.x);
    field(area.y);
    field(area.width);
    field(area.height);
    // Big-endian and unmasked in both forms; -239 goes out as FF FF FF 11.
    u32(static_cast<uint32_t>(encoding));
    return *this;
}

UpdateWriter& UpdateWriter::tight(const Area& area, const std::vector<uint8_t>& body) {
    header(area, kTight);
    out_.insert(out_.end(), body.begin(), body.end());
    return *this;
}

UpdateWriter& UpdateWriter::copyRect(const Area& area, int sourceX, int sourceY) {
    header(area, kCopyRect);
    u16(static_cast<uint16_t>(sourceX));
    u16(static_cast<uint16_t>(sourceY));
    return *this;
}

void UpdateWriter::bitmapHeader(uint32_t width, uint32_t height, uint32_t bytesPerRow, uint16_t bitsPerPixel) {
    u32le(0);  // type
    u32le(width);
    u32le(height);
    u32le(bytesPerRow);
    // Planes fill the low half and the depth the high half, so 32 bits goes out as 01 00 20 00.
    u32le(1u | (uint32_t{bitsPerPixel} << 16));  // one plane
}

UpdateWriter& UpdateWriter::cursor(int hotX, int hotY, const Picture565& shape, const std::vector<uint8_t>& mask,
                                   bool bitmaps) {
    // The hot spot travels in the position fields.
    header(Area{hotX, hotY, shape.width, shape.height}, kRichCursor);
    for (uint16_t pixel : shape.pixels) {
        u8(static_cast<uint8_t>(pixel));
        u8(static_cast<uint8_t>(pixel >> 8));
    }
    out_.insert(out_.end(), mask.begin(), mask.end());
    if (!bitmaps) {
        return *this;
    }
    const auto width = static_cast<uint32_t>(shape.width);
    const auto height = static_cast<uint32_t>(shape.height);
    bitmapHeader(width, height, width * 4, 32);
    for (uint16_t pixel : shape.pixels) {
        const std::array<uint8_t, 4> bgrx = expand565(pixel);
        out_.insert(out_.end(), bgrx.begin(), bgrx.end());
    }
    // Windows mask rows are padded to 16 bits.
    const uint32_t maskRow = (width + 15) / 16 * 2;
    bitmapHeader(width, height, maskRow, 1);
    // At width 17 a source row has 3 bytes and an output row 4, the last filled with 0xFF. The
    // mask must hold at least height * sourceRow bytes for the indexing below.
    const size_t sourceRow = (width + 7) / 8;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t i = 0; i < maskRow; ++i) {
            u8(i < sourceRow ? static_cast<uint8_t>(~mask[y * sourceRow + i]) : 0xFF);  // 1 = transparent there
        }
    }
    return *this;
}

UpdateWriter& UpdateWriter::pointer(int x, int y) { return header(Area{x, y, 0, 0}, kPointerPosition); }

UpdateWriter& UpdateWriter::newSize(int width, int height) { return header(Area{0, 0, width, height}, kNewSize); }

UpdateWriter& UpdateWriter::lastRect() { return header(Area{}, kLastRect); }

std::vector<uint8_t> UpdateWriter::take() {
    std::vector<uint8_t> out;
    out.swap(out_);
    return out;
}

}  // namespace rurovaz::agentsim
