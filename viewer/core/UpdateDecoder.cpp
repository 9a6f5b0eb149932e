#include "viewer/core/UpdateDecoder.h"

#include <algorithm>
#include <array>

#include "common/cipher/SealedCipher.h"
#include "common/core/Log.h"
#include "common/core/StringStorage.h"
#include "viewer/core/SessionError.h"

namespace rurovaz::viewer {

UpdateDecoder::UpdateDecoder(StreamReader& reader, SealedCipher& cipher, Framebuffer& framebuffer)
    : reader_(reader), cipher_(cipher), framebuffer_(framebuffer), tight_(reader, framebuffer) {}

void UpdateDecoder::setAgentLevel(int level) {
    level_ = level;
    tight_.setUncompressedThreshold(level >= 24 ? 128 : 12);
}

Rect UpdateDecoder::readHeader(int32_t& encodingOut) {
    std::array<uint8_t, 8> masked{};
    reader_.read(masked);
    const uint16_t mask = cipher_.rectangleMask();
    std::array<int, 4> fields{};
    for (size_t i = 0; i < fields.size(); ++i) {
        const uint16_t word = static_cast<uint16_t>(masked[i * 2] | (masked[i * 2 + 1] << 8));
        fields[i] = static_cast<uint16_t>(~(word ^ mask));
    }
    encodingOut = static_cast<int32_t>(reader_.u32());
    return Rect{fields[0], fields[1], fields[2], fields[3]};
}

UpdateResult UpdateDecoder::decode() {
    UpdateResult result;
    reader_.u8();  // padding
    result.rectangleCount = reader_.u16();
    for (int i = 0; i < result.rectangleCount; ++i) {
        int32_t kind = 0;
        const Rect rect = readHeader(kind);
        switch (kind) {
            case encoding::kLastRect:
                return result;
            case encoding::kNewSize:
                framebuffer_.resize(rect.width, rect.height);
                result.newSize = Rect{0, 0, rect.width, rect.height};
                return result;
            case encoding::kRichCursor:
                skipRichCursor(rect);
                break;
            case encoding::kPointerPosition:
                result.pointer = Rect{std::clamp(rect.x, 0, std::max(framebuffer_.width() - 1, 0)),
                                      std::clamp(rect.y, 0, std::max(framebuffer_.height() - 1, 0)), 0, 0};
                break;
            case encoding::kCopyRect: {
                const int sourceX = reader_.u16();
                const int sourceY = reader_.u16();
                if (framebuffer_.copyWithin(rect, sourceX, sourceY)) {
                    result.drawn.push_back(rect);
                } else {
                    Log::write("Error in blit in ClientConnection::CopyRect\n");
                }
                break;
            }
            case encoding::kTight:
                if (tight_.decode(rect)) {
                    result.drawn.push_back(framebuffer_.clip(rect));
                }
                break;
            default:
                throw SessionError(StringStorage::format("Upsupported Decoding %d", kind).str());
        }
    }
    return result;
}

// The shape is shown by the cursor display; here it is read whole so the stream stays in step.
void UpdateDecoder::skipRichCursor(const Rect& header) {
    const uint64_t width = static_cast<uint64_t>(header.width);
    const uint64_t height = static_cast<uint64_t>(header.height);
    reader_.skip(width * height * 2 + (width + 7) / 8 * height);
    if (level_ >= 15) {
        skipCursorBitmap();
        skipCursorBitmap();
    }
}

void UpdateDecoder::skipCursorBitmap() {
    reader_.u32le();  // type
    reader_.u32le();  // width
    const int32_t height = static_cast<int32_t>(reader_.u32le());
    const int32_t bytesPerRow = static_cast<int32_t>(reader_.u32le());
    reader_.u32le();  // planes and bits per pixel
    if (bytesPerRow <= 0 || height <= 0) {
        return;
    }
    const uint64_t size = static_cast<uint64_t>(bytesPerRow) * static_cast<uint64_t>(height);
    if (size > kMaxCursorBytes) {
        throw SessionError(
            StringStorage::format("cursor bitmap of %llu bytes refused", static_cast<unsigned long long>(size)).str());
    }
    reader_.skip(size);
}

}  // namespace rurovaz::viewer
