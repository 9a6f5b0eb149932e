// The decoders a standard VNC server needs (Raw, Hextile, ZRLE, and Tight's
// three-byte pixels) against a plain
// memcpy of the same full-HD 32-bit pixels: each decodes one rectangle of a
// desktop (text in a few colours on a flat background) straight into the
// framebuffer. The ratios are printed after the table.

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "bench/support/RatioReport.h"
#include "common/cipher/SealedCipher.h"
#include "common/core/Exception.h"
#include "common/settings/ServiceSettings.h"
#include "viewer/core/ByteStream.h"
#include "viewer/core/Framebuffer.h"
#include "viewer/core/StreamReader.h"
#include "viewer/core/UpdateDecoder.h"

using namespace rurovaz;

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr uint32_t kBackground = 0x00E0F0E0;

// Big-endian, as RFB sends its integers: 1920 is 0x0780 and goes out as 07 80. Bits above the low
// 16 are dropped, which put32 relies on for its second half.
void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, v >> 16);
    put16(out, v);
}
// Low byte first: 0x00200000 goes out as 00 00 20 00, which is blue, green, red and an unused
// byte.
void pixel32(std::vector<uint8_t>& out, uint32_t colour) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<uint8_t>(colour >> (8 * i)));
    }
}
// ZRLE's short pixel form: the same order as pixel32 without the fourth byte, which is zero in
// every colour of this picture.
void compact(std::vector<uint8_t>& out, uint32_t colour) {
    for (int i = 0; i < 3; ++i) {
        out.push_back(static_cast<uint8_t>(colour >> (8 * i)));
    }
}

// Lines of "text" in six colours on a flat background, as a desktop with a terminal shows.
std::vector<uint32_t> desktop() {
    std::vector<uint32_t> pixels;
    pixels.reserve(static_cast<size_t>(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // Twelve text rows and six blank ones in each 18, and the last 40 of each 200 columns
            // blank. Along a text row the remainder grows by 7 modulo 11, so a glyph pixel is
            // never followed by another (3 goes to 10) and text makes runs of one pixel.
            const bool glyph = (y % 18) < 12 && ((x * 7 + y * 3) % 11) < 4 && (x / 40) % 5 != 4;
            // The text colour changes every 64 columns, the width of a ZRLE tile, from 0x200000 up
            // to 0xC00000 and round again. Each such tile therefore holds exactly two colours, one
            // for text and the background.
            pixels.push_back(glyph ? 0x00200000u * static_cast<uint32_t>(1 + (x / 64) % 6) : kBackground);
        }
    }
    return pixels;
}

// One FramebufferUpdate of one full-HD rectangle.
std::vector<uint8_t> updateHeader(int32_t encoding) {
    std::vector<uint8_t> out{0, 0};  // type, padding
    put16(out, 1);
    put16(out, 0);
    put16(out, 0);
    put16(out, kWidth);
    put16(out, kHeight);
    // Encoding numbers are signed in RFB; the cast keeps the bit pattern. With these four bytes
    // the header is 16 bytes long.
    put32(out, static_cast<uint32_t>(encoding));
    return out;
}

std::vector<uint8_t> rawUpdate(const std::vector<uint32_t>& pixels) {
    std::vector<uint8_t> out = updateHeader(viewer::encoding::kRaw);
    for (const uint32_t p : pixels) {
        pixel32(out, p);
    }
    return out;
}

// Each tile: the background, then every horizontal run of other pixels as a coloured sub-rectangle; raw when that
// is larger.
std::vector<uint8_t> hextileUpdate(const std::vector<uint32_t>& pixels) {
    std::vector<uint8_t> out = updateHeader(viewer::encoding::kHextile);
    for (int ty = 0; ty < kHeight; ty += 16) {
        for (int tx = 0; tx < kWidth; tx += 16) {
            const int w = std::min(16, kWidth - tx);
            // 1080 is 67 x 16 + 8, so the bottom row of tiles is 8 pixels high; the width divides
            // evenly.
            const int h = std::min(16, kHeight - ty);
            std::vector<uint8_t> runs;
            int count = 0;
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w;) {
                    const uint32_t p = pixels[static_cast<size_t>(ty + y) * kWidth + tx + x];
                    // A run stops at the tile's right edge, so each sub-rectangle is one pixel
                    // high and at most 16 wide.
                    int end = x + 1;
                    while (end < w && pixels[static_cast<size_t>(ty + y) * kWidth + tx + end] == p) {
                        ++end;
                    }
                    if (p != kBackground) {
                        pixel32(runs, p);
                        // Position in one byte, x in the high half: x 3, y 5 gives 0x35.
                        runs.push_back(static_cast<uint8_t>(x << 4 | y));
                        // Width and height, each less one, share this byte: a run of 4 gives 0x30,
                        // the low half being a height of 1.
                        runs.push_back(static_cast<uint8_t>((end - x - 1) << 4));
                        ++count;
                    }
                    x = end;
                }
            }
            // The count must fit its one byte. A run costs 6 bytes, so in a full tile of 1024 raw
            // bytes 170 runs (1020) still go out as runs and 171 (1026) make it raw.
            if (count > 255 || runs.size() > static_cast<size_t>(w * h * 4)) {
                out.push_back(1);
                for (int y = 0; y < h; ++y) {
                    for (int x = 0; x < w; ++x) {
                        pixel32(out, pixels[static_cast<size_t>(ty + y) * kWidth + tx + x]);
                    }
                }
                continue;
            }
            // Subencoding bits: background given, sub-rectangles present, each with its own
            // colour. A tile of plain background takes this path too, with a count of 0.
            out.push_back(2 | 8 | 16);
            pixel32(out, kBackground);
            out.push_back(static_cast<uint8_t>(count));
            out.insert(out.end(), runs.begin(), runs.end());
        }
    }
    return out;
}

// Each 64 x 64 tile as palette run-length (every desktop tile has few colours).
std::vector<uint8_t> zrleTiles(const std::vector<uint32_t>& pixels) {
    std::vector<uint8_t> out;
    for (int ty = 0; ty < kHeight; ty += 64) {
        for (int tx = 0; tx < kWidth; tx += 64) {
            const int w = std::min(64, kWidth - tx);
            const int h = std::min(64, kHeight - ty);
            std::map<uint32_t, uint8_t> palette;
            std::vector<uint32_t> order;
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    const uint32_t p = pixels[static_cast<size_t>(ty + y) * kWidth + tx + x];
                    // emplace leaves a known colour alone, so an index is the colour's place in
                    // order of first sight. The decoder numbers the palette by the order it is
                    // sent in, so both must grow together.
                    if (palette.emplace(p, static_cast<uint8_t>(order.size())).second) {
                        order.push_back(p);
                    }
                }
            }
            // 128 plus the palette size announces palette run-length; the two colours of these
            // tiles give 130.
            out.push_back(static_cast<uint8_t>(128 + order.size()));
            for (const uint32_t p : order) {
                compact(out, p);
            }
            for (int i = 0; i < w * h;) {
                // i counts pixels through the whole tile, row after row: in a tile 64 wide, 70 is
                // row 1, column 6. Runs may therefore go on from one row into the next.
                const uint32_t p = pixels[static_cast<size_t>(ty + i / w) * kWidth + tx + i % w];
                int run = 1;
                while (i + run < w * h &&
                       pixels[static_cast<size_t>(ty + (i + run) / w) * kWidth + tx + (i + run) % w] == p) {
                    ++run;
                }
                // A lone pixel is its index with the top bit clear. A set top bit tells the
                // decoder that a length follows.
                if (run == 1) {
                    out.push_back(palette[p]);
                } else {
                    out.push_back(static_cast<uint8_t>(0x80 | palette[p]));
                    // The length less one is the sum of the bytes up to and including the first
                    // below 255. A run of 300 gives 255, 44; a run of 256 gives 255, 0, which is
                    // why the loop still runs at zero.
                    for (int left = run - 1; left >= 0; left -= 255) {
                        out.push_back(static_cast<uint8_t>(std::min(left, 255)));
                        if (left < 255) {
                            break;
                        }
                    }
                }
                i += run;
            }
        }
    }
    return out;
}

// The first update starts the session's zlib stream; every later one is the same bytes, because a full flush
// leaves nothing for the next rectangle to refer back to.
struct ZrleUpdates {
    std::vector<uint8_t> first;
    std::vector<uint8_t> repeated;
};
ZrleUpdates zrleUpdates(const std::vector<uint32_t>& pixels) {
    const std::vector<uint8_t> tiles = zrleTiles(pixels);
    z_stream deflater{};
    deflateInit(&deflater, 6);
    auto rectangle = [&] {
        // The room beyond compressBound lets a single deflate call take all the input and finish
        // the flush.
        std::vector<uint8_t> data(compressBound(static_cast<uLong>(tiles.size())) + 64);
        deflater.next_in = const_cast<uint8_t*>(tiles.data());
        deflater.avail_in = static_cast<uInt>(tiles.size());
        deflater.next_out = data.data();
        deflater.avail_out = static_cast<uInt>(data.size());
        // The flush ends on a whole byte and leaves the stream open, so what has come out so far
        // can be cut off as one rectangle's data.
        deflate(&deflater, Z_FULL_FLUSH);
        data.resize(data.size() - deflater.avail_out);
        std::vector<uint8_t> out = updateHeader(viewer::encoding::kZrle);
        put32(out, static_cast<uint32_t>(data.size()));
        out.insert(out.end(), data.begin(), data.end());
        return out;
    };
    ZrleUpdates updates;
    // The order matters: both calls share one deflater, and only its first output carries the zlib
    // header.
    updates.first = rectangle();
    updates.repeated = rectangle();
    deflateEnd(&deflater);
    return updates;
}

// Serves one update from memory and can be set back to its start, so an iteration costs no copy of
// the input. It borrows the bytes: the vector given to use() must outlive the reads, and use()
// must come before the first of them.
class RewindingStream : public viewer::ByteStream {
public:
    void sendAll(std::span<const uint8_t>) override {}
    void receiveExactly(std::span<uint8_t> buffer) override {
        // position_ never passes the end, so the subtraction cannot wrap. A short read throws
        // before anything is copied or moved on.
        if (bytes_->size() - position_ < buffer.size()) {
            throw Exception("read past the update");
        }
        std::memcpy(buffer.data(), bytes_->data() + position_, buffer.size());
        position_ += buffer.size();
    }
    void use(const std::vector<uint8_t>& bytes) {
        bytes_ = &bytes;
        position_ = 0;
    }

private:
    const std::vector<uint8_t>* bytes_ = nullptr;
    size_t position_ = 0;
};

// Tight's basic compression in three-byte pixels (red, green, blue): stream 0 reset by the control byte, so every
// decode starts it afresh, as the same bytes need.
std::vector<uint8_t> tightUpdate(const std::vector<uint32_t>& pixels) {
    std::vector<uint8_t> rows;
    rows.reserve(pixels.size() * 3);
    for (const uint32_t p : pixels) {
        // Tight sends red first, the reverse of the byte order in compact().
        rows.insert(rows.end(), {static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8), static_cast<uint8_t>(p)});
    }
    std::vector<uint8_t> packed(compressBound(static_cast<uLong>(rows.size())));
    z_stream deflater{};
    deflateInit(&deflater, 6);
    deflater.next_in = rows.data();
    deflater.avail_in = static_cast<uInt>(rows.size());
    deflater.next_out = packed.data();
    deflater.avail_out = static_cast<uInt>(packed.size());
    // A sync flush brings out all the data up to a byte boundary without ending the stream.
    deflate(&deflater, Z_SYNC_FLUSH);
    packed.resize(packed.size() - deflater.avail_out);
    deflateEnd(&deflater);
    std::vector<uint8_t> out = updateHeader(viewer::encoding::kTight);
    out.push_back(0x01);  // reset stream 0; basic compression on it, no filter: copy
    const auto length = static_cast<uint32_t>(packed.size());
    // The length goes in 7, 7 and 8 bits, lowest first, where a set top bit means another byte
    // follows: 100000 becomes A0 8D 06. Three bytes hold up to 4194303, so the compressed data
    // must stay below 4 MiB.
    out.insert(out.end(), {static_cast<uint8_t>(0x80 | (length & 0x7F)),
                           static_cast<uint8_t>(0x80 | ((length >> 7) & 0x7F)), static_cast<uint8_t>(length >> 14)});
    out.insert(out.end(), packed.begin(), packed.end());
    return out;
}

// Members are initialised in the order they are declared, so pixels has to stay first: the
// encoders below it read it.
struct Fixtures {
    std::vector<uint32_t> pixels = desktop();
    std::vector<uint8_t> raw = rawUpdate(pixels);
    std::vector<uint8_t> hextile = hextileUpdate(pixels);
    ZrleUpdates zrle = zrleUpdates(pixels);
    std::vector<uint8_t> tight = tightUpdate(pixels);
};

const Fixtures& fixtures() {
    // Built at the first call, which the benchmarks make before their timed loop, and kept until
    // the program ends, so streams may point into it.
    static const Fixtures instance;
    return instance;
}

// Decodes `repeated` again and again (after `first`, when given) and checks the picture once.
void decodeRepeatedly(benchmark::State& state, const std::vector<uint8_t>* first,
                      const std::vector<uint8_t>& repeated) {
    RewindingStream stream;
    viewer::StreamReader reader(stream);
    viewer::Framebuffer framebuffer;
    framebuffer.resize(kWidth, kHeight);
    SealedCipher cipher(CipherConstants{std::string(20, 'k'), {}, {}, {}, {}, 0});
    viewer::UpdateDecoder decoder(reader, cipher, framebuffer);
    decoder.setStandardForm(true);
    decoder.setPixelFormat(viewer::PixelFormat::TrueColour32);
    // Each update's type byte is the session's to read; the decoder reads the rest.
    if (first != nullptr) {
        // The decoder is new in each call, so its inflater must take in the zlib header here
        // before the repeated bytes make sense to it.
        stream.use(*first);
        reader.u8();
        decoder.decode();
    }
    for (auto _ : state) {
        // Back to byte 0; without this the second iteration would throw at its first read.
        stream.use(repeated);
        reader.u8();
        decoder.decode();
        benchmark::ClobberMemory();
    }
    const std::vector<uint32_t>& pixels = fixtures().pixels;
    for (int y = 0; y < kHeight; ++y) {
        const uint8_t* row = framebuffer.row(y);
        for (int x = 0; x < kWidth; ++x) {
            // Outside the timing, and on the picture the last iteration left. Only three bytes
            // count, as the fourth carries no colour; comparing them with a uint32_t in memory
            // supposes a little-endian machine.
            if ((std::memcmp(row + x * 4, &pixels[static_cast<size_t>(y) * kWidth + x], 3)) != 0) {
                state.SkipWithError("the decoded picture differs");
                return;
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BM_RawRectangle(benchmark::State& state) { decodeRepeatedly(state, nullptr, fixtures().raw); }
void BM_HextileRectangle(benchmark::State& state) { decodeRepeatedly(state, nullptr, fixtures().hextile); }
void BM_TightRgbRectangle(benchmark::State& state) { decodeRepeatedly(state, nullptr, fixtures().tight); }
void BM_ZrleRectangle(benchmark::State& state) {
    decodeRepeatedly(state, &fixtures().zrle.first, fixtures().zrle.repeated);
}

// The physical reference: the same full-HD 32-bit pixels copied once into a framebuffer-sized target.
void BM_MemcpyOfThePixels(benchmark::State& state) {
    const std::vector<uint32_t>& pixels = fixtures().pixels;
    std::vector<uint32_t> target(pixels.size());
    for (auto _ : state) {
        std::memcpy(target.data(), pixels.data(), pixels.size() * 4);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void registerAll() {
    // The type is written out because nested braces give auto nothing to deduce from.
    for (const auto& [name, function] : std::initializer_list<std::pair<const char*, void (*)(benchmark::State&)>>{
             {"BM_RawRectangle", BM_RawRectangle},
             {"BM_HextileRectangle", BM_HextileRectangle},
             {"BM_ZrleRectangle", BM_ZrleRectangle},
             {"BM_TightRgbRectangle", BM_TightRgbRectangle},
             {"BM_MemcpyOfThePixels", BM_MemcpyOfThePixels}}) {
        // The median needs repetitions, and the ratios need the median. CPU time is that of the
        // whole process, so work on other threads counts as well.
        benchmark::RegisterBenchmark(name, function)
            ->Repetitions(5)
            ->ReportAggregatesOnly(true)
            ->MeasureProcessCPUTime()
            ->UseRealTime();
    }
}

}  // namespace

int main(int argc, char** argv) {
    // The names repeat registerAll's strings and must match them exactly, since times are looked
    // up by name; the second in each row is the reference.
    return bench::runWithRatios(
        argc, argv, registerAll, "Standard decoders, full-HD 32-bit desktop, against a memcpy of its pixels:",
        {{"BM_RawRectangle", "BM_MemcpyOfThePixels", "rows read from the stream into the framebuffer"},
         {"BM_HextileRectangle", "BM_MemcpyOfThePixels", "background and coloured sub-rectangles"},
         {"BM_ZrleRectangle", "BM_MemcpyOfThePixels", "inflate and palette run-length tiles"},
         {"BM_TightRgbRectangle", "BM_MemcpyOfThePixels", "inflate of three-byte pixels, widened to four"}});
}
