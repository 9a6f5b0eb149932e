// rfb-replay: plays a recorded stream of server messages into a framebuffer
// without a window or a socket, writes the final picture as PNG and prints
// the decoding speed.
//
//   rfb-replay [--standard [--pixel-format 16|32]] [--level N] [--seeds S1,S2,S3,S4,S5] [--mask M] --size WxH
//              [--at OFFSET,...] STREAM OUTPUT.png
//
// --standard  a standard server's stream (Raw, CopyRect, Hextile, ZRLE, public Tight, the desktop sizes and
//             the cursor) instead of the product's masked form
// --pixel-format  the pixel format the recorded session asked for: 16 (5-6-5, the default) or 32
// --seeds     the product form's cipher seeds (decimal or 0x hex), which give the rectangle mask
// --mask      the rectangle mask when the recording begins after the hand-shake (agent-sim logs it)
// --at        also writes OUTPUT-OFFSET.png once the message reaching each offset is drawn
//
// A stream that draws no rectangle is a failure: no picture is written.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/core/Exception.h"
#include "common/settings/ServiceSettings.h"
#include "platform/system/ProgramFolder.h"
#include "tools/rfb-replay/Replay.h"
#include "tools/support/CommandLine.h"

using namespace rurovaz;

namespace {

std::vector<uint64_t> numbers(const std::string& text) {
    std::vector<uint64_t> out;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t comma = text.find(',', start);
        const std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        size_t used = 0;
        out.push_back(std::stoull(item, &used, 0));
        if (used != item.size()) {
            throw Exception("not a number: " + item);
        }
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    return out;
}

std::string pictureName(const std::string& output, uint64_t offset) {
    const size_t dot = output.rfind(".png");
    const std::string stem = dot == std::string::npos ? output : output.substr(0, dot);
    return stem + "-" + std::to_string(offset) + ".png";
}

constexpr const char* kUsage =
    "usage: rfb-replay [--standard [--pixel-format 16|32]] [--level N] [--seeds S1,S2,S3,S4,S5] [--mask M] --size WxH "
    "[--at OFFSET,...] "
    "STREAM OUTPUT.png";

int usage() { return tools::usageError(kUsage); }

}  // namespace

int main(int argc, char** argv) {
    if (tools::answerHelp(argc, argv, kUsage)) {
        return 0;
    }
    replay::ReplayOptions options;
    std::vector<uint64_t> offsets;
    std::vector<std::string> files;
    try {
        for (int i = 1; i < argc; ++i) {
            const std::string arg = argv[i];
            const bool hasValue = i + 1 < argc;
            if (arg == "--standard") {
                options.standardForm = true;
            } else if (arg == "--pixel-format" && hasValue) {
                const std::string bits = argv[++i];
                if (bits != "16" && bits != "32") {
                    return usage();
                }
                options.pixelFormat = bits == "32" ? viewer::PixelFormat::TrueColour32 : viewer::PixelFormat::Rgb565;
            } else if (arg == "--level" && hasValue) {
                options.level = static_cast<int>(numbers(argv[++i]).at(0));
            } else if (arg == "--seeds" && hasValue) {
                const std::vector<uint64_t> s = numbers(argv[++i]);
                if (s.size() != 5) {
                    return usage();
                }
                options.seeds =
                    CipherSeeds{static_cast<uint32_t>(s[0]), static_cast<uint32_t>(s[1]), static_cast<uint32_t>(s[2]),
                                static_cast<uint32_t>(s[3]), static_cast<uint32_t>(s[4])};
            } else if (arg == "--mask" && hasValue) {
                options.mask = static_cast<uint16_t>(numbers(argv[++i]).at(0));
            } else if (arg == "--size" && hasValue) {
                const std::string size = argv[++i];
                const size_t x = size.find('x');
                if (x == std::string::npos) {
                    return usage();
                }
                options.width = std::stoi(size.substr(0, x));
                options.height = std::stoi(size.substr(x + 1));
            } else if (arg == "--at" && hasValue) {
                offsets = numbers(argv[++i]);
                std::sort(offsets.begin(), offsets.end());
            } else if (!arg.empty() && arg[0] != '-') {
                files.push_back(arg);
            } else {
                return usage();
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "rfb-replay: %s\n", e.what());
        return usage();
    }
    if (files.size() != 2 || options.width <= 0 || options.height <= 0) {
        return usage();
    }

    std::ifstream input(files[0], std::ios::binary);
    if (!input) {
        std::fprintf(stderr, "rfb-replay: cannot read %s\n", files[0].c_str());
        return 1;
    }
    const std::vector<uint8_t> stream((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());

    int status = 0;
    try {
        // The mask follows the product's cipher, whose constants are the service settings'.
        const CipherConstants constants =
            options.standardForm ? CipherConstants{}
                                 : ServiceSettings::load(ServiceSettings::locate(platform::programFolder())).cipher;
        replay::Replay replay(options, constants);
        const auto started = std::chrono::steady_clock::now();
        replay::ReplayResult result;
        try {
            result = replay.run(stream, offsets, [&](uint64_t offset) {
                if (!replay::writePng(replay.framebuffer(), pictureName(files[1], offset))) {
                    std::fprintf(stderr, "rfb-replay: cannot write %s\n", pictureName(files[1], offset).c_str());
                }
            });
        } catch (const Exception& e) {
            std::fprintf(stderr, "rfb-replay: stopped: %s\n", e.what());
            status = 1;
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        if (status == 0 && result.pixels == 0) {
            std::fprintf(stderr,
                         "rfb-replay: nothing was drawn from %s (%llu updates, %llu bytes): no picture written\n",
                         files[0].c_str(), static_cast<unsigned long long>(result.updates),
                         static_cast<unsigned long long>(result.bytes));
            return 1;
        }
        if (!replay::writePng(replay.framebuffer(), files[1])) {
            std::fprintf(stderr, "rfb-replay: cannot write %s\n", files[1].c_str());
            return 1;
        }
        const double megapixels = static_cast<double>(result.pixels) / 1e6;
        std::printf("%llu updates, %llu bytes%s, %.3f megapixels in %.4f s: %.1f megapixels/s\n",
                    static_cast<unsigned long long>(result.updates), static_cast<unsigned long long>(result.bytes),
                    result.truncated ? " (the stream ends inside a message)" : "", megapixels, seconds,
                    seconds > 0 ? megapixels / seconds : 0.0);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "rfb-replay: %s\n", e.what());
        return 1;
    }
    return status;
}
