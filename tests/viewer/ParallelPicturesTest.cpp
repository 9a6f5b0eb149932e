// JPEG pictures decoded on helper threads land exactly where decoding in turn
// puts them: on every recorded session (as the server sent it and as the
// agent would send its screens) and on every input of the decoder's fuzz
// corpus, the framebuffer is byte for byte the same, at points along the way
// and at the end. In parallel every picture, however small, goes to a helper,
// so the waits of every other access (Tight rows, fills, CopyRect source and
// target, the drawn cursor, a new size, the end of an update) are all met.

#include <sched.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "fuzz/viewer/UpdateDecodeInput.h"
#include "tests/support/LogCapture.h"
#include "tools/agent-sim/TightEncoder.h"
#include "tools/agent-sim/UpdateWriter.h"
#include "tools/rfb-replay/AgentForm.h"
#include "tools/rfb-replay/Replay.h"
#include "viewer/core/UpdateDecoder.h"

namespace rurovaz::viewer::test {
namespace {

constexpr ParallelPictures kSerial{0, 0};
constexpr ParallelPictures kEveryPictureOnHelpers{3, 0};
constexpr uint16_t kAgentMask = 0x1234;

std::vector<uint8_t> readFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> pixelsOf(Framebuffer& framebuffer) {
    AreaLock guard(framebuffer);
    if (framebuffer.height() == 0) {
        return {};
    }
    return std::vector<uint8_t>(framebuffer.row(0), framebuffer.row(0) + framebuffer.stride() * framebuffer.height());
}

struct Recorded {
    std::string name;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bytes;
    PixelFormat pixelFormat = PixelFormat::Rgb565;  // NAME.WxHx32.rfb: 32-bit pixels, any standard encoding
};

std::vector<Recorded> recordings() {
    std::vector<Recorded> found;
    const std::regex pattern(R"(([A-Za-z0-9_-]+)\.(\d+)x(\d+)(x32)?\.rfb)");
    for (const auto& entry : std::filesystem::directory_iterator(RUROVAZ_RECORDINGS_DIR)) {
        std::smatch match;
        const std::string file = entry.path().filename().string();
        if (std::regex_match(file, match, pattern)) {
            found.push_back(Recorded{match[1].str(), std::stoi(match[2].str()), std::stoi(match[3].str()),
                                     readFile(entry.path()),
                                     match[4].matched ? PixelFormat::TrueColour32 : PixelFormat::Rgb565});
        }
    }
    return found;
}

// The picture after the message that reaches each of twenty points of the stream, then at its end.
std::vector<std::vector<uint8_t>> replayed(const std::vector<uint8_t>& bytes, replay::ReplayOptions options,
                                           const ParallelPictures& parallel) {
    options.parallel = parallel;
    CipherConstants constants;
    constants.key = std::string(20, '-');
    replay::Replay replay(options, constants);
    std::vector<uint64_t> points;
    for (uint64_t i = 1; i < 20; ++i) {
        points.push_back(bytes.size() * i / 20);
    }
    std::vector<std::vector<uint8_t>> pictures;
    const replay::ReplayResult result =
        replay.run(bytes, points, [&](uint64_t) { pictures.push_back(pixelsOf(replay.framebuffer())); });
    EXPECT_FALSE(result.truncated);
    pictures.push_back(pixelsOf(replay.framebuffer()));
    return pictures;
}

void expectAlike(const std::vector<uint8_t>& bytes, const replay::ReplayOptions& options, const std::string& name) {
    const std::vector<std::vector<uint8_t>> serial = replayed(bytes, options, kSerial);
    const std::vector<std::vector<uint8_t>> parallel = replayed(bytes, options, kEveryPictureOnHelpers);
    ASSERT_EQ(serial.size(), parallel.size()) << name;
    for (size_t i = 0; i < serial.size(); ++i) {
        ASSERT_TRUE(serial[i] == parallel[i]) << name << ": the pictures differ at point " << i;
    }
}

// One update in which every other kind of access meets a picture decoded before it: a CopyRect from it and one onto
// it, a fill and zlib rows over it, the drawn cursor moved onto it, and a second picture over the first; a large
// picture that wakes a helper at once, then a copy of it. A missed wait draws from or under a picture not yet there.
TEST(ParallelPicturesTest, EveryAccessAfterAPictureSeesItWithinTheUpdate) {
    using agentsim::Area;
    using agentsim::TightKind;
    constexpr int kWidth = 256;
    constexpr int kHeight = 192;
    agentsim::Picture565 photo{kWidth, kHeight, {}};
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            photo.pixels.push_back(static_cast<uint16_t>(((x * 31 / kWidth) << 11) | (((x + y) % 64) << 5) | (y % 32)));
        }
    }
    agentsim::TightEncoder encoder(12);
    encoder.setJpegQuality(80);
    agentsim::Picture565 arrow{4, 4, std::vector<uint16_t>(16, 0xFFFF)};
    const auto tight = [&](agentsim::UpdateWriter& writer, const Area& area, TightKind kind) {
        writer.tight(area, encoder.encode(photo, area, kind));
    };
    agentsim::UpdateWriter writer(agentsim::WireForm::Standard, 0);
    writer.begin(12);
    writer.cursor(0, 0, arrow, std::vector<uint8_t>(4, 0xF0), false).pointer(200, 10);
    tight(writer, Area{0, 0, 128, 64}, TightKind::Jpeg);
    writer.copyRect(Area{128, 0, 128, 64}, 0, 0);
    tight(writer, Area{32, 16, 16, 16}, TightKind::Fill);
    tight(writer, Area{0, 48, 64, 16}, TightKind::Copy);
    tight(writer, Area{0, 64, 128, 64}, TightKind::Jpeg);
    writer.pointer(10, 70);
    tight(writer, Area{64, 96, 128, 64}, TightKind::Jpeg);
    writer.copyRect(Area{0, 0, 64, 64}, 64, 100);
    tight(writer, Area{0, 128, 256, 64}, TightKind::Jpeg);  // 16,384 pixels: a helper starts on it at once
    writer.copyRect(Area{128, 64, 128, 32}, 0, 150);
    const std::vector<uint8_t> stream = writer.take();

    replay::ReplayOptions options;
    options.standardForm = true;
    options.width = kWidth;
    options.height = kHeight;
    expectAlike(stream, options, "the update of overlapping accesses");
}

TEST(ParallelPicturesTest, RecordedSessionsDecodeAlikeInTurnAndOnHelpers) {
    const std::vector<Recorded> found = recordings();
    ASSERT_GE(found.size(), 15u) << "the recordings are missing from " << RUROVAZ_RECORDINGS_DIR;
    for (const Recorded& recording : found) {
        replay::ReplayOptions standard;
        standard.standardForm = true;
        standard.width = recording.width;
        standard.height = recording.height;
        standard.pixelFormat = recording.pixelFormat;
        expectAlike(recording.bytes, standard, recording.name);
        if (recording.pixelFormat != PixelFormat::Rgb565) {
            continue;  // the agent's form has 5-6-5 pixels only
        }

        const replay::AgentForm agent =
            replay::agentFormOf(recording.bytes, recording.width, recording.height, kAgentMask, 70);
        replay::ReplayOptions product = standard;
        product.standardForm = false;
        product.level = 26;
        product.mask = kAgentMask;
        expectAlike(agent.product, product, recording.name + " as the agent sends it");
    }
}

std::vector<uint8_t> decodedCorpusInput(const std::vector<uint8_t>& input, const ParallelPictures& parallel) {
    Framebuffer framebuffer(fuzz::kPixelBudget);
    fuzz::decodeUpdateInput(input, framebuffer, parallel);
    return pixelsOf(framebuffer);
}

TEST(ParallelPicturesTest, TheDecodersFuzzCorpusDecodesAlikeInTurnAndOnHelpers) {
    rurovaz::test::LogCapture quiet;
    size_t inputs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(RUROVAZ_DECODER_CORPUS_DIR)) {
        const std::vector<uint8_t> input = readFile(entry.path());
        if (input.empty()) {
            continue;
        }
        ++inputs;
        ASSERT_TRUE(decodedCorpusInput(input, kSerial) == decodedCorpusInput(input, kEveryPictureOnHelpers))
            << entry.path().filename();
    }
    EXPECT_GE(inputs, 100u) << "the corpus is missing from " << RUROVAZ_DECODER_CORPUS_DIR;
}

// On one processor every picture is decoded in turn; with more, one helper less than the processors, at most three.
TEST(ParallelPicturesTest, HelpersFollowTheProcessorsThisThreadMayUse) {
    cpu_set_t original;
    ASSERT_EQ(sched_getaffinity(0, sizeof original, &original), 0);
    std::vector<int> allowed;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &original)) {
            allowed.push_back(cpu);
        }
    }
    for (size_t count = 1; count <= std::min<size_t>(allowed.size(), 5); ++count) {
        cpu_set_t some;
        CPU_ZERO(&some);
        for (size_t i = 0; i < count; ++i) {
            CPU_SET(allowed[i], &some);
        }
        ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
        const ParallelPictures parallel = ParallelPictures::forThisMachine();
        EXPECT_EQ(parallel.helpers, std::min(static_cast<int>(count) - 1, 3)) << count << " processors";
        EXPECT_EQ(parallel.minPixels, 128 * 32);
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof original, &original), 0);
}

}  // namespace
}  // namespace rurovaz::viewer::test
