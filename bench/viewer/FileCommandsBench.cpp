// A download through the file commands over loopback, from agent-sim's served folder into a local folder through a
// real viewer session, against its physical reference measured in the same run: as many bare request-reply round
// trips of 8,192 bytes on a loopback socket as the file has chunks. The download is strictly one chunk per round
// trip, so that is its limit; the goal is at least 80 % of it (a ratio of at most 1.25).
// Size from RUROVAZ_BENCH_BYTES (default 32 MiB).
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "bench/support/RatioReport.h"
#include "bench/support/ScratchFiles.h"
#include "common/settings/ServiceSettings.h"
#include "platform/net/Tcp.h"
#include "platform/system/ProgramFolder.h"
#include "tools/agent-sim/AgentSim.h"
#include "viewer/core/ClientMessages.h"
#include "viewer/core/ViewerSession.h"
#include "viewer/features/FileTransfer.h"

namespace {

using namespace rurovaz;
using namespace rurovaz::viewer;
namespace fs = std::filesystem;

constexpr size_t kChunk = 8192;

size_t benchBytes() { return bench::benchBytes(size_t{32} << 20); }

platform::UniqueFd loopbackListener(uint16_t& port) {
    in_addr loopback{};
    loopback.s_addr = htonl(INADDR_LOOPBACK);
    platform::UniqueFd listener = platform::listenTcp(loopback, 0, 1);
    port = platform::localPort(listener.get());
    return listener;
}

// What the session thread posts: the bench waits for one command number at a time.
class CommandSink final : public WindowSink {
public:
    void post(WindowMessage message) override {
        if (message.id != kCommandMessage) {
            return;
        }
        std::lock_guard<std::mutex> guard(mutex_);
        ++counts_[message.wParam];
        changed_.notify_all();
    }
    int64_t send(WindowMessage message) override {
        post(std::move(message));
        return 0;
    }
    // Waits until `command` has come `count` times in all.
    void await(int64_t command, int count) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return counts_[command] >= count; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<int64_t, int> counts_;
};

// The progress window as the bench sees it: only its closing, the end of a download, matters.
class EndWatch final : public TransferWindow {
public:
    std::optional<fs::path> chooseUploadFile() override { return std::nullopt; }
    std::optional<fs::path> chooseDownloadFolder() override { return folder; }
    void showProgress(const std::string&, int) override {}
    void advanceProgress() override {}
    void closeProgress() override {
        std::lock_guard<std::mutex> guard(mutex_);
        ++ends_;
        changed_.notify_all();
    }
    void showFailure(const std::string& text) override { throw std::runtime_error("download failed: " + text); }
    void await(int count) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return ends_ >= count; });
    }
    fs::path folder;

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int ends_ = 0;
};

class YesPrompts final : public OperatorPrompts {
public:
    void inform(const std::string&) override {}
    void warn(const std::string&) override {}
    bool ask(const std::string&) override { return true; }
};

// The session's features: the file commands reach the transfer, the rest is of no interest here.
class TransferFeatures final : public SessionFeatures {
public:
    FileTransfer* transfer = nullptr;
    void remoteFileName(bool upload, const std::string& name) override { transfer->remoteFileName(upload, name); }
    void fileCommand(uint32_t code, const std::vector<uint8_t>& body) override { transfer->fileCommand(code, body); }
    void chatReceived(const std::string&) override {}
    void stopSound() override {}
    void remoteSoundFailed() override {}
    void toggleDrawing() override {}
    void drawingEnded() override {}
    void processList(const std::string&) override {}
    void toggleScreenHiding() override {}
    void startSound(SoundRole) override {}
    void restartSound() override {}
    void startFileTransfer() override {}
    void startFileModule() override {}
    void toolbarChanged() override {}
    void usageReport(uint32_t) override {}
    void clipboardReceived(const std::vector<uint8_t>&) override {}
    void plainClipboardReceived(const std::string&) override {}
};

class NoLauncher final : public LauncherEvents {
public:
    void notify(uint32_t) override {}
};

void BM_DownloadThroughFileCommands(benchmark::State& state) {
    bench::ScratchFolder scratch("filecmds-bench");
    const size_t size = benchBytes();
    fs::create_directories(scratch.path() / "chosen");
    bench::writePatternFile(scratch.path() / "served" / "payload.bin", size);
    const ServiceSettings settings = ServiceSettings::load(ServiceSettings::locate(platform::programFolder()));
    uint16_t port = 0;
    platform::UniqueFd listener = loopbackListener(port);

    TransferFeatures features;
    NoLauncher launcher;
    CommandSink frame;
    EndWatch window;
    window.folder = scratch.path() / "chosen";
    YesPrompts prompts;
    SessionConfig config;
    config.mode = ConnectionMode::Direct;
    config.paddedId = "ab12@@@@@@@";
    config.startDelay = std::chrono::milliseconds(0);
    auto session = std::make_unique<ViewerSession>(
        config, settings.cipher, ViewerSession::Links{launcher, nullptr, features, frame, Clock::system()});
    auto transfer = std::make_unique<FileTransfer>(
        FileTransfer::Links{session->connection(), frame, window, prompts, Clock::system()}, false);
    features.transfer = transfer.get();

    std::future<void> agent;
    std::thread accept([&] {
        const int fd = ::accept(listener.get(), nullptr, nullptr);
        agent = std::async(std::launch::async, [&settings, &scratch, fd] {
            agentsim::AgentOptions options;
            options.width = 64;
            options.height = 48;
            options.files.folder = scratch.path() / "served";
            options.files.downloadName = "payload.bin";
            agentsim::AgentSession(fd, options, settings.cipher).run();
            ::close(fd);
        });
    });
    session->connect("127.0.0.1", port, settings.markers);
    accept.join();
    session->resume();
    while (!session->rfb().state().running) {
        std::this_thread::yield();
    }

    int downloads = 0;
    const fs::path downloaded = scratch.path() / "chosen" / "payload.bin";
    for (auto _ : state) {
        // A new file each time: emptying the last one would be timed as well.
        state.PauseTiming();
        fs::remove(downloaded);
        state.ResumeTiming();
        ++downloads;
        transfer->downloadRequested();
        session->rfb().sendExtension(91);
        frame.await(FileTransfer::kDownloadPathCommand, downloads);
        transfer->step(FileTransfer::kDownloadPathCommand);
        window.await(downloads);
    }
    if (fs::file_size(downloaded) != size) {
        state.SkipWithError("the downloaded file is not whole");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
    transfer.reset();
    session.reset();
    agent.get();
}

// The reference: a request of 9 bytes answered with 8,192 bytes and their header, once per chunk of the file, on
// one loopback connection set up as the session's (no delay on the requesting side).
void BM_RequestReplyRoundTrips(benchmark::State& state) {
    const size_t rounds = (benchBytes() + kChunk - 1) / kChunk;
    uint16_t port = 0;
    platform::UniqueFd listener = loopbackListener(port);
    std::thread server([&listener] {
        platform::UniqueFd peer(::accept(listener.get(), nullptr, nullptr));
        std::vector<uint8_t> request(9);
        std::vector<uint8_t> reply(8 + kChunk, 0x5A);
        while (platform::readExactly(peer.get(), request.data(), request.size())) {
            if (!platform::writeAll(peer.get(), reply.data(), reply.size())) {
                break;
            }
        }
    });
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    platform::UniqueFd client = platform::connectTcp(target);
    platform::setNoDelay(client.get());
    const std::vector<uint8_t> request = client::downloadDataRequest();
    std::vector<uint8_t> reply(8 + kChunk);
    for (auto _ : state) {
        for (size_t i = 0; i < rounds; ++i) {
            if (!platform::writeAll(client.get(), request.data(), request.size()) ||
                !platform::readExactly(client.get(), reply.data(), reply.size())) {
                state.SkipWithError("the loopback peer went away");
                break;
            }
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * rounds * kChunk));
    ::shutdown(client.get(), SHUT_RDWR);
    client = platform::UniqueFd();
    server.join();
}

}  // namespace

BENCHMARK(BM_DownloadThroughFileCommands)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(BM_RequestReplyRoundTrips)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

int main(int argc, char** argv) {
    // The session's own pipe goes to a private runtime folder.
    bench::ScratchFolder runtime("filecmds-bench-runtime");
    ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    // Both run in turns, so that the load of the machine weighs on them alike.
    std::vector<char*> arguments(argv, argv + argc);
    std::string interleaving = "--benchmark_enable_random_interleaving=true";
    arguments.insert(arguments.begin() + 1, interleaving.data());
    int count = static_cast<int>(arguments.size());
    return bench::runWithRatios(
        count, arguments.data(), [] {},
        "Ratio against 8,192-byte request-reply round trips on loopback (wall time, process CPU time):",
        {{"BM_DownloadThroughFileCommands", "BM_RequestReplyRoundTrips",
          "goal: wall ratio at most 1.25, i.e. at least 80 % of 8,192 bytes per round trip"}});
}
