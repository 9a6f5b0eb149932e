// The viewer's rectangle decoders against their physical references on the
// same bytes: a full-HD JPEG against a bare TurboJPEG decompress, a full-HD
// zlib rectangle against a bare inflate, palette and fill rectangles against a
// plain memory fill of the same area, and a whole recorded session through
// the replay tool. The ratios are printed after the table.

#include <benchmark/benchmark.h>
#include <turbojpeg.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/RatioReport.h"
#include "common/core/Exception.h"
#include "tools/agent-sim/TightEncoder.h"
#include "tools/agent-sim/UpdateWriter.h"
#include "tools/rfb-replay/Replay.h"
#include "viewer/core/ByteStream.h"
#include "viewer/core/Framebuffer.h"
#include "viewer/core/StreamReader.h"
#include "viewer/core/TightDecoder.h"

using namespace rurovaz;
using agentsim::Area;
using agentsim::Picture565;
using agentsim::TightEncoder;
using agentsim::TightKind;

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
const Area kFullHd{0, 0, kWidth, kHeight};
const viewer::Rect kFullHdRect{0, 0, kWidth, kHeight};

uint16_t rgb565(int red, int green, int blue) {
    return static_cast<uint16_t>(((red & 31) << 11) | ((green & 63) << 5) | (blue & 31));
}

// A photo: smooth waves with a little grain.
Picture565 photo() {
    Picture565 picture{kWidth, kHeight, {}};
    picture.pixels.reserve(static_cast<size_t>(kWidth) * kHeight);
    uint32_t noise = 12345;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            noise = noise * 1103515245 + 12345;
            const int grain = static_cast<int>((noise >> 16) & 3);
            picture.pixels.push_back(rgb565(static_cast<int>(16 + 15 * std::sin(x / 97.0)) + grain / 2,
                                            static_cast<int>(32 + 31 * std::sin((x + y) / 151.0)) + grain,
                                            static_cast<int>(16 + 15 * std::cos(y / 71.0)) + grain / 2));
        }
    }
    return picture;
}

// A desktop: a window with lines of "text" on a flat background, a few colours.
Picture565 desktop(int colours) {
    Picture565 picture{kWidth, kHeight, {}};
    picture.pixels.reserve(static_cast<size_t>(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const bool glyph = (y % 18) < 12 && ((x * 7 + y * 3) % 11) < 4 && (x / 40) % 5 != 4;
            picture.pixels.push_back(glyph ? rgb565((x / 64) % colours, 0, 0) : rgb565(28, 60, 28));
        }
    }
    return picture;
}

// The recorded bytes of one rectangle, read again on every iteration.
class RewindingStream : public viewer::ByteStream {
public:
    explicit RewindingStream(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    void sendAll(std::span<const uint8_t>) override {}
    void receiveExactly(std::span<uint8_t> buffer) override {
        if (bytes_.size() - position_ < buffer.size()) {
            throw Exception("read past the recorded rectangle");
        }
        std::memcpy(buffer.data(), bytes_.data() + position_, buffer.size());
        position_ += buffer.size();
    }
    void rewind() { position_ = 0; }
    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
    size_t position_ = 0;
};

// Decodes the same Tight rectangle body over and over into a full-HD framebuffer.
void decodeRepeatedly(benchmark::State& state, std::vector<uint8_t> body) {
    RewindingStream stream(std::move(body));
    viewer::StreamReader reader(stream);
    viewer::Framebuffer framebuffer;
    framebuffer.resize(kWidth, kHeight);
    viewer::TightDecoder decoder(reader, framebuffer);
    decoder.setUncompressedThreshold(128);
    for (auto _ : state) {
        stream.rewind();
        if (!decoder.decode(kFullHdRect)) {
            state.SkipWithError("the rectangle was refused");
            return;
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

// A body whose zlib data restarts stream 0, so that it decodes the same way every time.
std::vector<uint8_t> freshStreamBody(const Picture565& picture, TightKind kind) {
    TightEncoder encoder(128);
    return encoder.encode(picture, kFullHd, kind, 0, 0x01);
}

struct Fixtures {
    std::vector<uint8_t> jpegBody;
    std::vector<uint8_t> zlibBody;
    std::vector<uint8_t> paletteBody;
    std::vector<uint8_t> twoColourBody;
    std::vector<uint8_t> fillBody;
    std::vector<uint8_t> session;
    uint64_t sessionPixels = 0;

    Fixtures() {
        TightEncoder jpeg(128);
        jpeg.setJpegQuality(80);
        jpegBody = jpeg.encode(photo(), kFullHd, TightKind::Jpeg);
        zlibBody = freshStreamBody(desktop(32), TightKind::Copy);
        paletteBody = freshStreamBody(desktop(2), TightKind::Palette);    // text in two colours on a third: 8 bits
        twoColourBody = freshStreamBody(desktop(1), TightKind::Palette);  // text on a background: 1 bit
        fillBody = TightEncoder(128).encode(desktop(2), Area{0, 0, 1, 1}, TightKind::Fill);
        recordSession();
    }

    // Ten updates of a desktop in 64-pixel tiles, each tile encoded as the agent would choose; a photo in a window.
    void recordSession() {
        Picture565 screen = desktop(6);
        const Picture565 picture = photo();
        for (int y = 200; y < 700; ++y) {
            for (int x = 300; x < 1100; ++x) {
                screen.pixels[static_cast<size_t>(y) * kWidth + x] = picture.at(x, y);
            }
        }
        TightEncoder encoder(12);
        agentsim::UpdateWriter writer(agentsim::WireForm::Standard, 0);
        for (int update = 0; update < 10; ++update) {
            std::vector<Area> tiles;
            for (int y = 0; y < kHeight; y += 64) {
                for (int x = 0; x < kWidth; x += 64) {
                    tiles.push_back(Area{x, y, std::min(64, kWidth - x), std::min(64, kHeight - y)});
                }
            }
            writer.begin(static_cast<uint16_t>(tiles.size()));
            for (const Area& tile : tiles) {
                writer.tight(tile, encoder.encode(screen, tile, TightEncoder::choose(screen, tile)));
                sessionPixels += static_cast<uint64_t>(tile.width) * static_cast<uint64_t>(tile.height);
            }
            const std::vector<uint8_t> bytes = writer.take();
            session.insert(session.end(), bytes.begin(), bytes.end());
        }
    }
};

const Fixtures& fixtures() {
    static const Fixtures instance;
    return instance;
}

void BM_JpegRectangle(benchmark::State& state) { decodeRepeatedly(state, fixtures().jpegBody); }

// The JPEG's bytes begin after the control byte and the compact length (3 bytes for a full-HD picture).
void BM_BareTurboJpeg(benchmark::State& state) {
    const std::vector<uint8_t>& body = fixtures().jpegBody;
    const size_t lengthBytes = (body[1] & 0x80) ? ((body[2] & 0x80) ? 3 : 2) : 1;
    const uint8_t* jpeg = body.data() + 1 + lengthBytes;
    const unsigned long size = static_cast<unsigned long>(body.size() - 1 - lengthBytes);
    std::vector<uint8_t> target(static_cast<size_t>(kWidth) * kHeight * 4);
    tjhandle handle = tjInitDecompress();
    for (auto _ : state) {
        tjDecompress2(handle, jpeg, size, target.data(), kWidth, kWidth * 4, kHeight, TJPF_BGRX, TJFLAG_FASTUPSAMPLE);
        benchmark::ClobberMemory();
    }
    tjDestroy(handle);
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

// How much decoding independent rectangles side by side could give: the full-HD photo as four JPEG quarters,
// decompressed one after the other, or two at a time on two threads, into the same framebuffer rows.
struct JpegQuarters {
    std::vector<std::vector<uint8_t>> jpegs;
    std::vector<Area> areas;

    JpegQuarters() {
        TightEncoder encoder(128);
        encoder.setJpegQuality(80);
        const Picture565 picture = photo();
        for (int i = 0; i < 4; ++i) {
            const Area area{(i % 2) * kWidth / 2, (i / 2) * kHeight / 2, kWidth / 2, kHeight / 2};
            std::vector<uint8_t> body = encoder.encode(picture, area, TightKind::Jpeg);
            const size_t lengthBytes = (body[1] & 0x80) ? ((body[2] & 0x80) ? 3 : 2) : 1;
            jpegs.emplace_back(body.begin() + static_cast<std::ptrdiff_t>(1 + lengthBytes), body.end());
            areas.push_back(area);
        }
    }
};

void decodeQuarters(const JpegQuarters& quarters, std::vector<uint8_t>& target, tjhandle handle, int first, int step) {
    for (size_t i = static_cast<size_t>(first); i < quarters.jpegs.size(); i += static_cast<size_t>(step)) {
        const Area& a = quarters.areas[i];
        tjDecompress2(handle, quarters.jpegs[i].data(), quarters.jpegs[i].size(),
                      target.data() + (static_cast<size_t>(a.y) * kWidth + static_cast<size_t>(a.x)) * 4, a.width,
                      kWidth * 4, a.height, TJPF_BGRX, TJFLAG_FASTUPSAMPLE);
    }
}

void BM_JpegQuartersSerial(benchmark::State& state) {
    static const JpegQuarters quarters;
    std::vector<uint8_t> target(static_cast<size_t>(kWidth) * kHeight * 4);
    tjhandle handle = tjInitDecompress();
    for (auto _ : state) {
        decodeQuarters(quarters, target, handle, 0, 1);
        benchmark::ClobberMemory();
    }
    tjDestroy(handle);
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BM_JpegQuartersTwoThreads(benchmark::State& state) {
    static const JpegQuarters quarters;
    std::vector<uint8_t> target(static_cast<size_t>(kWidth) * kHeight * 4);
    tjhandle handles[2] = {tjInitDecompress(), tjInitDecompress()};
    for (auto _ : state) {
        std::thread helper([&] { decodeQuarters(quarters, target, handles[1], 1, 2); });
        decodeQuarters(quarters, target, handles[0], 0, 2);
        helper.join();
        benchmark::ClobberMemory();
    }
    tjDestroy(handles[0]);
    tjDestroy(handles[1]);
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BM_ZlibRectangle(benchmark::State& state) { decodeRepeatedly(state, fixtures().zlibBody); }

// A bare inflate of the same zlib data into one buffer; `checksum` as zlib does by default, or skipped as the
// decoder skips it (a Tight stream never ends, so its checksum is never compared). With `framebuffer`, a plain fill
// of a full-HD 32-bit framebuffer follows: the least any decoder must spend that inflates these bytes and writes
// their pixels at 4 bytes each, as the framebuffer holds them.
void bareInflate(benchmark::State& state, const std::vector<uint8_t>& body, size_t headerBytes, bool checksum,
                 bool framebuffer) {
    const size_t lengthBytes = (body[headerBytes] & 0x80) ? ((body[headerBytes + 1] & 0x80) ? 3 : 2) : 1;
    std::vector<uint8_t> target(static_cast<size_t>(kWidth) * kHeight * 2);
    std::vector<uint32_t> pixels(framebuffer ? static_cast<size_t>(kWidth) * kHeight : 0);
    uint32_t colour = 0;
    for (auto _ : state) {
        z_stream z{};
        inflateInit(&z);
        inflateValidate(&z, checksum ? 1 : 0);
        z.next_in = const_cast<uint8_t*>(body.data() + headerBytes + lengthBytes);
        z.avail_in = static_cast<uInt>(body.size() - headerBytes - lengthBytes);
        z.next_out = target.data();
        z.avail_out = static_cast<uInt>(target.size());
        const int result = inflate(&z, Z_SYNC_FLUSH);
        const uLong produced = z.total_out;
        inflateEnd(&z);
        if (result < 0 || produced == 0) {
            state.SkipWithError("the zlib data did not inflate");
            return;
        }
        std::fill(pixels.begin(), pixels.end(), colour++);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

// The zlib rectangle's body: the control byte, then the compact length.
void BM_BareInflate(benchmark::State& state) { bareInflate(state, fixtures().zlibBody, 1, false, false); }

void BM_BareInflateWithChecksum(benchmark::State& state) { bareInflate(state, fixtures().zlibBody, 1, true, false); }

void BM_BareInflateThenFill(benchmark::State& state) { bareInflate(state, fixtures().zlibBody, 1, false, true); }

// The three-colour palette rectangle's floor: its index bytes inflated, then the 32-bit pixels written. Its body
// holds the control byte, the filter, the colour count less one and three 2-byte colours before the length.
void BM_PaletteBareInflateThenFill(benchmark::State& state) {
    bareInflate(state, fixtures().paletteBody, 3 + 3 * 2, false, true);
}

void BM_PaletteRectangle(benchmark::State& state) { decodeRepeatedly(state, fixtures().paletteBody); }

void BM_TwoColourRectangle(benchmark::State& state) { decodeRepeatedly(state, fixtures().twoColourBody); }

void BM_FillRectangle(benchmark::State& state) { decodeRepeatedly(state, fixtures().fillBody); }

void BM_PlainMemoryFill(benchmark::State& state) {
    std::vector<uint32_t> target(static_cast<size_t>(kWidth) * kHeight);
    uint32_t colour = 0x02FF00FF;
    for (auto _ : state) {
        std::fill(target.begin(), target.end(), colour++);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}

void BM_ReplayedSession(benchmark::State& state) {
    replay::ReplayOptions options;
    options.standardForm = true;
    options.width = kWidth;
    options.height = kHeight;
    for (auto _ : state) {
        replay::Replay replay(options, CipherConstants{});
        replay.run(fixtures().session);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * fixtures().sessionPixels));
}

// A plain fill of the session's whole decoded area: what the session would cost at memory speed.
void BM_PlainFillOfTheSessionArea(benchmark::State& state) {
    std::vector<uint32_t> target(static_cast<size_t>(kWidth) * kHeight);
    const uint64_t frames = fixtures().sessionPixels / target.size();
    for (auto _ : state) {
        for (uint64_t i = 0; i < frames; ++i) {
            std::fill(target.begin(), target.end(), static_cast<uint32_t>(i));
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * frames * target.size()));
}

// Every benchmark is timed on the wall clock and on the CPU time of the whole process, so that work a decoder hands
// to a helper thread counts in both.
void registerAll() {
    const struct {
        const char* name;
        void (*function)(benchmark::State&);
    } benchmarks[] = {
        {"BM_JpegRectangle", BM_JpegRectangle},
        {"BM_BareTurboJpeg", BM_BareTurboJpeg},
        {"BM_JpegQuartersSerial", BM_JpegQuartersSerial},
        {"BM_JpegQuartersTwoThreads", BM_JpegQuartersTwoThreads},
        {"BM_ZlibRectangle", BM_ZlibRectangle},
        {"BM_BareInflate", BM_BareInflate},
        {"BM_BareInflateWithChecksum", BM_BareInflateWithChecksum},
        {"BM_BareInflateThenFill", BM_BareInflateThenFill},
        {"BM_PaletteRectangle", BM_PaletteRectangle},
        {"BM_PaletteBareInflateThenFill", BM_PaletteBareInflateThenFill},
        {"BM_TwoColourRectangle", BM_TwoColourRectangle},
        {"BM_FillRectangle", BM_FillRectangle},
        {"BM_PlainMemoryFill", BM_PlainMemoryFill},
        {"BM_ReplayedSession", BM_ReplayedSession},
        {"BM_PlainFillOfTheSessionArea", BM_PlainFillOfTheSessionArea},
    };
    for (const auto& b : benchmarks) {
        benchmark::RegisterBenchmark(b.name, b.function)
            ->Unit(benchmark::kMillisecond)
            ->MeasureProcessCPUTime()
            ->UseRealTime()
            ->Repetitions(3)
            ->ReportAggregatesOnly(true);
    }
}

}  // namespace

int main(int argc, char** argv) {
    return bench::runWithRatios(
        argc, argv, registerAll,
        "Ratios against the physical references on the same bytes (wall time, process CPU time):",
        {
            {"BM_JpegRectangle", "BM_BareTurboJpeg", "goal: at most 1.10"},
            {"BM_JpegQuartersTwoThreads", "BM_JpegQuartersSerial", "below 1 is the gain"},
            {"BM_ZlibRectangle", "BM_BareInflate", "goal: at most 1.3; conversion included"},
            {"BM_ZlibRectangle", "BM_BareInflateWithChecksum", "zlib's default inflate"},
            {"BM_BareInflateThenFill", "BM_BareInflate", "the floor: inflate, then 32-bit pixels written"},
            {"BM_ZlibRectangle", "BM_BareInflateThenFill", "the decoder against that floor"},
            {"BM_PaletteRectangle", "BM_PlainMemoryFill", "three colours, 8 bits a pixel; goal: at most 1.5"},
            {"BM_PaletteBareInflateThenFill", "BM_PlainMemoryFill", "its floor: inflate the indexes, then fill"},
            {"BM_PaletteRectangle", "BM_PaletteBareInflateThenFill", "the decoder against that floor"},
            {"BM_TwoColourRectangle", "BM_PlainMemoryFill", "two colours, 1 bit a pixel"},
            {"BM_FillRectangle", "BM_PlainMemoryFill", "goal: memory speed, about 1"},
            {"BM_ReplayedSession", "BM_PlainFillOfTheSessionArea", "whole session against a fill"},
        });
}
