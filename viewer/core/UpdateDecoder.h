#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "viewer/core/Framebuffer.h"
#include "viewer/core/HextileDecoder.h"
#include "viewer/core/PixelFormat.h"
#include "viewer/core/RemoteCursor.h"
#include "viewer/core/StreamReader.h"
#include "viewer/core/TightDecoder.h"
#include "viewer/core/ZrleDecoder.h"

namespace rurovaz {
class SealedCipher;
}

namespace rurovaz::viewer {

namespace encoding {
constexpr int32_t kRaw = 0;
constexpr int32_t kCopyRect = 1;
constexpr int32_t kHextile = 5;
constexpr int32_t kTight = 7;
constexpr int32_t kZrle = 16;
constexpr int32_t kRichCursor = -239;
constexpr int32_t kPointerPosition = -232;
constexpr int32_t kLastRect = -224;
constexpr int32_t kNewSize = -223;
constexpr int32_t kExtendedDesktopSize = -308;
// Pseudo-encodings that only ask: JPEG quality level 0..9 and compression level 0..9 added to these.
constexpr int32_t kJpegQuality0 = -32;
constexpr int32_t kCompressLevel0 = -256;
}  // namespace encoding

struct StandardOptions;

// What a standard session asks for in SetEncodings: the preferred encoding
// first, then the other rectangle encodings this decoder reads, then the
// pseudo-encodings (cursor, last rectangle, both desktop sizes, and the JPEG
// quality and compression levels when set).
std::vector<int32_t> standardEncodings(const StandardOptions& options);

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

    // The pixel format the session asked for (5-6-5 unless told); every decoder and the cursor read it.
    void setPixelFormat(PixelFormat format);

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
    // Raw, Hextile and ZRLE, which a standard server sends: the rectangle must lie inside the picture.
    template <typename Draw>
    void drawInside(const Rect& rect, const char* name, UpdateResult& result, Draw draw);
    void raw(const Rect& rect);
    void resize(const Rect& size, UpdateResult& result);
    // The screens of an extended desktop size: read through; only the whole size is used.
    void readScreens();
    static void remember(std::optional<Rect> area, UpdateResult& result);

    StreamReader& reader_;
    SealedCipher& cipher_;
    Framebuffer& framebuffer_;
    TightDecoder tight_;
    HextileDecoder hextile_;
    ZrleDecoder zrle_;
    ScratchBuffer rawRow_{4096};
    PixelFormat format_ = PixelFormat::Rgb565;
    RemoteCursor cursor_;
    int level_ = 0;
    bool standard_ = false;
    std::optional<uint16_t> fixedMask_;
    std::optional<bool> pendingCursorDrawn_;
};

}  // namespace rurovaz::viewer
