// Recorded server streams through our decoder and the same bytes through
// Debian's libvncclient, in one run. Recordings are files in
// bench/viewer/recordings of what a server sent after its hand-shake:
// NAME.WxH.rfb (16-bit 5-6-5 pixels, the standard Tight form), each also
// through agent-sim's encoder as the product would send it (product form, for
// us) with its standard-form twin (the same rectangles, for libvncclient); and
// NAME.WxHx32.rfb (32-bit pixels, any standard encoding), as they are.
//
// Ours: the replay from memory into a framebuffer, timed on the wall clock and
// on the process's CPU time, so our helper threads count; as the viewer runs
// on this machine, and serially (no helper threads) for comparison. libvncclient: a
// child process feeds a hand-shake and the recording through a socket pair
// (libvncclient reads only sockets), and libvncclient decodes every message
// into its own framebuffer; the child's writing is not in this process's
// CPU time, and the fork is outside the timing.

#include <rfb/rfbclient.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "bench/support/RatioReport.h"
#include "common/core/Log.h"
#include "tools/rfb-replay/AgentForm.h"
#include "tools/rfb-replay/Replay.h"

using namespace rurovaz;

namespace {

constexpr uint16_t kProductMask = 0x5A3C;
constexpr int kProductLevel = 26;
constexpr int kJpegQuality = 70;

struct Recording {
    std::string name;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> ours;       // what our decoder reads
    std::vector<uint8_t> reference;  // the same rectangles in the standard form, for libvncclient
    bool productForm = false;
    viewer::PixelFormat pixelFormat = viewer::PixelFormat::Rgb565;
    uint64_t updates = 0;  // framebuffer updates in `reference`, which libvncclient must finish all of
    // 32-bit recordings: our last picture, which libvncclient's must equal in every pixel's colour bytes.
    std::vector<uint8_t> lastPicture;
};

std::vector<uint8_t> readFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// Replays the standard-form `stream` once: its update count, and for 32-bit pixels the last picture.
uint64_t replayOnce(const std::vector<uint8_t>& stream, Recording& recording) {
    replay::ReplayOptions options;
    options.standardForm = true;
    options.pixelFormat = recording.pixelFormat;
    options.width = recording.width;
    options.height = recording.height;
    replay::Replay replay(options, CipherConstants{});
    const uint64_t updates = replay.run(stream).updates;
    if (recording.pixelFormat == viewer::PixelFormat::TrueColour32) {
        viewer::Framebuffer& picture = replay.framebuffer();
        AutoLock guard(picture.lock());
        recording.lastPicture.assign(picture.row(0), picture.row(0) + picture.stride() * picture.height());
    }
    return updates;
}

// Whether libvncclient's 32-bit picture (blue, green, red, unused in memory) has our colours everywhere.
bool sameColours(const rfbClient& client, const std::vector<uint8_t>& ours) {
    const size_t bytes = static_cast<size_t>(client.width) * static_cast<size_t>(client.height) * 4;
    if (bytes != ours.size()) {
        return false;
    }
    for (size_t i = 0; i < bytes; i += 4) {
        if (std::memcmp(client.frameBuffer + i, ours.data() + i, 3) != 0) {
            return false;
        }
    }
    return true;
}

std::vector<Recording> loadRecordings() {
    std::vector<Recording> recordings;
    const std::regex pattern(R"(([A-Za-z0-9_-]+)\.(\d+)x(\d+)(x32)?\.rfb)");
    std::vector<std::filesystem::path> paths;
    for (const auto& entry : std::filesystem::directory_iterator(RUROVAZ_RECORDINGS_DIR)) {
        paths.push_back(entry.path());
    }
    std::sort(paths.begin(), paths.end());
    for (const std::filesystem::path& path : paths) {
        std::smatch match;
        const std::string file = path.filename().string();
        if (!std::regex_match(file, match, pattern)) {
            continue;
        }
        Recording standard;
        standard.name = match[1].str();
        standard.width = std::stoi(match[2].str());
        standard.height = std::stoi(match[3].str());
        standard.ours = readFile(path);
        standard.reference = standard.ours;
        if (match[4].matched) {
            standard.pixelFormat = viewer::PixelFormat::TrueColour32;
        }
        standard.updates = replayOnce(standard.ours, standard);
        if (match[4].matched) {
            recordings.push_back(std::move(standard));
            continue;
        }
        replay::AgentForm agent =
            replay::agentFormOf(standard.ours, standard.width, standard.height, kProductMask, kJpegQuality);
        Recording product;
        product.name = standard.name + "-agent";
        product.width = standard.width;
        product.height = standard.height;
        product.productForm = true;
        product.ours = std::move(agent.product);
        product.reference = std::move(agent.standard);
        product.updates = replayOnce(product.reference, product);
        recordings.push_back(std::move(standard));
        recordings.push_back(std::move(product));
    }
    return recordings;
}

void oursWith(benchmark::State& state, const Recording* recording, std::optional<viewer::ParallelPictures> parallel) {
    replay::ReplayOptions options;
    options.parallel = parallel;
    options.standardForm = !recording->productForm;
    options.pixelFormat = recording->pixelFormat;
    options.level = kProductLevel;
    options.mask = kProductMask;
    options.width = recording->width;
    options.height = recording->height;
    CipherConstants constants;
    constants.key = std::string(20, '-');
    // One replay for all iterations: its framebuffer and helper threads live on, as a session's do.
    replay::Replay replay(options, constants);
    for (auto _ : state) {
        const replay::ReplayResult result = replay.run(recording->ours);
        if (result.truncated || result.updates == 0) {
            state.SkipWithError("the recording did not replay whole");
            return;
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * recording->ours.size()));
}

void BM_Ours(benchmark::State& state, const Recording* recording) { oursWith(state, recording, std::nullopt); }

void BM_OursSerial(benchmark::State& state, const Recording* recording) {
    oursWith(state, recording, viewer::ParallelPictures{});
}

void quiet(const char*, ...) {}

uint64_t finishedUpdates = 0;
void countUpdate(rfbClient*) { ++finishedUpdates; }

// The recording's pixel format as RFB's PIXEL_FORMAT has it: bits per pixel, depth, big-endian, true colour,
// the three maxima (16 bits each) and the three shifts.
struct WirePixelFormat {
    int bits, depth, redMax, greenMax, blueMax, redShift, greenShift, blueShift;
};

WirePixelFormat wireFormatOf(viewer::PixelFormat format) {
    if (format == viewer::PixelFormat::Rgb565) {
        return {16, 16, 31, 63, 31, 11, 5, 0};
    }
    return {32, 24, 255, 255, 255, 16, 8, 0};
}

// What a server sends before the recording: RFB 3.8, security None accepted, ServerInit with the recording's
// pixels.
std::vector<uint8_t> handshake(const Recording& recording) {
    const int w = recording.width;
    const int h = recording.height;
    const WirePixelFormat f = wireFormatOf(recording.pixelFormat);
    const int fields[] = {
        'R',         'F',
        'B',         ' ',
        '0',         '0',
        '3',         '.',
        '0',         '0',
        '8',         '\n',  // version
        1,           1,
        0,           0,
        0,           0,  // one security type, None; result OK
        w >> 8,      w & 0xFF,
        h >> 8,      h & 0xFF,  // ServerInit: size,
        f.bits,      f.depth,
        0,           1,
        0,           f.redMax,
        0,           f.greenMax,
        0,           f.blueMax,  // pixel format,
        f.redShift,  f.greenShift,
        f.blueShift, 0,
        0,           0,  //
        0,           0,
        0,           5,
        'b',         'e',
        'n',         'c',
        'h',  // name
    };
    std::vector<uint8_t> bytes;
    for (int field : fields) {
        bytes.push_back(static_cast<uint8_t>(field));
    }
    return bytes;
}

// Starts a child that writes `bytes` into one end of a socket pair; returns the other end.
int feed(const std::vector<uint8_t>& bytes, pid_t& child) {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        return -1;
    }
    child = ::fork();
    if (child == 0) {
        ::close(ends[0]);
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(ends[1], bytes.data() + done, bytes.size() - done);
            if (n <= 0) {
                ::_exit(1);
            }
            done += static_cast<size_t>(n);
        }
        // The end of the recording; libvncclient's update requests are read and dropped until it closes.
        ::shutdown(ends[1], SHUT_WR);
        uint8_t drain[4096];
        while (::read(ends[1], drain, sizeof drain) > 0) {
        }
        ::_exit(0);
    }
    ::close(ends[1]);
    return ends[0];
}

void BM_Libvncclient(benchmark::State& state, const Recording* recording) {
    rfbClientLog = quiet;
    rfbClientErr = quiet;
    std::vector<uint8_t> bytes = handshake(*recording);
    bytes.insert(bytes.end(), recording->reference.begin(), recording->reference.end());
    bool compared = false;
    bool alike = true;
    for (auto _ : state) {
        state.PauseTiming();
        pid_t child = -1;
        const int socket = feed(bytes, child);
        state.ResumeTiming();
        if (socket < 0 || child < 0) {
            state.SkipWithError("no socket pair or child process");
            return;
        }
        rfbClient* client = rfbGetClient(8, 3, 4);
        const WirePixelFormat f = wireFormatOf(recording->pixelFormat);
        client->format.bitsPerPixel = f.bits;
        client->format.depth = f.depth;
        client->format.bigEndian = FALSE;
        client->format.trueColour = TRUE;
        client->format.redMax = f.redMax;
        client->format.greenMax = f.greenMax;
        client->format.blueMax = f.blueMax;
        client->format.redShift = f.redShift;
        client->format.greenShift = f.greenShift;
        client->format.blueShift = f.blueShift;
        client->sock = socket;
        bool whole = InitialiseRFBConnection(client);
        client->width = client->si.framebufferWidth;  // as rfbInitClient does after the hand-shake
        client->height = client->si.framebufferHeight;
        whole = whole && client->MallocFrameBuffer(client);
        client->FinishedFrameBufferUpdate = countUpdate;
        finishedUpdates = 0;
        while (whole && HandleRFBServerMessage(client)) {
        }
        if (!compared) {  // once, outside the timing
            state.PauseTiming();
            alike = recording->lastPicture.empty() || sameColours(*client, recording->lastPicture);
            compared = true;
            state.ResumeTiming();
        }
        std::free(client->frameBuffer);  // the default MallocFrameBuffer's, which rfbClientCleanup leaves
        client->frameBuffer = nullptr;
        rfbClientCleanup(client);  // closes the socket
        benchmark::ClobberMemory();
        state.PauseTiming();
        int status = 0;
        ::waitpid(child, &status, 0);
        state.ResumeTiming();
        if (finishedUpdates != recording->updates) {
            state.SkipWithError("libvncclient did not finish every update of the recording");
            return;
        }
        if (!alike) {
            state.SkipWithError("libvncclient's last picture differs from ours");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * recording->reference.size()));
}

// Goals: our wall time at most half of libvncclient's CPU time, our process CPU time at most 0.67 of it on a
// standard server's recording and 0.8 on an agent-encoded one. A figure beyond its goal is marked with '*'.
constexpr double kWallGoal = 0.5;
constexpr double kStandardCpuGoal = 0.67;
constexpr double kAgentCpuGoal = 0.8;

void printTable(const bench::RatioReporter& reporter, const std::vector<Recording>& recordings) {
    std::printf(
        "\nOurs against libvncclient on the same bytes (medians, ms; ratios to libvncclient's CPU time;\n"
        "goals: wall %.2f, CPU %.2f on servers' recordings and %.2f on agent-encoded ones, '*' beyond):\n",
        kWallGoal, kStandardCpuGoal, kAgentCpuGoal);
    std::printf("%-24s %9s %9s %9s %11s %7s %7s\n", "recording", "our wall", "our CPU", "serial", "libvnc CPU", "wall",
                "CPU");
    const auto find = [&](const std::string& name) -> const bench::RatioReporter::Times* {
        const auto found = reporter.times.find(name);
        return found == reporter.times.end() ? nullptr : &found->second;
    };
    for (const Recording& r : recordings) {
        const auto* ours = find("BM_Ours/" + r.name);
        const auto* serial = find("BM_OursSerial/" + r.name);
        const auto* theirs = find("BM_Libvncclient/" + r.name);
        if (ours == nullptr || theirs == nullptr || theirs->cpu <= 0) {
            continue;
        }
        const double wall = ours->wall / theirs->cpu;
        const double cpu = ours->cpu / theirs->cpu;
        const double cpuGoal = r.productForm ? kAgentCpuGoal : kStandardCpuGoal;
        std::printf("%-24s %9.2f %9.2f %9.2f %11.2f %6.2f%c %6.2f%c\n", r.name.c_str(), ours->wall, ours->cpu,
                    serial != nullptr ? serial->cpu : 0.0, theirs->cpu, wall, wall > kWallGoal ? '*' : ' ', cpu,
                    cpu > cpuGoal ? '*' : ' ');
    }
}

}  // namespace

int main(int argc, char** argv) {
    Log::setConsoleOutput(false);
    // Repetitions of the three sides interleaved at random, so a busy spell of a shared machine falls on all alike.
    std::vector<char*> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave.data());
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    static const std::vector<Recording> recordings = loadRecordings();
    for (const Recording& r : recordings) {
        for (const auto& [who, function] :
             {std::pair{"BM_Ours/", &BM_Ours}, std::pair{"BM_OursSerial/", &BM_OursSerial},
              std::pair{"BM_Libvncclient/", &BM_Libvncclient}}) {
            benchmark::RegisterBenchmark((who + r.name).c_str(), function, &r)
                ->Unit(benchmark::kMillisecond)
                ->MeasureProcessCPUTime()
                ->UseRealTime()
                ->Repetitions(5)
                ->ReportAggregatesOnly(true);
        }
    }
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    printTable(reporter, recordings);
    return 0;
}
