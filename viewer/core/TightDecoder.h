#pragma once

#include <turbojpeg.h>
#include <zlib.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "viewer/core/Framebuffer.h"
#include "viewer/core/PaletteRows.h"
#include "viewer/core/Pixel565.h"
#include "viewer/core/PixelFormat.h"
#include "viewer/core/ScratchBuffer.h"
#include "viewer/core/StreamReader.h"

namespace rurovaz::viewer {

// JPEG pictures of at least `minPixels` are decoded by `helpers` helper
// threads, each straight into its own area of the framebuffer; with no
// helpers every picture is decoded in turn on the session thread.
struct ParallelPictures {
    int helpers = 0;
    int minPixels = 0;

    // One helper less than the usable processors (at most kMaxHelpers): none on one processor.
    static ParallelPictures forThisMachine();
    static constexpr int kMaxHelpers = 3;
    // The agent's own tile (128 x 32). Smaller pictures decode in about the time a hand-off costs; from here on
    // replays of agent sessions with photos gained wall time (about 0.65 of serial on one helper).
    static constexpr int kMinPixels = 128 * 32;
};

// Tight rectangles straight into the framebuffer: fill, JPEG, WebP, and basic
// compression with the copy, palette or gradient filter. The four zlib streams
// live as long as the decoder; only the agent's reset bits end them. A
// rectangle that is refused is still read whole when its length is known, so
// the stream stays in step.
class TightDecoder {
public:
    // Compressed bytes are read and inflated this many at a time at most: inflate's fast loop runs only while its
    // input lasts, so small portions cost a slow step at each end.
    static constexpr size_t kInputPortion = 64 * 1024;
    static constexpr size_t kOutputBudget = 409600;
    // Requests to grow a buffer to this size or more end the session.
    static constexpr uint64_t kMaxBuffer = uint64_t{1} << 31;

    TightDecoder(StreamReader& reader, Framebuffer& framebuffer);
    ~TightDecoder();
    TightDecoder(const TightDecoder&) = delete;
    TightDecoder& operator=(const TightDecoder&) = delete;

    // Data shorter than this arrives without compression.
    void setUncompressedThreshold(size_t bytes) { threshold_ = bytes; }
    // Off, kind 3 is basic compression on stream 3 (the public Tight definition) instead of WebP.
    void setWebp(bool on) { webp_ = on; }
    // The session's pixel format: 32-bit pixels arrive as three bytes, red, green, blue.
    void setPixelFormat(PixelFormat format) { format_ = format; }
    void setParallelPictures(const ParallelPictures& parallel);

    // Reads one Tight rectangle and draws it. False when it was refused or
    // abandoned (logged); the picture is then left as it was.
    bool decode(const Rect& rect);

    // The compact length: 1 to 3 bytes, 7 bits each, least significant first; the third byte gives 8 bits.
    static uint32_t readCompactLength(StreamReader& reader);

private:
    enum class Filter { Copy, Palette, Gradient };

    bool resetStreams(uint8_t control);
    bool decodeFill(const Rect& rect);
    bool decodeJpeg(const Rect& rect);
    bool decodeWebp(const Rect& rect);
    // A JPEG or WebP picture's compact length; 0 (logged) when it is empty.
    uint32_t readPictureLength();
    // Reads a JPEG or WebP picture's bytes into readBuffer_; false (logged) when it is empty.
    bool readPicture();
    size_t pixelBytes() const { return format_ == PixelFormat::Rgb565 ? 2 : 3; }
    uint32_t readPixel();
    static void convertRgbRow(const uint8_t* source, int width, uint8_t* target);
    void convertGradientRgbRow(const uint8_t* source, int width, uint8_t* target);
    // Reads the JPEG picture into a buffer of its own and leaves its decoding to a helper thread.
    bool decodeJpegElsewhere(const Rect& rect, uint32_t length);
    std::shared_ptr<ScratchBuffer> takeSpareBuffer();
    void giveBack(std::shared_ptr<ScratchBuffer> buffer);
    bool readFilter();
    bool decodeBasic(const Rect& rect, int streamIndex, bool explicitFilter);
    bool decodeCompressed(const Rect& rect, int streamIndex, size_t rowSize);
    bool startStream(int streamIndex);
    void convertRows(const Rect& rect, int firstRow, int rowCount, const uint8_t* data, size_t rowSize);
    void convertGradientRow(const uint8_t* source, int width, uint8_t* target);

    // Grows `buffer` to at least `size` bytes (to size + 256 when it grows); `owner` names it in the session-ending
    // text.
    static void ensureBuffer(ScratchBuffer& buffer, uint64_t size, const char* owner);

    StreamReader& reader_;
    Framebuffer& framebuffer_;
    size_t threshold_ = 12;
    bool webp_ = true;
    PixelFormat format_ = PixelFormat::Rgb565;
    bool draw_ = true;  // false while a refused rectangle is read through

    std::array<z_stream, 4> streams_{};
    std::array<bool, 4> started_{};
    int parallelMinPixels_ = 0;
    std::mutex spareMutex_;
    std::vector<std::shared_ptr<ScratchBuffer>> spareBuffers_;  // for pictures on helper threads, reused

    Filter filter_ = Filter::Copy;
    int bitsPerPixel_ = 16;
    std::array<uint32_t, 256> palette_{};
    int paletteSize_ = 0;                // entries from here on are 0
    ShuffleTables shuffleTables_{};      // the first 16 colours, for rows whose indexes are all below 16
    bool badIndex_ = false;              // a palette index at or above the colour count was met
    std::vector<uint16_t> previousRow_;  // gradient: the row above, as red, green, blue components

    ScratchBuffer input_;  // compressed bytes, up to kInputPortion
    // Uncompressed data, inflate output, JPEG and WebP pictures. Rows are converted from here straight into the
    // framebuffer, so no second buffer is needed.
    ScratchBuffer readBuffer_;
    size_t pictureSize_ = 0;
};

}  // namespace rurovaz::viewer
