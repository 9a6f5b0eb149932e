/*
 * Decodes ZRLE rectangles from the connection straight into the framebuffer. decode() reads the
 * compressed length, inflateRectangle() unpacks the whole rectangle into a buffer, and a Cursor
 * then feeds the tiles one by one to decodeTile(), which picks the method by the tile's kind byte.
 * One zlib stream serves all rectangles, so each must be inflated completely and in order of
 * arrival. Malformed data ends in a SessionError.
 */
#include "viewer/core/ZrleDecoder.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "common/core/StringStorage.h"
#include "viewer/core/PaletteRows.h"
#include "viewer/core/PixelFill.h"
#include "viewer/core/SessionError.h"

namespace rurovaz::viewer {
namespace {

// Tiles are at most 64 x 64. Kind 0 is raw and 1 a single colour; 2 to 16 are packed palettes of
// that many colours; 128 is plain run-length; 130 to 255 are run-length with kind - 128 colours,
// hence the largest palette of 127. Kinds 17 to 127 and 129 are refused.
constexpr int kTileSide = 64;
constexpr int kRaw = 0;
constexpr int kSolid = 1;
constexpr int kLargestPackedPalette = 16;
constexpr int kPlainRunLength = 128;
constexpr int kFirstPaletteRunLength = 130;
constexpr int kLargestPalette = 127;

[[noreturn]] void refuse(const char* what) { throw SessionError(std::string("ZRLE: ") + what); }

}  // namespace

// Bounds-checked reads from the inflated bytes of one rectangle.
class ZrleDecoder::Cursor {
public:
    Cursor(const uint8_t* data, size_t size) : data_(data), end_(data + size) {}

    const uint8_t* take(size_t count) {
        // Compares against what is left instead of moving the pointer first, so data_ does not
        // pass end_. The returned pointer leads into the inflated buffer and holds only until the
        // next rectangle is unpacked.
        if (static_cast<size_t>(end_ - data_) < count) {
            refuse("tile data ends early");
        }
        const uint8_t* at = data_;
        data_ += count;
        return at;
    }
    uint8_t u8() { return *take(1); }
    // 1 + the sum of bytes up to and including the first below 255.
    int runLength(int limit) {
        // Bytes 255, 255, 10 give 1 + 255 + 255 + 10 = 521. The limit is tested after each byte,
        // so a long row of 255s is refused early and the sum cannot overflow.
        int length = 1;
        uint8_t byte = 0;
        do {
            byte = u8();
            length += byte;
            if (length > limit) {
                refuse("run longer than its tile");
            }
        } while (byte == 255);
        return length;
    }

private:
    const uint8_t* data_;
    const uint8_t* end_;
};

ZrleDecoder::ZrleDecoder(StreamReader& reader, Framebuffer& framebuffer)
    : reader_(reader), framebuffer_(framebuffer), compressed_(4096), inflated_(4096) {}

ZrleDecoder::~ZrleDecoder() {
    // started_ is set only after inflateInit() succeeded, so inflateEnd() is not called on a
    // stream that was not set up.
    if (started_) {
        inflateEnd(&stream_);
    }
}

uint64_t ZrleDecoder::largestData(const Rect& rect, PixelFormat format) {
    const uint64_t pixelBytes = compactPixelBytes(format);
    // Side lengths are rounded up to whole tiles. With 3-byte pixels, 100 x 70 makes 2 x 2 tiles
    // and 7000 pixels: 4 x (1 + 127 x 3) + 7000 x 4 = 29528 bytes. The products are formed in 64
    // bits to keep large rectangles from overflowing an int.
    const uint64_t tiles = static_cast<uint64_t>((rect.width + kTileSide - 1) / kTileSide) *
                           static_cast<uint64_t>((rect.height + kTileSide - 1) / kTileSide);
    const uint64_t pixels = static_cast<uint64_t>(rect.width) * static_cast<uint64_t>(rect.height);
    // Per tile a kind byte and a full palette; per pixel at worst one pixel and one run byte (plain run-length
    // with runs of one).
    return tiles * (1 + kLargestPalette * pixelBytes) + pixels * (pixelBytes + 1);
}

size_t ZrleDecoder::inflateRectangle(uint32_t compressedLength, uint64_t limit) {
    // zlib's worst case for `limit` bytes, and room for the flush that ends each rectangle.
    const uint64_t largestCompressed = limit + (limit >> 12) + (limit >> 14) + 64;
    if (compressedLength > largestCompressed) {
        throw SessionError(StringStorage::format("ZRLE: %u compressed bytes for at most %llu bytes of tiles",
                                                 compressedLength, static_cast<unsigned long long>(limit))
                               .str());
    }
    try {
        compressed_.growTo(compressedLength);
        // The extra byte makes excess visible: output that reaches it is more than the tiles can
        // hold.
        inflated_.growTo(static_cast<size_t>(limit) + 1);
    } catch (const std::bad_alloc&) {
        refuse("no memory for the rectangle");
    }
    reader_.read({compressed_.data(), compressedLength});
    // Set up once, at the first rectangle. Later ones go on with the same stream, because their
    // data may refer back to bytes unpacked earlier.
    if (!started_) {
        stream_ = z_stream{};
        if (inflateInit(&stream_) != Z_OK) {
            refuse("inflateInit failed");
        }
        // The session's stream never ends, so its checksum is never compared: skip computing it.
        inflateValidate(&stream_, 0);
        started_ = true;
    }
    stream_.next_in = compressed_.data();
    stream_.avail_in = compressedLength;
    stream_.next_out = inflated_.data();
    stream_.avail_out = static_cast<uInt>(limit + 1);
    const int result = inflate(&stream_, Z_SYNC_FLUSH);
    // Z_BUF_ERROR only says that no progress was possible, for example with no input. It is let
    // through: the checks below catch excess, and the Cursor catches missing data.
    if (result != Z_OK && result != Z_BUF_ERROR && result != Z_STREAM_END) {
        throw SessionError(StringStorage::format("ZRLE: inflate error %d (%s)", result,
                                                 stream_.msg != nullptr ? stream_.msg : "no message")
                               .str());
    }
    const size_t produced = static_cast<size_t>(limit + 1) - stream_.avail_out;
    // Input left over means that the output buffer filled up or the stream ended before the data
    // did.
    if (produced > limit || stream_.avail_in != 0) {
        refuse("more data than the rectangle's tiles can hold");
    }
    return produced;
}

void ZrleDecoder::decode(const Rect& rect) {
    const uint32_t length = reader_.u32();
    const uint64_t limit = largestData(rect, format_);
    // Reading from the connection and inflating happen before the framebuffer is locked, so a slow
    // network does not hold up other users of the lock.
    const size_t produced = inflateRectangle(length, limit);
    Cursor data(inflated_.data(), produced);
    AutoLock guard(framebuffer_.lock());
    for (int y = rect.y; y < rect.y + rect.height; y += kTileSide) {
        // The last row and column of tiles may be smaller: a width of 100 gives tiles 64 and 36
        // wide.
        const int height = std::min(kTileSide, rect.y + rect.height - y);
        for (int x = rect.x; x < rect.x + rect.width; x += kTileSide) {
            decodeTile(data, Rect{x, y, std::min(kTileSide, rect.x + rect.width - x), height});
        }
    }
}

void ZrleDecoder::decodeTile(Cursor& data, const Rect& tile) {
    const int kind = data.u8();
    const size_t pixelBytes = compactPixelBytes(format_);
    if (kind == kRaw) {
        const size_t rowBytes = static_cast<size_t>(tile.width) * pixelBytes;
        for (int i = 0; i < tile.height; ++i) {
            // The framebuffer has 4 bytes per pixel, while a pixel in the data takes pixelBytes,
            // so the two offsets are counted differently.
            convertCompactRow(format_, data.take(rowBytes), tile.width,
                              framebuffer_.row(tile.y + i) + static_cast<size_t>(tile.x) * 4);
        }
    } else if (kind == kSolid) {
        const uint32_t colour = framebufferCompactPixel(format_, data.take(pixelBytes));
        for (int i = 0; i < tile.height; ++i) {
            fillPixels(framebuffer_.row(tile.y + i) + static_cast<size_t>(tile.x) * 4, tile.width, colour);
        }
    } else if (kind <= kLargestPackedPalette) {
        packedPalette(data, tile, kind);
    } else if (kind == kPlainRunLength) {
        runLength(data, tile, 0);
    } else if (kind >= kFirstPaletteRunLength) {
        // Kind 130 has 2 colours and 255 has 127. The result is never 0, which runLength() takes
        // as plain run-length.
        runLength(data, tile, kind - 128);
    } else {
        throw SessionError(StringStorage::format("ZRLE: unknown tile kind %d", kind).str());
    }
}

void ZrleDecoder::packedPalette(Cursor& data, const Rect& tile, int colours) {
    const size_t pixelBytes = compactPixelBytes(format_);
    for (int i = 0; i < colours; ++i) {
        palette_[static_cast<size_t>(i)] = framebufferCompactPixel(format_, data.take(pixelBytes));
    }
    // 2 colours need 1 bit per index, 3 or 4 need 2, and 5 to 16 need 4.
    const int bits = colours == 2 ? 1 : colours <= 4 ? 2 : 4;
    // Each row starts on a byte boundary: 50 pixels of 2 bits are 100 bits, which take 13 bytes.
    const size_t rowBytes = (static_cast<size_t>(tile.width) * static_cast<size_t>(bits) + 7) / 8;
    const size_t stride = framebuffer_.stride();
    uint8_t* target = framebuffer_.row(tile.y) + static_cast<size_t>(tile.x) * 4;
    if (bits == 1) {  // one bit can name only the two colours there are
        for (int y = 0; y < tile.height; ++y, target += stride) {
            expandTwoColourRow(data.take(rowBytes), tile.width, palette_[0], palette_[1], target);
        }
        return;
    }
    const ShuffleTables tables = shuffleTablesOf(palette_.data());
    std::array<uint8_t, kTileSide> indexes{};
    for (int y = 0; y < tile.height; ++y, target += stride) {
        unpackIndexes(data.take(rowBytes), bits, tile.width, indexes.data());
        // The bits can name more colours than the tile has: with 3 colours, 2 bits can still say
        // 3. Such an index would pick a colour left in palette_ by an earlier tile, so it is
        // refused before the row is drawn.
        if (highestIndex(indexes.data(), static_cast<size_t>(tile.width)) >= colours) {
            refuse("palette index beyond its colours");
        }
        expandSixteenColourRow(indexes.data(), tile.width, tables, target);
    }
}

// `colours` 0: plain run-length, each run's colour given; else palette run-length. Runs go on across rows.
void ZrleDecoder::runLength(Cursor& data, const Rect& tile, int colours) {
    const size_t pixelBytes = compactPixelBytes(format_);
    for (int i = 0; i < colours; ++i) {
        palette_[static_cast<size_t>(i)] = framebufferCompactPixel(format_, data.take(pixelBytes));
    }
    const size_t stride = framebuffer_.stride();
    uint8_t* row = framebuffer_.row(tile.y) + static_cast<size_t>(tile.x) * 4;
    int x = 0;
    // Counts the pixels still to be drawn and is the limit for each run. The runs therefore end
    // exactly at the tile's last pixel and cannot write past it.
    int left = tile.width * tile.height;
    while (left > 0) {
        uint32_t colour = 0;
        int run = 1;
        if (colours == 0) {
            colour = framebufferCompactPixel(format_, data.take(pixelBytes));
            run = data.runLength(left);
        } else {
            const uint8_t index = data.u8();
            // The low 7 bits are the palette index; the top bit says that a run length follows.
            // 0x83 is colour 3 with a length, 0x03 a single pixel of colour 3.
            if ((index & 127) >= colours) {
                refuse("palette index beyond its colours");
            }
            colour = palette_[index & 127];
            if (index & 128) {
                run = data.runLength(left);
            }
        }
        left -= run;
        while (run > 0) {
            // Splits a run at the tile's right edge: in a tile 64 wide, a run of 10 from x = 60
            // draws 4 pixels here and 6 on the next row. x and row carry over to the next run.
            const int span = std::min(run, tile.width - x);
            fillPixels(row + static_cast<size_t>(x) * 4, span, colour);
            run -= span;
            x += span;
            if (x == tile.width) {
                x = 0;
                row += stride;
            }
        }
    }
}

}  // namespace rurovaz::viewer
