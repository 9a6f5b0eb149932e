#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "viewer/core/Framebuffer.h"
#include "viewer/core/RemoteCursor.h"
#include "viewer/core/StreamReader.h"
#include "viewer/core/TightDecoder.h"

namespace rurovaz {
class SealedCipher;
}

namespace rurovaz::viewer {

namespace encoding {
constexpr int32_t kCopyRect = 1;
constexpr int32_t kTight = 7;
constexpr int32_t kRichCursor = -239;
constexpr int32_t kPointerPosition = -232;
constexpr int32_t kLastRect = -224;
constexpr int32_t kNewSize = -223;
}  // namespace encoding

// What one FramebufferUpdate did.
struct UpdateResult {
    int rectangleCount = 0;           // as announced
    std::vector<Rect> drawn;          // framebuffer areas changed by rectangles and the drawn cursor, to be repainted
    std::optional<Rect> newSize;      // width and height of a new-framebuffer-size rectangle
    std::optional<Rect> pointer;      // last pointer position (x, y), clamped into the picture
    bool cursorShape = false;         // a new cursor shape arrived (see cursor().shape())
    std::optional<bool> cursorDrawn;  // the pending cursor mode applied by this update
};

// Reads one FramebufferUpdate (after its type byte) and draws it into the
// framebuffer. Rectangle headers are unmasked with the cipher's rectangle mask.
class UpdateDecoder {
public:
    // Bytes of a cursor shape or of one of its bitmaps beyond this end the session instead of being read.
    static constexpr uint64_t kMaxCursorBytes = uint64_t{16} << 20;

    UpdateDecoder(StreamReader& reader, SealedCipher& cipher, Framebuffer& framebuffer);

    // From this level on cursor shapes carry two bitmaps, and data below 128
    // bytes (instead of 12) arrives uncompressed.
    void setAgentLevel(int level);

    // The public Tight form: headers big-endian and not masked, the 12-byte
    // uncompressed threshold at every level, kind 3 as basic compression, and
    // cursor shapes without bitmaps.
    void setStandardForm(bool standard);

    // Unmasks headers with this mask instead of the cipher's (a recording
    // whose hand-shake records are not part of it). Empty: the cipher's.
    void setFixedMask(std::optional<uint16_t> mask) { fixedMask_ = mask; }

    // Which JPEG pictures helper threads decode (by default as many helpers as this machine has spare processors).
    void setParallelPictures(const ParallelPictures& parallel) { tight_.setParallelPictures(parallel); }

    UpdateResult decode();

    RemoteCursor& cursor() { return cursor_; }

    // A cursor-mode change (drawn into the picture, or shown as the local
    // mouse cursor) waits for the next update with rectangles and is applied
    // before its first rectangle.
    void setPendingCursorMode(bool drawn) { pendingCursorDrawn_ = drawn; }

private:
    void applyForm();
    Rect readHeader(int32_t& encodingOut);
    CursorShape readCursorShape(const Rect& header);
    std::optional<CursorBitmap> readCursorBitmap();
    void copyRect(const Rect& rect, UpdateResult& result);
    void tight(const Rect& rect, UpdateResult& result);
    static void remember(std::optional<Rect> area, UpdateResult& result);

    StreamReader& reader_;
    SealedCipher& cipher_;
    Framebuffer& framebuffer_;
    TightDecoder tight_;
    RemoteCursor cursor_;
    int level_ = 0;
    bool standard_ = false;
    std::optional<uint16_t> fixedMask_;
    std::optional<bool> pendingCursorDrawn_;
};

}  // namespace rurovaz::viewer
