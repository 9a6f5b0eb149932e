/*
 * Reads one Tight rectangle after another from the session's byte stream and turns it into
 * framebuffer pixels. decode reads the control byte, ends the zlib streams it names, then hands
 * over to the fill, JPEG, WebP or basic path. The basic path reads an optional filter, takes raw
 * or inflated rows into readBuffer_, and convertRows writes them to the picture. zlib streams
 * carry their history from rectangle to rectangle, so even a rectangle that will not be drawn has
 * to pass through the same reads. Large JPEG pictures may go to the framebuffer's helper threads,
 * which share the spare buffer list with the session thread.
 */
#include "viewer/core/TightDecoder.h"

#include <webp/decode.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "common/core/Log.h"
#include "common/core/StringStorage.h"
#include "platform/system/Processors.h"
#include "viewer/core/PaletteRows.h"
#include "viewer/core/SessionError.h"

namespace rurovaz::viewer {
namespace {

// These are values of the control byte's upper four bits. Values 0 to 7 mean basic compression,
// except that 3 means WebP while webp_ is on; 10 and above are refused.
constexpr int kFill = 8;
constexpr int kJpeg = 9;
constexpr int kWebp = 3;
constexpr int kFirstBadKind = 10;

// Filter codes as they arrive in the byte after the control byte, which is present when bit 2 of
// the kind is set.
constexpr uint8_t kFilterCopy = 0;
constexpr uint8_t kFilterPalette = 1;
constexpr uint8_t kFilterGradient = 2;

// 5-6-5 components: shift and maximum of red, green, blue.
constexpr std::array<int, 3> kShift{11, 5, 0};
constexpr std::array<int, 3> kMaximum{31, 63, 31};

// Low byte first, whatever the host's own order: the bytes 0x1F 0xF8 give 0xF81F.
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// zlib's own message when it gave one, else its result code; `ending` follows either.
void logZlibError(const char* call, const z_stream& stream, int result, const char* ending) {
    if (stream.msg != nullptr) {
        Log::write("zlib %s() error: %s%s", call, stream.msg, ending);
    } else {
        Log::write("zlib %s() error: %d%s", call, result, ending);
    }
}

// zlib's worst case for `size` bytes plus room for the sync flush that ends each rectangle.
uint64_t largestCompressed(uint64_t size) { return size + (size >> 12) + (size >> 14) + (size >> 25) + 64; }

// One TurboJPEG decompressor for each thread that decodes pictures (the session thread and each helper); null
// (logged) when the library cannot make one.
tjhandle threadDecompressor() {
    // The wrapper ties the library handle to its thread: the destructor runs when the thread ends
    // and frees it there.
    struct Handle {
        Handle() : handle(tjInitDecompress()) {}
        ~Handle() {
            if (handle != nullptr) {
                tjDestroy(handle);
            }
        }
        tjhandle handle;
    };
    // Built on a thread's first call and kept from then on. If creation failed, the handle stays
    // null for that thread, so each later call logs again and its picture is refused.
    thread_local const Handle decompressor;
    if (decompressor.handle == nullptr) {
        Log::write("Decompress Error = %s\n", tjGetErrorStr2(nullptr));
    }
    return decompressor.handle;
}

// True when the picture's header reads and gives the rectangle's size (else logged).
bool jpegFits(const Rect& rect, const uint8_t* data, size_t size) {
    tjhandle jpeg = threadDecompressor();
    if (jpeg == nullptr) {
        return false;
    }
    int width = 0;
    int height = 0;
    int subsampling = 0;
    int colourspace = 0;
    // This parses the header alone, so a mismatch is found before a pixel is written to the
    // framebuffer.
    if (tjDecompressHeader3(jpeg, data, size, &width, &height, &subsampling, &colourspace) != 0) {
        Log::write("Decompress Error = %s\n", tjGetErrorStr2(jpeg));
        return false;
    }
    // tjDecompress2 takes the width and height it is given as the wanted size and may scale the
    // picture to fit them. Demanding equality here keeps a picture of another size from being
    // drawn scaled or covering part of the rectangle.
    if (width != rect.width || height != rect.height) {
        Log::write("JPEG picture of %dx%d for a %dx%d rectangle; not drawn", width, height, rect.width, rect.height);
        return false;
    }
    return true;
}

// Decodes straight into the framebuffer at `target` with its row pitch; false (logged) on the library's failure.
bool decompressJpeg(const uint8_t* data, size_t size, uint8_t* target, size_t stride, const Rect& rect) {
    tjhandle jpeg = threadDecompressor();
    if (jpeg == nullptr) {
        return false;
    }
    // BGRX is the byte order convertRgbRow writes too: blue, green, red, one unused byte. Passing
    // the framebuffer's pitch makes each decoded row land under the one before it without a copy.
    // The fast upsampling flag gives up some colour smoothness for speed.
    if (tjDecompress2(jpeg, data, size, target, rect.width, static_cast<int>(stride), rect.height, TJPF_BGRX,
                      TJFLAG_FASTUPSAMPLE) != 0) {
        Log::write("Decompress Error = %s\n", tjGetErrorStr2(jpeg));
        return false;
    }
    return true;
}

}  // namespace

// With 8 usable processors this gives min(7, 3) = 3 helpers, with 2 it gives 1, and with 1 it
// gives 0, which keeps decodeJpeg on its serial path.
ParallelPictures ParallelPictures::forThisMachine() {
    return ParallelPictures{std::min(platform::usableProcessors() - 1, kMaxHelpers), kMinPixels};
}

// The first size of readBuffer_ matters: decodeBasic reads short uncompressed data into it without
// calling ensureBuffer. A threshold set through setUncompressedThreshold must therefore not exceed
// 4096.
TightDecoder::TightDecoder(StreamReader& reader, Framebuffer& framebuffer)
    : reader_(reader), framebuffer_(framebuffer), input_(4096), readBuffer_(4096) {
    setParallelPictures(ParallelPictures::forThisMachine());
}

// The wait has to come first, because queued tasks hold a plain pointer to this decoder and call
// giveBack on it. Then inflateEnd runs for just those streams that were started, as the others
// hold no zlib state.
TightDecoder::~TightDecoder() {
    // Pictures still on helper threads give their buffers back to this decoder.
    framebuffer_.tasks().waitForAll();
    for (size_t i = 0; i < streams_.size(); ++i) {
        if (started_[i]) {
            inflateEnd(&streams_[i]);
        }
    }
}

// The helper count lives in the framebuffer's task queue and the pixel limit in this decoder;
// decodeJpeg consults both for each picture.
void TightDecoder::setParallelPictures(const ParallelPictures& parallel) {
    framebuffer_.tasks().setHelpers(parallel.helpers);
    parallelMinPixels_ = parallel.minPixels;
}

// The spare 256 bytes save a new allocation when sizes creep upward: asking for 5000 bytes of a
// 4096-byte buffer grows it to 5256, and a later request for 5200 returns at once. A size equal to
// the present one also grows the buffer. Both failures throw SessionError, so they end the session
// and not just the rectangle.
void TightDecoder::ensureBuffer(ScratchBuffer& buffer, uint64_t size, const char* owner) {
    if (size < buffer.size()) {
        return;
    }
    // Sizes are 64 bits wide here, so adding 256 to a 32-bit length from the wire cannot wrap
    // round and slip under the limit.
    if (size + 256 >= kMaxBuffer) {
        throw SessionError(StringStorage::format("%s : 너무 큰 buf 사이즈가 넘어옴", owner).str());
    }
    try {
        buffer.growTo(static_cast<size_t>(size) + 256);
    } catch (const std::bad_alloc&) {
        throw SessionError(StringStorage::format("%s : 메모리할당 에러", owner).str());
    }
}

// The top bit of the first two bytes says that another byte follows. For 0x90 0x4E the first gives
// 16 and the second 78 * 128 = 9984, together 10000. The largest result has 14 + 8 = 22 bits,
// 4194303.
uint32_t TightDecoder::readCompactLength(StreamReader& reader) {
    uint32_t length = 0;
    for (int i = 0; i < 3; ++i) {
        const uint8_t byte = reader.u8();
        // The third byte has no continuation bit: all eight bits count, which is why it is handled
        // before the masking below.
        if (i == 2) {
            return length | (uint32_t{byte} << 14);
        }
        length |= uint32_t{byte & 0x7Fu} << (7 * i);
        if ((byte & 0x80) == 0) {
            break;
        }
    }
    return length;
}

// Bits 0 to 3 of the control byte each end one zlib stream, whatever kind of rectangle follows:
// 0x85 ends streams 0 and 2 and then announces a fill. An ended stream is not restarted here;
// startStream does that when a rectangle next needs it. Streams that were not started are passed
// over.
bool TightDecoder::resetStreams(uint8_t control) {
    for (int i = 0; i < 4; ++i) {
        if ((control & (1 << i)) && started_[i]) {
            started_[i] = false;
            const int result = inflateEnd(&streams_[i]);
            if (result != Z_OK) {
                logZlibError("inflateEnd", streams_[i], result, "\n");
                return false;
            }
        }
    }
    return true;
}

// The order of reads is fixed by the wire: control byte, then whatever the kind calls for. draw_
// is set first because the methods below consult it to read without drawing.
bool TightDecoder::decode(const Rect& rect) {
    // A rectangle outside the picture is read through (its bytes still feed the zlib streams) but not drawn.
    draw_ = framebuffer_.contains(rect);
    if (!draw_) {
        Log::write("Tight rectangle %dx%d at %d,%d lies outside the %dx%d picture; not drawn", rect.width, rect.height,
                   rect.x, rect.y, framebuffer_.width(), framebuffer_.height());
    }
    const uint8_t control = reader_.u8();
    if (!resetStreams(control)) {
        return false;
    }
    // A control byte of 0x50 gives kind 5, so the basic path uses stream 5 & 3 = 1 and, as bit 2
    // is set, reads a filter byte.
    const int kind = control >> 4;
    bool drawn = false;
    if (kind == kFill) {
        drawn = decodeFill(rect);
    } else if (kind == kJpeg) {
        drawn = decodeJpeg(rect);
    } else if (kind == kWebp && webp_) {
        drawn = decodeWebp(rect);
    } else if (kind >= kFirstBadKind) {
        Log::write("Tight encoding: bad subencoding value received.\n");
    } else {
        drawn = decodeBasic(rect, kind & 3, (kind & 4) != 0);
    }
    // A path may succeed in reading a rectangle that lies outside the picture, for example a fill,
    // so draw_ has the last word on the result.
    return drawn && draw_;
}

bool TightDecoder::decodeFill(const Rect& rect) {
    // The pixel is read before draw_ is looked at, so its bytes leave the stream in either case.
    const uint32_t pixel = readPixel();
    if (draw_) {
        framebuffer_.fill(rect, pixel);
    }
    return true;
}

// Takes two or three bytes by the session's format; fills and palette entries both come through
// here. Three bytes arrive red first and become 0x00RRGGBB: 0x12 0x34 0x56 gives 0x123456.
uint32_t TightDecoder::readPixel() {
    std::array<uint8_t, 3> pixel{};
    reader_.read({pixel.data(), pixelBytes()});
    if (pixelBytes() == 3) {
        return uint32_t{pixel[2]} | (uint32_t{pixel[1]} << 8) | (uint32_t{pixel[0]} << 16);
    }
    return pixelFrom565(le16(pixel.data()));
}

// Source pixels are red, green, blue in three bytes; the framebuffer wants blue, green, red and a
// zero byte. The two pointers therefore advance by different steps.
void TightDecoder::convertRgbRow(const uint8_t* source, int width, uint8_t* target) {
    for (int x = 0; x < width; ++x, source += 3, target += 4) {
        target[0] = source[2];
        target[1] = source[1];
        target[2] = source[0];
        target[3] = 0;
    }
}

uint32_t TightDecoder::readPictureLength() {
    const uint32_t length = readCompactLength(reader_);
    if (length == 0) {
        Log::write("Incorrect data received from the server.\n");
    }
    return length;
}

// Leaves the bytes in readBuffer_ and their count in pictureSize_, since the buffer itself is
// usually larger than the picture. Both hold until the next read into that buffer.
bool TightDecoder::readPicture() {
    const uint32_t length = readPictureLength();
    if (length == 0) {
        return false;
    }
    ensureBuffer(readBuffer_, length, "CheckReadBufferSize()");
    reader_.read({readBuffer_.data(), length});
    pictureSize_ = length;
    return true;
}

// Chooses between a helper thread and the session thread. A picture goes to a helper when it will
// be drawn, helpers exist and its area reaches the limit: at the default of 4096 pixels, 128 x 32
// qualifies and 127 x 32 does not. The area is computed in 64 bits so that large sides cannot
// overflow.
bool TightDecoder::decodeJpeg(const Rect& rect) {
    if (draw_ && framebuffer_.tasks().helpers() > 0 &&
        static_cast<int64_t>(rect.width) * rect.height >= parallelMinPixels_) {
        const uint32_t length = readPictureLength();
        if (length == 0) {
            return false;
        }
        return decodeJpegElsewhere(rect, length);
    }
    // The order of the tests matters: readPicture comes first so that the picture's bytes are
    // consumed even when nothing will be drawn.
    if (!readPicture() || !draw_ || !jpegFits(rect, readBuffer_.data(), pictureSize_)) {
        return false;
    }
    AreaLock guard(framebuffer_, rect);
    return decompressJpeg(readBuffer_.data(), pictureSize_, framebuffer_.row(rect.y) + static_cast<size_t>(rect.x) * 4,
                          framebuffer_.stride(), rect);
}

// A picture that fails only while it is decoded is logged by its helper; the rectangle still counts as drawn, and
// the framebuffer holds what serial decoding would have left there.
bool TightDecoder::decodeJpegElsewhere(const Rect& rect, uint32_t length) {
    // The picture needs a buffer of its own, because the session thread goes on to reuse
    // readBuffer_ for the next rectangle while the helper is still decoding.
    std::shared_ptr<ScratchBuffer> picture = takeSpareBuffer();
    ensureBuffer(*picture, length, "CheckReadBufferSize()");
    reader_.read({picture->data(), length});
    // The header is checked on the session thread, so a wrong size can still refuse the rectangle;
    // once the task is queued, decode's result no longer depends on it.
    if (!jpegFits(rect, picture->data(), length)) {
        giveBack(std::move(picture));
        return false;
    }
    AreaLock guard(framebuffer_, rect);
    uint8_t* target = framebuffer_.row(rect.y) + static_cast<size_t>(rect.x) * 4;
    const size_t stride = framebuffer_.stride();
    // The task carries copies of the rectangle, target and pitch, and shares ownership of the
    // picture, so it uses nothing from this call's stack. It does use this decoder and the
    // framebuffer's memory, so both must outlive it. The lambda is mutable so that it can move its
    // buffer into giveBack.
    framebuffer_.tasks().add(rect, [this, picture, length, target, stride, rect]() mutable {
        decompressJpeg(picture->data(), length, target, stride, rect);
        giveBack(std::move(picture));
    });
    return true;
}

// Hands out the buffer returned last, already grown by earlier pictures, or a new one of 4096
// bytes when the list is empty. The caller must still pass it to ensureBuffer. The mutex is needed
// because helpers return buffers while the session thread takes them.
std::shared_ptr<ScratchBuffer> TightDecoder::takeSpareBuffer() {
    std::lock_guard<std::mutex> guard(spareMutex_);
    if (spareBuffers_.empty()) {
        return std::make_shared<ScratchBuffer>(4096);
    }
    std::shared_ptr<ScratchBuffer> buffer = std::move(spareBuffers_.back());
    spareBuffers_.pop_back();
    return buffer;
}

void TightDecoder::giveBack(std::shared_ptr<ScratchBuffer> buffer) {
    std::lock_guard<std::mutex> guard(spareMutex_);
    spareBuffers_.push_back(std::move(buffer));
}

// Decodes into memory that the WebP library allocates, then copies row by row into the
// framebuffer. The picture's bytes are read before draw_ is tested, as with JPEG.
bool TightDecoder::decodeWebp(const Rect& rect) {
    if (!readPicture() || !draw_) {
        return false;
    }
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) {
        Log::write("WebPInitDecoderConfig!\n");
        return false;
    }
    VP8StatusCode status = WebPGetFeatures(readBuffer_.data(), pictureSize_, &config.input);
    if (status != VP8_STATUS_OK) {
        Log::write("WebPGetFeatures Error %d", static_cast<int>(status));
        return false;
    }
    // The copy below moves the rectangle's width and height out of the decoded picture, so both
    // must match or it would read past the decoder's output.
    if (config.input.width != rect.width || config.input.height != rect.height) {
        Log::write("WebP picture of %dx%d for a %dx%d rectangle; not drawn", config.input.width, config.input.height,
                   rect.width, rect.height);
        return false;
    }
    config.output.colorspace = MODE_RGBA;
    status = WebPDecode(readBuffer_.data(), pictureSize_, &config);
    if (status != VP8_STATUS_OK) {
        Log::write("압축 해제 실패. %d", static_cast<int>(status));
        return false;
    }
    // The agent puts blue, green and red where the decoder's RGBA has red, green and blue: copied as they are.
    {
        AreaLock guard(framebuffer_, rect);
        const size_t rowBytes = static_cast<size_t>(rect.width) * 4;
        for (int i = 0; i < rect.height; ++i) {
            // Source and target rows have pitches of their own, so each row's address is computed
            // separately and one copy of the whole block would not do.
            std::memcpy(framebuffer_.row(rect.y + i) + static_cast<size_t>(rect.x) * 4,
                        config.output.u.RGBA.rgba + static_cast<size_t>(i) * config.output.u.RGBA.stride, rowBytes);
        }
    }
    // The library allocated the output buffer in WebPDecode, so it has to be released through the
    // library once the rows are copied.
    WebPFreeDecBuffer(&config.output);
    return true;
}

// Changes the copy-filter defaults that decodeBasic has just set, so it must run after them and
// before the row size is computed. A palette filter alters bitsPerPixel_ as well; the gradient
// filter keeps the pixel format's own width.
bool TightDecoder::readFilter() {
    const uint8_t filter = reader_.u8();
    if (filter == kFilterPalette) {
        // Entries beyond the colours stay black: only what a larger palette before left there is cleared.
        const int colours = reader_.u8() + 1;
        if (paletteSize_ > colours) {
            std::fill(palette_.begin() + colours, palette_.begin() + paletteSize_, 0);
        }
        paletteSize_ = colours;
        for (int i = 0; i < paletteSize_; ++i) {
            palette_[static_cast<size_t>(i)] = readPixel();
        }
        if (paletteSize_ == 1) {
            Log::write("Tight encoding: error receiving palette.\n");
            return false;
        }
        // The tables are built from the finished palette, after the stale entries were cleared,
        // because convertRows uses them in place of palette_ for low indexes.
        shuffleTables_ = shuffleTablesOf(palette_.data());
        filter_ = Filter::Palette;
        // Two colours are packed eight pixels to a byte; from three colours up each pixel is a
        // whole index byte.
        bitsPerPixel_ = paletteSize_ == 2 ? 1 : 8;
    } else if (filter == kFilterCopy) {
        Log::write("TIGHT_FILTER_COPY");
    } else if (filter == kFilterGradient) {
        Log::write("TIGHT_FILTER_GRADIENT");
        filter_ = Filter::Gradient;
    } else {
        Log::write("Tight encoding: unknown filter code received.\n");
        return false;
    }
    return true;
}

// Sets up the per-rectangle state, works out how many bytes the rows take and gets them raw or
// through zlib. The result is false when the filter or data is refused, or when a drawn row held a
// palette index past the colours received.
bool TightDecoder::decodeBasic(const Rect& rect, int streamIndex, bool explicitFilter) {
    filter_ = Filter::Copy;
    bitsPerPixel_ = static_cast<int>(pixelBytes()) * 8;
    badIndex_ = false;
    if (explicitFilter && !readFilter()) {
        return false;
    }
    if (filter_ == Filter::Gradient) {
        // The gradient predicts from the row above, and above the first row everything counts as
        // zero. Three components are kept for each pixel in both pixel formats.
        previousRow_.assign(static_cast<size_t>(rect.width) * 3, 0);
    }
    // Rows are padded to whole bytes: 10 pixels of a two-colour palette take (10 + 7) / 8 = 2
    // bytes. At the default threshold of 12, five such rows (10 bytes) arrive raw and six rows (12
    // bytes) arrive compressed.
    const size_t rowSize = (static_cast<size_t>(rect.width) * static_cast<size_t>(bitsPerPixel_) + 7) / 8;
    const size_t dataSize = static_cast<size_t>(rect.height) * rowSize;
    if (dataSize < threshold_) {
        reader_.read({readBuffer_.data(), dataSize});  // the threshold is far below the buffer's first size
        convertRows(rect, 0, rect.height, readBuffer_.data(), rowSize);
    } else if (!decodeCompressed(rect, streamIndex, rowSize)) {
        return false;
    }
    if (badIndex_) {
        Log::write("Tight encoding: palette index beyond the %d colours received.\n", paletteSize_);
        return false;
    }
    return true;
}

// Starts a stream on first use or after a reset. A stream already running is left alone, since its
// history is what the next compressed bytes refer back to.
bool TightDecoder::startStream(int streamIndex) {
    const size_t i = static_cast<size_t>(streamIndex);
    if (started_[i]) {
        return true;
    }
    // inflateInit reads the allocator and input fields, so they must be cleared first; null
    // allocators make zlib use its own.
    streams_[i] = z_stream{};
    const int result = inflateInit(&streams_[i]);
    if (result != Z_OK) {
        logZlibError("inflateInit", streams_[i], result, ".\n");
        return false;
    }
    // Tight streams never end, so their checksum is never compared: skip computing it.
    inflateValidate(&streams_[i], 0);
    started_[i] = true;
    return true;
}

// Inflates the rectangle in portions and converts rows as soon as they are whole, so memory stays
// bounded however tall the rectangle is. From the length onward, each refusal below still consumes
// the remaining compressed bytes.
bool TightDecoder::decodeCompressed(const Rect& rect, int streamIndex, size_t rowSize) {
    uint32_t remaining = readCompactLength(reader_);
    if (remaining == 0) {
        Log::write("Tight encoding: bad data received from server.\n");
        return false;
    }
    const uint64_t dataSize = static_cast<uint64_t>(rect.height) * rowSize;
    // For 16384 bytes of rows the limit is 16384 + 4 + 1 + 0 + 64 = 16453. A longer claim is
    // skipped before the stream is touched.
    if (remaining > largestCompressed(dataSize)) {
        Log::write("Tight encoding: %u compressed bytes for %llu bytes of rows; rectangle skipped", remaining,
                   static_cast<unsigned long long>(dataSize));
        reader_.skip(remaining);
        return false;
    }
    if (!startStream(streamIndex)) {
        reader_.skip(remaining);
        return false;
    }
    z_stream& stream = streams_[static_cast<size_t>(streamIndex)];
    // Inflated bytes get the share of the budget that fits beside their 32-bit pixels, rounded
    // down to a multiple of four. At 8 bits that is 409600 * 8 / 40 = 81920 bytes, at 16 bits
    // 136532.
    const size_t budget =
        kOutputBudget * static_cast<size_t>(bitsPerPixel_) / static_cast<size_t>(bitsPerPixel_ + 32) / 4 * 4;
    // At least one whole row must fit. What stays in the buffer between passes is then shorter
    // than a row, so inflate has room to write on every pass.
    const size_t outputSize = std::max(budget, rowSize);
    ensureBuffer(readBuffer_, outputSize, "CheckReadBufferSize()");

    size_t filled = 0;
    int rowsDone = 0;
    bool failed = false;
    // A length the stream never backs costs at most one portion.
    input_.growTo(std::min<size_t>(remaining, kInputPortion));
    while (remaining > 0) {
        const size_t portion = std::min<size_t>(remaining, kInputPortion);
        reader_.read({input_.data(), portion});
        remaining -= static_cast<uint32_t>(portion);
        if (failed) {
            continue;  // keep reading the rectangle's bytes, so the next message parses
        }
        stream.next_in = input_.data();
        stream.avail_in = static_cast<uInt>(portion);
        bool outputWasFull = false;
        // Runs again while inflate filled the output, since more may be waiting inside zlib even
        // after the input is used up. An extra pass that finds nothing returns Z_BUF_ERROR, which
        // is why that code is accepted as harmless.
        do {
            stream.next_out = readBuffer_.data() + filled;
            stream.avail_out = static_cast<uInt>(outputSize - filled);
            const int result = inflate(&stream, Z_SYNC_FLUSH);
            if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) {
                logZlibError("inflate", stream, result, ".\n");
                failed = true;
                break;
            }
            outputWasFull = stream.avail_out == 0;
            filled = outputSize - stream.avail_out;
            // Just whole rows are converted, and no more than the rectangle still lacks. With
            // 20-byte rows and 50 bytes filled, two rows are drawn and 10 bytes remain.
            const int completeRows = std::min(static_cast<int>(filled / rowSize), rect.height - rowsDone);
            convertRows(rect, rowsDone, completeRows, readBuffer_.data(), rowSize);
            rowsDone += completeRows;
            const size_t used = static_cast<size_t>(completeRows) * rowSize;
            if (rowsDone == rect.height && filled > used) {
                Log::write("Tight encoding: more data than the rectangle needs.\n");
                failed = true;
                break;
            }
            // The unfinished row moves to the front and the next inflate continues behind it. The
            // two ranges may overlap, so memcpy would not do here.
            std::memmove(readBuffer_.data(), readBuffer_.data() + used, filled - used);
            filled -= used;
        } while (outputWasFull);
    }
    if (failed) {
        return false;
    }
    if (rowsDone != rect.height) {
        Log::write("Tight encoding: wrong number of scan lines.\n");
    }
    return true;
}

// Picks the row converter from filter and pixel format and applies it to rowCount rows starting at
// firstRow of the rectangle. Gradient rows must come in order from the top, because each one
// predicts from previousRow_. For a rectangle that is not drawn nothing is converted, though its
// data was still inflated.
void TightDecoder::convertRows(const Rect& rect, int firstRow, int rowCount, const uint8_t* data, size_t rowSize) {
    if (rowCount <= 0 || !draw_) {
        return;
    }
    bool belowSixteen = false;
    if (filter_ == Filter::Palette && bitsPerPixel_ == 8) {
        // Entries beyond the palette are black; such an index refuses the rectangle once its rows are drawn.
        const uint8_t highest = highestIndex(data, static_cast<size_t>(rowCount) * rowSize);
        // The flag gathers over all the portions of a rectangle: with 5 colours an index of 5 sets
        // it, and later good rows do not clear it.
        badIndex_ = badIndex_ || highest >= paletteSize_;
        // One scan of the block decides for all its rows: a highest index of 15 allows the shuffle
        // tables, 16 needs the full palette.
        belowSixteen = highest < 16;
    }
    AreaLock guard(framebuffer_, Rect{rect.x, rect.y + firstRow, rect.width, rowCount});
    for (int i = 0; i < rowCount; ++i) {
        const uint8_t* source = data + static_cast<size_t>(i) * rowSize;
        uint8_t* target = framebuffer_.row(rect.y + firstRow + i) + static_cast<size_t>(rect.x) * 4;
        if (filter_ == Filter::Gradient && pixelBytes() == 3) {
            convertGradientRgbRow(source, rect.width, target);
        } else if (filter_ == Filter::Gradient) {
            convertGradientRow(source, rect.width, target);
        } else if (filter_ == Filter::Copy && pixelBytes() == 3) {
            convertRgbRow(source, rect.width, target);
        } else if (filter_ == Filter::Copy) {
            convert565Row(source, rect.width, target);
        } else if (bitsPerPixel_ == 1) {
            expandTwoColourRow(source, rect.width, palette_[0], palette_[1], target);
        } else if (belowSixteen) {
            expandSixteenColourRow(source, rect.width, shuffleTables_, target);
        } else {
            expandIndexedRow(source, rect.width, palette_.data(), target);
        }
    }
}

// Each component is the difference from left + above - above-left, clamped to the component's range.
void TightDecoder::convertGradientRow(const uint8_t* source, int width, uint8_t* target) {
    // Left of the first pixel everything counts as zero, so these start afresh on each row.
    std::array<int, 3> left{};
    std::array<int, 3> aboveLeft{};
    for (int x = 0; x < width; ++x, target += 4) {
        const uint16_t difference = le16(source + static_cast<size_t>(x) * 2);
        uint16_t pixel = 0;
        for (size_t c = 0; c < 3; ++c) {
            uint16_t& above = previousRow_[static_cast<size_t>(x) * 3 + c];
            // Example for green: left 60, above 62 and above-left 50 estimate 72, clamped to 63. A
            // difference of 5 makes 68, and 68 & 63 = 4: the sum wraps while the estimate clamps.
            // The mask also drops the bits of higher components that the shift leaves in place.
            const int estimate = std::clamp(left[c] + above - aboveLeft[c], 0, kMaximum[c]);
            const int value = (estimate + (difference >> kShift[c])) & kMaximum[c];
            // previousRow_ is rewritten in place, so the old value must be saved as the next
            // pixel's above-left before the new one replaces it.
            aboveLeft[c] = above;
            above = static_cast<uint16_t>(value);
            left[c] = value;
            pixel = static_cast<uint16_t>(pixel | (value << kShift[c]));
        }
        const uint32_t converted = pixelFrom565(pixel);
        std::memcpy(target, &converted, 4);
    }
}

}  // namespace rurovaz::viewer

namespace rurovaz::viewer {

// The same prediction on 8-bit red, green and blue bytes.
void TightDecoder::convertGradientRgbRow(const uint8_t* source, int width, uint8_t* target) {
    std::array<int, 3> left{};
    std::array<int, 3> aboveLeft{};
    for (int x = 0; x < width; ++x, target += 4) {
        for (size_t c = 0; c < 3; ++c) {
            uint16_t& above = previousRow_[static_cast<size_t>(x) * 3 + c];
            // With left 200, above 100 and above-left 20 the estimate is 280, clamped to 255; a
            // source byte of 3 then gives 258 & 255 = 2.
            const int estimate = std::clamp(left[c] + above - aboveLeft[c], 0, 255);
            const int value = (estimate + source[static_cast<size_t>(x) * 3 + c]) & 255;
            aboveLeft[c] = above;
            above = static_cast<uint16_t>(value);
            left[c] = value;
            // Components run red, green, blue while the framebuffer stores blue first, so red (c =
            // 0) goes to byte 2.
            target[2 - c] = static_cast<uint8_t>(value);
        }
        target[3] = 0;
    }
}

}  // namespace rurovaz::viewer
