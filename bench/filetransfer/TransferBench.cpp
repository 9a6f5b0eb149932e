// Tobrel's transfers on loopback against their physical references:
//   - one big file in direct mode against a bare TCP copy of the same bytes
//     (goal: no less than 80%), size from RUROVAZ_BENCH_BYTES (default 256 MiB;
//     the goal is stated for 1 GiB: RUROVAZ_BENCH_BYTES=1073741824);
//   - 10,000 small files in one transfer;
//   - the speed limit's rate over 10 seconds against its 500 KB/s (goal: within 10%).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

#include "bench/support/ScratchFiles.h"
#include "common/core/Log.h"
#include "filetransfer/engine/TcpClient.h"
#include "filetransfer/engine/TcpServer.h"
#include "filetransfer/engine/WindowMessages.h"

namespace {

using namespace rurovaz;
using namespace rurovaz::tobrel;
namespace fs = std::filesystem;

// `size_t{256} << 20` is 268,435,456 bytes. The bare copy and the direct download both take their
// size from here, so their rates are for the same amount of data.
size_t benchBytes() { return bench::benchBytes(size_t{256} << 20); }

using Scratch = rurovaz::bench::ScratchFolder;

void writeFile(const fs::path& path, size_t size) { rurovaz::bench::writePatternFile(path, size); }

// Waits for the end of a download; everything else is dropped.
class DoneWindow final : public WindowSink {
public:
    void post(WindowMessage message) override { note(message); }
    int64_t send(WindowMessage message) override {
        // Noted before returning, so a message that arrives through `send` releases a waiter just
        // as a posted one does. The 0 is a fixed answer.
        note(message);
        return 0;
    }
    // Blocks without a time limit until `id` has been noted. The predicate is tested before
    // sleeping, so a message that came before this call is not lost. Erasing by key drops every
    // stored copy of `id`: three messages of one kind release one wait, not three.
    void awaitDone(uint32_t id) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return seen_.count(id) != 0; });
        seen_.erase(id);
    }

private:
    void note(const WindowMessage& message) {
        // Only the two ids that `download` waits for are stored; other messages return without
        // taking the lock.
        if (message.id == WM_DOWNLOAD_DONE || message.id == WM_REMOTE_DRIVES) {
            std::lock_guard guard(mutex_);
            seen_.insert(message.id);
            changed_.notify_all();
        }
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    std::multiset<uint32_t> seen_;
};

// Bytes per second of the last run of each, for the ratios printed at the end.
double bareRate = 0;
// Stays 0 when its benchmark does not run, which `main` uses to leave out the ratio.
double tobrelRate = 0;
double limitedRate = 0;

// Runs the benchmark loop and also returns the rate, because `main` needs the figure after the
// benchmarks have ended. The clock spans the whole loop, so whatever `body` sets up and tears down
// counts too. Three iterations of 256 MiB in 1.5 seconds give 512 MiB per second.
template <typename Body>
double bytesPerSecond(benchmark::State& state, size_t size, Body body) {
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        body();
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
    return static_cast<double>(size) * static_cast<double>(state.iterations()) / elapsed.count();
}

void BM_BareTcpCopy(benchmark::State& state) {
    Scratch scratch("tobrel-bench");
    const size_t size = benchBytes();
    writeFile(scratch.path() / "src", size);
    // Sockets, thread and connection are made inside the timed body, as `download` makes its
    // server and client inside its own, so both figures carry their setup cost.
    bareRate = bytesPerSecond(state, size, [&] {
        const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        // Zero-initialised, so the port is 0 and `bind` picks a free one. `getsockname` then
        // writes the chosen port back into `address`, which `connect` uses below.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        ::listen(listener, 1);
        socklen_t length = sizeof(address);
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        // Accepting and sending need their own thread, since this one connects and receives. The
        // socket is already listening, so `connect` can complete before `accept` is reached.
        std::thread sender([&] {
            const int socket = ::accept(listener, nullptr, nullptr);
            std::ifstream in(scratch.path() / "src", std::ios::binary);
            std::vector<char> buffer(512 * 1024);
            // The last read usually comes up short and sets the stream's fail state, so `gcount`
            // decides whether bytes are left to send. A file of 1,000,000 bytes gives blocks of
            // 524,288 and 475,712, and the next read gives 0 and ends the loop.
            while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
                const char* data = buffer.data();
                size_t left = static_cast<size_t>(in.gcount());
                // `send` may take less than it was offered, so the rest of the block is offered
                // again from where it stopped.
                while (left > 0) {
                    const ssize_t sent = ::send(socket, data, left, MSG_NOSIGNAL);
                    data += sent;
                    left -= static_cast<size_t>(sent);
                }
            }
            ::close(socket);
        });
        const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
        ::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        std::ofstream out(scratch.path() / "dst", std::ios::binary);
        std::vector<char> buffer(512 * 1024);
        // The sender closing its socket makes `recv` return 0, which marks the end of the file; no
        // length is sent ahead.
        for (ssize_t got; (got = ::recv(socket, buffer.data(), buffer.size(), 0)) > 0;) {
            out.write(buffer.data(), got);
        }
        // Closing flushes the stream's buffer, so the last bytes are handed to the system within
        // the timed run.
        out.close();
        ::close(socket);
        // The thread uses `listener` and `scratch` by reference, and destroying a thread that is
        // still joinable ends the program, so it is joined before the body returns.
        sender.join();
        ::close(listener);
    });
}

// One download of `entries` from a serving engine to an asking one on loopback.
void download(const std::vector<std::string>& entries, const fs::path& remoteBase, const fs::path& target,
              bool speedLimit = false) {
    EngineSettings settings;
    settings.forceSpeedLimit = speedLimit;
    // Declared before the server that holds it, and `window` before the client, so each sink
    // outlives its engine when the locals are destroyed in reverse order.
    DoneWindow serverWindow;
    TcpServer server(serverWindow, 0, settings, nullptr, "127.0.0.1");
    DoneWindow window;
    TcpClient client(window, ClientRole::Direct, "127.0.0.1", server.port(), settings);
    // The drives message shows that the connection is up and answered; the file requests go out
    // after it.
    window.awaitDone(WM_REMOTE_DRIVES);
    // Entries are passed one by one with `false`; the call after the loop passes `true` with the
    // target and the remote base, and the wait for the end follows it.
    for (const std::string& entry : entries) {
        client.remoteGetFiles(entry, "", false);
    }
    client.remoteGetFiles(target.string(), remoteBase.string(), true);
    window.awaitDone(WM_DOWNLOAD_DONE);
}

void BM_TobrelDirectDownload(benchmark::State& state) {
    Scratch scratch("tobrel-bench");
    const size_t size = benchBytes();
    writeFile(scratch.path() / "src" / "big", size);
    tobrelRate = bytesPerSecond(state, size, [&] {
        download({(scratch.path() / "src" / "big").string() + "*NORMAL"}, scratch.path() / "src",
                 scratch.path() / "dst");
    });
}

void BM_TobrelTenThousandSmallFiles(benchmark::State& state) {
    Scratch scratch("tobrel-bench");
    for (int i = 0; i < 10000; ++i) {
        writeFile(scratch.path() / "src" / "many" / ("f" + std::to_string(i)), 100);
    }
    // 10,000 files of 100 bytes are 1,000,000 bytes in total, so the time mostly reflects the work
    // per file, and the result is reported in items instead of bytes.
    for (auto _ : state) {
        download({(scratch.path() / "src" / "many").string() + "*NORMAL"}, scratch.path() / "src",
                 scratch.path() / "dst");
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * 10000));
}

void BM_TobrelSpeedLimitRate(benchmark::State& state) {
    Scratch scratch("tobrel-bench");
    // About ten seconds at the limit of 500 KB/s.
    writeFile(scratch.path() / "src" / "limited", 5000 * 1024);
    // 5000 * 1024 is 5,120,000 bytes. At 500 * 1024 bytes per second that takes 10 seconds, so
    // connecting weighs little in the rate.
    limitedRate = bytesPerSecond(state, 5000 * 1024, [&] {
        download({(scratch.path() / "src" / "limited").string() + "*NORMAL"}, scratch.path() / "src",
                 scratch.path() / "dst", true);
    });
}

// Real time is used because much of the work happens on other threads, which the main thread's CPU
// time would not show. The fixed iteration count keeps the library from choosing its own number of
// large copies.
BENCHMARK(BM_BareTcpCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_TobrelDirectDownload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_TobrelTenThousandSmallFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_TobrelSpeedLimitRate)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    rurovaz::Log::setConsoleOutput(false);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Both rates must be set: a filter on the command line can leave either at 0, and the bare
    // rate is the divisor. Rates of 900 and 1,000 print 90%.
    if (bareRate > 0 && tobrelRate > 0) {
        std::printf("tobrel direct download / bare TCP copy: %.0f%% (goal: at least 80%%)\n",
                    100.0 * tobrelRate / bareRate);
    }
    // The rate is turned into units of 1,024 bytes, matching the file's size: 512,000 bytes per
    // second prints as 500 KB/s and 100%.
    if (limitedRate > 0) {
        std::printf("speed limit: %.0f KB/s against 500 KB/s, %.0f%% (goal: within 10%%)\n", limitedRate / 1024,
                    100.0 * limitedRate / 1024 / 500);
    }
    return 0;
}
