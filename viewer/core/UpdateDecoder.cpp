/*
 * Turns one screen update from the stream into framebuffer changes and a report of what to
 * repaint. decode() takes the rectangle count, then reads a header per rectangle and lets its kind
 * choose between the Tight, Hextile and ZRLE decoders and the raw, copy, size and cursor handling
 * here. The pixel format, agent level and standard form decide how many bytes are read, so they
 * must match what the server sends before decode() runs, or the stream falls out of step. Pixel
 * drawing is bracketed by beginRectangle() and endRectangle() on the cursor, which shares the
 * picture.
 */
#include "viewer/core/UpdateDecoder.h"

#include <algorithm>
#include <array>

#include "common/cipher/SealedCipher.h"
#include "common/core/Log.h"
#include "common/core/StringStorage.h"
#include "viewer/core/SessionConfig.h"
#include "viewer/core/SessionError.h"

namespace rurovaz::viewer {
namespace {

// Never returns, so callers can go straight on to their read after the size check.
void refuseCursorBytes(uint64_t size) {
    Log::write("cursor of %llu bytes refused", static_cast<unsigned long long>(size));
    throw SessionError(
        StringStorage::format("cursor of %llu bytes refused", static_cast<unsigned long long>(size)).str());
}

}  // namespace

std::vector<int32_t> standardEncodings(const StandardOptions& options) {
    std::vector<int32_t> list{options.preferredEncoding};
    for (const int32_t kind :
         {encoding::kTight, encoding::kZrle, encoding::kHextile, encoding::kCopyRect, encoding::kRaw}) {
        // The preferred kind already leads the list and must not appear twice: with ZRLE preferred
        // the order is ZRLE, Tight, Hextile, CopyRect, Raw.
        if (kind != options.preferredEncoding) {
            list.push_back(kind);
        }
    }
    list.insert(list.end(),
                {encoding::kRichCursor, encoding::kLastRect, encoding::kNewSize, encoding::kExtendedDesktopSize});
    if (options.jpegQuality) {
        list.push_back(encoding::kJpegQuality0 + std::clamp(*options.jpegQuality, 0, 9));
    }
    // The clamp keeps the sum in the ten values from -256 to -247. An unclamped level of 17 would
    // give -239, which asks for kRichCursor instead.
    if (options.compressLevel) {
        list.push_back(encoding::kCompressLevel0 + std::clamp(*options.compressLevel, 0, 9));
    }
    return list;
}

UpdateDecoder::UpdateDecoder(StreamReader& reader, SealedCipher& cipher, Framebuffer& framebuffer)
    : reader_(reader),
      cipher_(cipher),
      framebuffer_(framebuffer),
      tight_(reader, framebuffer),
      hextile_(reader, framebuffer),
      zrle_(reader, framebuffer),
      cursor_(framebuffer) {
    // Hands the default format to the three decoders. applyForm() is not run here, so tight_ keeps
    // its own threshold and WebP settings until a level or form is set.
    setPixelFormat(format_);
}

void UpdateDecoder::setPixelFormat(PixelFormat format) {
    format_ = format;
    tight_.setPixelFormat(format);
    hextile_.setPixelFormat(format);
    zrle_.setPixelFormat(format);
}

void UpdateDecoder::setAgentLevel(int level) {
    level_ = level;
    applyForm();
}

void UpdateDecoder::setStandardForm(bool standard) {
    standard_ = standard;
    applyForm();
}

// Both setters end here, so their order doesn't matter: level 24 gives a threshold of 128, and the
// standard form brings it back to 12 whichever was set first.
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
        // Undoes the mask by XOR and then inversion. With mask 0x00FF the bytes 10 FF form 0xFF10,
        // the XOR gives 0xFFEF and the inversion 0x0010, so 16. The cast drops the high bits that
        // ~ sets after promotion to int.
        fields[i] = static_cast<uint16_t>(~(word ^ fixedMask_.value_or(cipher_.rectangleMask())));
    }
    // The kind is not masked in either form. The signed cast makes pseudo-encodings negative:
    // 0xFFFFFF11 becomes -239, kRichCursor.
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
        // A destructor covers the early returns and a SessionError thrown midway as well as the
        // normal end.
        Framebuffer& framebuffer;
        ~PicturesLanded() { framebuffer.tasks().waitForAll(); }
    } landed{framebuffer_};
    UpdateResult result;
    reader_.u8();  // padding
    result.rectangleCount = reader_.u16();
    // Tests whether a mode is pending, not which one. An update without rectangles leaves it
    // pending, and the reset below makes it apply once.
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
        const bool standardOnly = kind == encoding::kRaw || kind == encoding::kHextile || kind == encoding::kZrle ||
                                  kind == encoding::kExtendedDesktopSize;
        if (standardOnly && !standard_) {
            throw SessionError(StringStorage::format("Upsupported Decoding %d", kind).str());
        }
        switch (kind) {
            // Ends the update before the announced count is reached. rectangleCount keeps the
            // announced number, so it can't be used as the number of rectangles read.
            case encoding::kLastRect:
                return result;
            case encoding::kNewSize:
                resize(rect, result);
                // In an agent session a new size is the last thing read from an update; a standard
                // server's further rectangles are still to come and must be read.
                if (!standard_) {
                    return result;
                }
                break;
            case encoding::kExtendedDesktopSize:
                // Read before the size is looked at, because the screen list follows even when the
                // size is then ignored.
                readScreens();
                // A refused request of ours (status in y) leaves the size as it is, and so does a new screen
                // layout of the same size (servers announce the layout right after SetEncodings): the picture stays.
                if (rect.y == 0 && (rect.width != framebuffer_.width() || rect.height != framebuffer_.height())) {
                    resize(rect, result);
                }
                break;
            case encoding::kRichCursor:
                remember(cursor_.setShape(readCursorShape(rect)), result);
                result.cursorShape = true;
                break;
            case encoding::kPointerPosition: {
                // The inner max keeps the upper bound at 0 for an empty picture, since std::clamp
                // needs a range that isn't reversed. In a picture 1920 wide, x 1920 becomes 1919.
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
            case encoding::kRaw:
                drawInside(rect, "Raw", result, [this](const Rect& r) { raw(r); });
                break;
            case encoding::kHextile:
                drawInside(rect, "Hextile", result, [this](const Rect& r) { hextile_.decode(r); });
                break;
            case encoding::kZrle:
                drawInside(rect, "ZRLE", result, [this](const Rect& r) { zrle_.decode(r); });
                break;
            default:
                throw SessionError(StringStorage::format("Upsupported Decoding %d", kind).str());
        }
    }
    return result;
}

// The source position is the whole payload, so a failed copy can be logged and the session go on
// with the stream in step. The cursor is told of both areas before the copy, which reads one and
// writes the other; one endRectangle() ends both.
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

void UpdateDecoder::resize(const Rect& size, UpdateResult& result) {
    framebuffer_.resize(size.width, size.height);
    result.newSize = Rect{0, 0, size.width, size.height};
    // Comes after the framebuffer's resize, so the cursor meets the new picture and not the old
    // one.
    remember(cursor_.pictureReplaced(), result);
}

void UpdateDecoder::readScreens() {
    const uint8_t screens = reader_.u8();
    // Three bytes of padding, then 16 bytes per screen: two screens skip 35 bytes.
    reader_.skip(3 + uint64_t{screens} * 16);
}

template <typename Draw>
void UpdateDecoder::drawInside(const Rect& rect, const char* name, UpdateResult& result, Draw draw) {
    // Checked before anything is read or drawn, because raw() computes its row addresses from the
    // rectangle without a check of its own.
    if (!framebuffer_.contains(rect)) {
        throw SessionError(StringStorage::format("%s rectangle %dx%d at %d,%d outside the %dx%d picture", name,
                                                 rect.width, rect.height, rect.x, rect.y, framebuffer_.width(),
                                                 framebuffer_.height())
                               .str());
    }
    cursor_.beginRectangle(rect);
    draw(rect);
    remember(rect, result);
    remember(cursor_.endRectangle(), result);
}

// Row by row through one row of scratch, so the framebuffer is never locked while the network is waited for.
void UpdateDecoder::raw(const Rect& rect) {
    const size_t rowBytes = static_cast<size_t>(rect.width) * bytesPerPixel(format_);
    rawRow_.growTo(rowBytes);
    for (int y = rect.y; y < rect.y + rect.height; ++y) {
        reader_.read({rawRow_.data(), rowBytes});
        AutoLock guard(framebuffer_.lock());
        // Rows hold 4 bytes per pixel whatever the incoming format. The row address is taken
        // afresh under each lock, so no pointer is kept while the lock is free.
        convertPixelRow(format_, rawRow_.data(), rect.width, framebuffer_.row(y) + static_cast<size_t>(rect.x) * 4);
    }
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
    // Mask rows are padded to whole bytes: a 33x32 cursor has 5 bytes per row, so 160 bytes of
    // mask after 2112 bytes of 5-6-5 colours.
    const size_t maskBytes = static_cast<size_t>((header.width + 7) / 8) * static_cast<size_t>(header.height);
    const size_t pixelBytes = bytesPerPixel(format_);
    if (pixels * pixelBytes + maskBytes > kMaxCursorBytes) {
        refuseCursorBytes(pixels * pixelBytes + maskBytes);
    }
    if (pixels > 0) {
        const std::vector<uint8_t> colours = reader_.bytes(pixels * pixelBytes);
        shape.colours.resize(pixels);
        for (size_t i = 0; i < pixels; ++i) {
            shape.colours[i] = framebufferPixel(format_, colours.data() + i * pixelBytes);
        }
        shape.mask = reader_.bytes(maskBytes);
        // Keeps the hot spot on the shape: x 40 in a width of 32 becomes 31. An empty shape never
        // gets here, so width - 1 can't be negative.
        shape.hotX = std::min(header.x, header.width - 1);
        shape.hotY = std::min(header.y, header.height - 1);
    }
    // Read after the mask and also for an empty shape; skipping them would leave their bytes to be
    // taken for the next rectangle header.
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
    // Zero or a negative row size means no bitmap, with nothing after the header. The check also
    // keeps a negative value out of the unsigned product below.
    if (bitmap.bytesPerRow <= 0) {
        return std::nullopt;
    }
    // Multiplied in 64 bits so the limit sees the true size: 65536 rows of 65536 bytes would wrap
    // to 0 in 32 bits.
    const uint64_t size = static_cast<uint64_t>(bitmap.bytesPerRow) * bitmap.height;
    if (size > kMaxCursorBytes) {
        refuseCursorBytes(size);
    }
    bitmap.bits = reader_.bytes(static_cast<size_t>(size));
    return bitmap;
}

}  // namespace rurovaz::viewer
