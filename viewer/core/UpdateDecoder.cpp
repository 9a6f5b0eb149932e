#include "viewer/core/UpdateDecoder.h"

#include <algorithm>
#include <array>

#include "common/cipher/SealedCipher.h"
#include "common/core/Log.h"
#include "common/core/StringStorage.h"
#include "viewer/core/SessionError.h"

namespace rurovaz::viewer {
namespace {

void refuseCursorBytes(uint64_t size) {
    Log::write("cursor of %llu bytes refused", static_cast<unsigned long long>(size));
    throw SessionError(
        StringStorage::format("cursor of %llu bytes refused", static_cast<unsigned long long>(size)).str());
}

}  // namespace

UpdateDecoder::UpdateDecoder(StreamReader& reader, SealedCipher& cipher, Framebuffer& framebuffer)
    : reader_(reader), cipher_(cipher), framebuffer_(framebuffer), tight_(reader, framebuffer), cursor_(framebuffer) {}

void UpdateDecoder::setAgentLevel(int level) {
    level_ = level;
    applyForm();
}

void UpdateDecoder::setStandardForm(bool standard) {
    standard_ = standard;
    applyForm();
}

void UpdateDecoder::applyForm() {
    tight_.setUncompressedThreshold(level_ >= 24 && !standard_ ? 128 : 12);
    tight_.setWebp(!standard_);
}

Rect UpdateDecoder::readHeader(int32_t& encodingOut) {
    std::array<uint8_t, 8> words{};
    reader_.read(words);
    std::array<int, 4> fields{};
    for (size_t i = 0; i < fields.size(); ++i) {
        if (standard_) {
            fields[i] = words[i * 2] << 8 | words[i * 2 + 1];
            continue;
        }
        const uint16_t word = static_cast<uint16_t>(words[i * 2] | (words[i * 2 + 1] << 8));
        fields[i] = static_cast<uint16_t>(~(word ^ fixedMask_.value_or(cipher_.rectangleMask())));
    }
    encodingOut = static_cast<int32_t>(reader_.u32());
    return Rect{fields[0], fields[1], fields[2], fields[3]};
}

void UpdateDecoder::remember(std::optional<Rect> area, UpdateResult& result) {
    if (area && area->width > 0 && area->height > 0) {
        result.drawn.push_back(*area);
    }
}

UpdateResult UpdateDecoder::decode() {
    // However the update ends, its pictures have landed before anyone is told what it drew.
    struct PicturesLanded {
        Framebuffer& framebuffer;
        ~PicturesLanded() { framebuffer.tasks().waitForAll(); }
    } landed{framebuffer_};
    UpdateResult result;
    reader_.u8();  // padding
    result.rectangleCount = reader_.u16();
    if (result.rectangleCount > 0 && pendingCursorDrawn_) {
        if (!*pendingCursorDrawn_) {
            Log::write("ChangeMouseCursor");
        }
        remember(cursor_.setDrawn(*pendingCursorDrawn_), result);
        result.cursorDrawn = pendingCursorDrawn_;
        pendingCursorDrawn_.reset();
    }
    for (int i = 0; i < result.rectangleCount; ++i) {
        int32_t kind = 0;
        const Rect rect = readHeader(kind);
        switch (kind) {
            case encoding::kLastRect:
                return result;
            case encoding::kNewSize:
                framebuffer_.resize(rect.width, rect.height);
                result.newSize = Rect{0, 0, rect.width, rect.height};
                remember(cursor_.pictureReplaced(), result);
                return result;
            case encoding::kRichCursor:
                remember(cursor_.setShape(readCursorShape(rect)), result);
                result.cursorShape = true;
                break;
            case encoding::kPointerPosition: {
                const int x = std::clamp(rect.x, 0, std::max(framebuffer_.width() - 1, 0));
                const int y = std::clamp(rect.y, 0, std::max(framebuffer_.height() - 1, 0));
                result.pointer = Rect{x, y, 0, 0};
                remember(cursor_.moveTo(x, y), result);
                break;
            }
            case encoding::kCopyRect:
                copyRect(rect, result);
                break;
            case encoding::kTight:
                tight(rect, result);
                break;
            default:
                throw SessionError(StringStorage::format("Upsupported Decoding %d", kind).str());
        }
    }
    return result;
}

void UpdateDecoder::copyRect(const Rect& rect, UpdateResult& result) {
    const int sourceX = reader_.u16();
    const int sourceY = reader_.u16();
    cursor_.beginRectangle(rect);
    cursor_.beginRectangle(Rect{sourceX, sourceY, rect.width, rect.height});
    if (framebuffer_.copyWithin(rect, sourceX, sourceY)) {
        result.drawn.push_back(rect);
    } else {
        Log::write("Error in blit in ClientConnection::CopyRect\n");
    }
    remember(cursor_.endRectangle(), result);
}

void UpdateDecoder::tight(const Rect& rect, UpdateResult& result) {
    cursor_.beginRectangle(rect);
    if (tight_.decode(rect)) {
        result.drawn.push_back(rect);
    }
    remember(cursor_.endRectangle(), result);
}

// The hot spot is in x and y, the size in width and height; both may be 0, and then nothing follows.
CursorShape UpdateDecoder::readCursorShape(const Rect& header) {
    CursorShape shape;
    shape.width = header.width;
    shape.height = header.height;
    const size_t pixels = static_cast<size_t>(header.width) * static_cast<size_t>(header.height);
    const size_t maskBytes = static_cast<size_t>((header.width + 7) / 8) * static_cast<size_t>(header.height);
    if (pixels * 2 + maskBytes > kMaxCursorBytes) {
        refuseCursorBytes(pixels * 2 + maskBytes);
    }
    if (pixels > 0) {
        const std::vector<uint8_t> colours = reader_.bytes(pixels * 2);
        shape.colours.resize(pixels);
        for (size_t i = 0; i < pixels; ++i) {
            shape.colours[i] = pixelFrom565(static_cast<uint16_t>(colours[i * 2] | (colours[i * 2 + 1] << 8)));
        }
        shape.mask = reader_.bytes(maskBytes);
        shape.hotX = std::min(header.x, header.width - 1);
        shape.hotY = std::min(header.y, header.height - 1);
    }
    if (level_ >= 15 && !standard_) {
        shape.colourBitmap = readCursorBitmap();
        shape.maskBitmap = readCursorBitmap();
    }
    return shape;
}

// A 20-byte header (type, width, height, bytes per row; planes and bits per pixel as 16-bit fields), then the bits.
std::optional<CursorBitmap> UpdateDecoder::readCursorBitmap() {
    CursorBitmap bitmap;
    bitmap.type = reader_.u32le();
    bitmap.width = reader_.u32le();
    bitmap.height = reader_.u32le();
    bitmap.bytesPerRow = static_cast<int32_t>(reader_.u32le());
    const uint32_t planesAndBits = reader_.u32le();
    bitmap.planes = static_cast<uint16_t>(planesAndBits);
    bitmap.bitsPerPixel = static_cast<uint16_t>(planesAndBits >> 16);
    if (bitmap.bytesPerRow <= 0) {
        return std::nullopt;
    }
    const uint64_t size = static_cast<uint64_t>(bitmap.bytesPerRow) * bitmap.height;
    if (size > kMaxCursorBytes) {
        refuseCursorBytes(size);
    }
    bitmap.bits = reader_.bytes(static_cast<size_t>(size));
    return bitmap;
}

}  // namespace rurovaz::viewer
