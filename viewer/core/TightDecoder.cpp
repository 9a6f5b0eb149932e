#include "viewer/core/TightDecoder.h"

#include <algorithm>
#include <cstring>

#include "common/core/Log.h"

namespace rurovaz::viewer {
namespace {

constexpr int kFill = 8;
constexpr int kJpeg = 9;
constexpr int kWebp = 3;
constexpr int kFirstBadKind = 10;

constexpr uint8_t kFilterCopy = 0;
constexpr uint8_t kFilterPalette = 1;
constexpr uint8_t kFilterGradient = 2;

uint8_t scale(uint16_t pixel, int shift, unsigned maximum) {
    return static_cast<uint8_t>(((pixel >> shift) & maximum) * 255 / maximum);
}

}  // namespace

uint32_t pixelFrom565(uint16_t pixel) {
    const uint32_t red = scale(pixel, 11, 31);
    const uint32_t green = scale(pixel, 5, 63);
    const uint32_t blue = scale(pixel, 0, 31);
    return blue | (green << 8) | (red << 16) | (uint32_t{2} << 24);
}

TightDecoder::TightDecoder(StreamReader& reader, Framebuffer& framebuffer)
    : reader_(reader), framebuffer_(framebuffer), input_(kInputPortion) {}

TightDecoder::~TightDecoder() {
    for (size_t i = 0; i < streams_.size(); ++i) {
        if (started_[i]) {
            inflateEnd(&streams_[i]);
        }
    }
}

uint32_t TightDecoder::readCompactLength(StreamReader& reader) {
    uint32_t length = 0;
    for (int i = 0; i < 3; ++i) {
        const uint8_t byte = reader.u8();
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

bool TightDecoder::resetStreams(uint8_t control) {
    for (int i = 0; i < 4; ++i) {
        if ((control & (1 << i)) && started_[i]) {
            started_[i] = false;
            const int result = inflateEnd(&streams_[i]);
            if (result != Z_OK) {
                Log::write("zlib inflateEnd() error: %d\n", result);
                return false;
            }
        }
    }
    return true;
}

bool TightDecoder::decode(const Rect& rect) {
    const uint8_t control = reader_.u8();
    if (!resetStreams(control)) {
        return false;
    }
    const int kind = control >> 4;
    if (kind == kFill) {
        std::array<uint8_t, 2> pixel{};
        reader_.read(pixel);
        framebuffer_.fill(rect, pixelFrom565(static_cast<uint16_t>(pixel[0] | (pixel[1] << 8))));
        return true;
    }
    if (kind == kJpeg || kind == kWebp) {
        skipPicture(kind == kJpeg ? "JPEG" : "WebP");
        return true;
    }
    if (kind >= kFirstBadKind) {
        Log::write("Tight encoding: bad subencoding value received.\n");
        return false;
    }
    return decodeBasic(rect, kind & 3, (kind & 4) != 0);
}

void TightDecoder::skipPicture(const char* kind) {
    const uint32_t length = readCompactLength(reader_);
    if (length == 0) {
        Log::write("Incorrect data received from the server.\n");
        return;
    }
    // Pictures of these kinds are drawn by the full decoder; until then they are read and dropped.
    Log::write("Tight %s rectangle of %u bytes not drawn", kind, length);
    reader_.skip(length);
}

bool TightDecoder::decodeBasic(const Rect& rect, int streamIndex, bool explicitFilter) {
    filter_ = Filter::Copy;
    bitsPerPixel_ = 16;
    if (explicitFilter) {
        const uint8_t filter = reader_.u8();
        if (filter == kFilterPalette) {
            paletteSize_ = reader_.u8() + 1;
            for (int i = 0; i < paletteSize_; ++i) {
                std::array<uint8_t, 2> pixel{};
                reader_.read(pixel);
                palette_[static_cast<size_t>(i)] = pixelFrom565(static_cast<uint16_t>(pixel[0] | (pixel[1] << 8)));
            }
            if (paletteSize_ == 1) {
                Log::write("Tight encoding: error receiving palette.\n");
                return false;
            }
            filter_ = Filter::Palette;
            bitsPerPixel_ = paletteSize_ == 2 ? 1 : 8;
        } else if (filter == kFilterCopy) {
            Log::write("TIGHT_FILTER_COPY");
        } else if (filter == kFilterGradient) {
            // Not drawn; its data is still read (and inflated) so the stream and its dictionary stay in step.
            Log::write("TIGHT_FILTER_GRADIENT");
            filter_ = Filter::Discard;
        } else {
            Log::write("Tight encoding: unknown filter code received.\n");
            return false;
        }
    }
    const size_t rowSize = (static_cast<size_t>(rect.width) * static_cast<size_t>(bitsPerPixel_) + 7) / 8;
    const size_t dataSize = static_cast<size_t>(rect.height) * rowSize;
    if (dataSize < threshold_) {
        std::vector<uint8_t> data = reader_.bytes(dataSize);
        convertRows(rect, 0, rect.height, data.data(), rowSize);
        return true;
    }
    return decodeCompressed(rect, streamIndex, rowSize);
}

bool TightDecoder::decodeCompressed(const Rect& rect, int streamIndex, size_t rowSize) {
    uint32_t remaining = readCompactLength(reader_);
    if (remaining == 0) {
        Log::write("Tight encoding: bad data received from server.\n");
        return false;
    }
    z_stream& stream = streams_[static_cast<size_t>(streamIndex)];
    if (!started_[static_cast<size_t>(streamIndex)]) {
        stream = z_stream{};
        const int result = inflateInit(&stream);
        if (result != Z_OK) {
            Log::write("zlib inflateInit() error: %d.\n", result);
            return false;
        }
        started_[static_cast<size_t>(streamIndex)] = true;
    }
    const size_t budget =
        kOutputBudget * static_cast<size_t>(bitsPerPixel_) / static_cast<size_t>(bitsPerPixel_ + 32) / 4 * 4;
    const size_t outputSize = std::max(budget, rowSize);
    if (output_.size() < outputSize) {
        output_.resize(outputSize);
    }

    size_t filled = 0;
    int rowsDone = 0;
    bool failed = false;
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
        do {
            stream.next_out = output_.data() + filled;
            stream.avail_out = static_cast<uInt>(outputSize - filled);
            const int result = inflate(&stream, Z_SYNC_FLUSH);
            if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) {
                Log::write("zlib inflate() error: %s.\n", stream.msg != nullptr ? stream.msg : "unknown");
                failed = true;
                break;
            }
            outputWasFull = stream.avail_out == 0;
            filled = outputSize - stream.avail_out;
            const int completeRows = std::min(static_cast<int>(filled / rowSize), rect.height - rowsDone);
            convertRows(rect, rowsDone, completeRows, output_.data(), rowSize);
            rowsDone += completeRows;
            const size_t used = static_cast<size_t>(completeRows) * rowSize;
            if (rowsDone == rect.height) {
                filled = 0;  // anything beyond the last row is surplus
            } else {
                std::memmove(output_.data(), output_.data() + used, filled - used);
                filled -= used;
            }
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

void TightDecoder::convertRows(const Rect& rect, int firstRow, int rowCount, const uint8_t* data, size_t rowSize) {
    if (rowCount <= 0 || filter_ == Filter::Discard) {
        return;
    }
    AutoLock guard(framebuffer_.lock());
    const Rect area = framebuffer_.clip(rect);
    for (int i = 0; i < rowCount; ++i) {
        const int y = rect.y + firstRow + i;
        if (y < area.y || y >= area.y + area.height) {
            continue;
        }
        const uint8_t* source = data + static_cast<size_t>(i) * rowSize;
        uint8_t* target = framebuffer_.row(y);
        for (int x = area.x; x < area.x + area.width; ++x) {
            const int column = x - rect.x;
            uint32_t pixel = 0;
            if (filter_ == Filter::Copy) {
                const uint8_t* p = source + static_cast<size_t>(column) * 2;
                pixel = pixelFrom565(static_cast<uint16_t>(p[0] | (p[1] << 8)));
            } else if (bitsPerPixel_ == 1) {
                const int bit = (source[column / 8] >> (7 - column % 8)) & 1;
                pixel = palette_[static_cast<size_t>(bit)];
            } else {
                pixel = palette_[source[column]];
            }
            std::memcpy(target + static_cast<size_t>(x) * 4, &pixel, 4);
        }
    }
}

}  // namespace rurovaz::viewer
