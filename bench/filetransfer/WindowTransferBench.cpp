// A download driven from Tobrel's window against the same download by tobrel-cli, both
// from one `tobrel-cli serve` on loopback, for the same tree in the same run (goal: the
// window moves at least 95 % of the bytes per second, so its time is at most 1.05 times).
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/filetransfer/QuietPrompts.h"
#include "bench/support/RatioReport.h"
#include "bench/support/ScratchFiles.h"
#include "filetransfer/engine/TcpClient.h"
#include "filetransfer/ui/ClientMainWindow.h"
#include "platform/system/ProgramFolder.h"

// POSIX leaves this declaration to the program. `spawn` hands it on so that the child gets the
// same environment.
extern char** environ;

namespace {

using namespace rurovaz;
using namespace rurovaz::tobrel;
namespace fs = std::filesystem;

// The tree: four large files and a folder of small ones, 128 MiB and a little more.
constexpr size_t kLargeFile = size_t{32} << 20;
// 4 * 32 MiB plus 200 * 4,096 bytes is 135,036,928 bytes, the amount both benchmarks report per
// iteration.
constexpr int kLargeFiles = 4;
constexpr int kSmallFiles = 200;
constexpr size_t kSmallFile = 4096;

// The tree under <scratch>/remote/tree.
class Scratch {
public:
    // The index is the pattern's seed, so the files in each group start from different values.
    // `writePatternFile` creates the folders on the way.
    Scratch() {
        for (int i = 0; i < kLargeFiles; ++i) {
            rurovaz::bench::writePatternFile(source() / ("large-" + std::to_string(i) + ".bin"), kLargeFile,
                                             static_cast<unsigned>(i));
        }
        for (int i = 0; i < kSmallFiles; ++i) {
            rurovaz::bench::writePatternFile(source() / "small" / ("s" + std::to_string(i) + ".txt"), kSmallFile,
                                             static_cast<unsigned>(i));
        }
    }
    // The tree is the sole entry of "remote", so the window can list that parent and select the
    // whole tree as one item.
    fs::path source() const { return folder_.path() / "remote" / "tree"; }
    const fs::path& path() const { return folder_.path(); }

private:
    rurovaz::bench::ScratchFolder folder_{"tobrel-window-transfer"};
};

Scratch& scratch() {
    static Scratch folder;
    return folder;
}

// A program of the program folder, started without a shell; its standard output into `output` when given.
pid_t spawn(const std::vector<std::string>& words, int output = -1) {
    // The pointers refer to the strings in `words`, which outlive the call to `posix_spawn`. The
    // list must end with a null pointer.
    std::vector<char*> argv;
    for (const std::string& word : words) {
        argv.push_back(const_cast<char*>(word.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplication happens in the child, so this process keeps its own standard output.
    if (output >= 0) {
        posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO);
    }
    pid_t pid = -1;
    // The first word is used as a path, with no search through PATH, which is why `cli` gives the
    // full one. Failure comes back as the return value, not through `errno`.
    const int error = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        throw std::runtime_error("cannot start " + words.front());
    }
    return pid;
}

int waitFor(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Follows the shell's convention: exit code 1 gives 1, and an end by SIGTERM, signal 15, gives
    // 128 + 15 = 143. A caller that tests for 0 therefore catches both kinds of failure.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string cli() { return (platform::programFolder() / "tobrel-cli").string(); }

// tobrel-cli serving this machine on a free loopback port, ended by its pid.
class CliServe {
public:
    // Returns only when the server has printed its port, so a client can connect straight away.
    CliServe() {
        int pipe[2];
        if (::pipe(pipe) != 0) {
            throw std::runtime_error("no pipe");
        }
        pid_ = spawn({cli(), "--quiet", "--listen", "0", "--bind", "127.0.0.1", "serve"}, pipe[1]);
        ::close(pipe[1]);
        // This process has just closed its copy of the write end. Otherwise a child that exits
        // without printing would never give end of file, and `fgets` would wait forever.
        FILE* output = ::fdopen(pipe[0], "r");
        char line[64] = {};
        // The line "listening 40123" sets `port_` to 40123; end of file or other text throws.
        if (std::fgets(line, sizeof line, output) == nullptr || std::sscanf(line, "listening %hu", &port_) != 1) {
            throw std::runtime_error("tobrel-cli serve did not say where it listens");
        }
        std::fclose(output);
    }
    ~CliServe() {
        ::kill(pid_, SIGTERM);
        // Reaps the child, and makes sure that the server has ended before the destructor returns.
        waitFor(pid_);
    }
    uint16_t port() const { return port_; }

private:
    pid_t pid_ = -1;
    uint16_t port_ = 0;
};

// One server for both benchmarks. Each of them calls `scratch()` first, so that static is built
// earlier and destroyed later: the server stops before its files are removed.
CliServe& server() {
    static CliServe serve;
    return serve;
}

// Runs the window's events until `done` holds, sleeping between them as the program's main loop does (a
// loop that spins takes a core from the transfer); false after two minutes (a transfer that went wrong).
bool settle(const std::function<bool()>& done) {
    QElapsedTimer elapsed;
    elapsed.start();
    // `WaitForMoreEvents` can sleep as long as no event arrives. This timer wakes it every 100 ms,
    // so `done` and the time limit are tested even when the window is idle.
    QTimer wake;
    wake.start(100);
    while (!done()) {
        if (elapsed.elapsed() > 120000) {
            return false;
        }
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

void BM_CliDownload(benchmark::State& state) {
    const fs::path target = scratch().path() / "cli";
    for (auto _ : state) {
        // Emptying the target is kept out of the measurement, and each download starts with no
        // files in place.
        state.PauseTiming();
        fs::remove_all(target);
        fs::create_directories(target);
        state.ResumeTiming();
        // The timed part covers the whole life of the process: start, connection, transfer and
        // exit.
        const pid_t pid = spawn({cli(), "--quiet", "--connect", "127.0.0.1:" + std::to_string(server().port()), "get",
                                 scratch().source().string(), target.string()});
        if (waitFor(pid) != 0) {
            state.SkipWithError("tobrel-cli get failed");
            return;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(kLargeFiles * kLargeFile + kSmallFiles * kSmallFile));
}

void BM_WindowDownload(benchmark::State& state) {
    const fs::path target = scratch().path() / "window";
    fs::create_directories(target);
    TfrmClientMain::Options options;
    options.id = "bench@@@@@@";
    options.dataFolder = scratch().path() / "window-data";
    options.endProcess = [](int) {};
    const uint16_t port = server().port();
    TfrmClientMain window(
        options,
        [port](WindowSink& owner) {
            return linkOver(
                std::make_unique<TcpClient>(owner, ClientRole::Direct, "127.0.0.1", port, EngineSettings{}));
        },
        std::make_unique<QuietPrompts>(FileExistsResult::Overwrite));
    window.resize(900, 700);
    window.show();
    FilePane& remote = window.pane(FilePane::Remote);
    FilePane& client = window.pane(FilePane::Client);
    // Drives in the tree and an unlocked window mean the connection is ready; `openNode` is called
    // after that.
    if (!settle([&] { return remote.tree()->topLevelItemCount() > 0 && !window.isLocked(); })) {
        state.SkipWithError("no drive answer from tobrel-cli serve");
        return;
    }
    // Opens the folder above the tree, because the download works on a selected entry of the list.
    window.openNode(FilePane::Remote, remote.addRoot("remote", scratch().source().parent_path().string(), QIcon()));
    if (!settle([&] { return !window.isLocked() && remote.findListed("tree") != nullptr; })) {
        state.SkipWithError("the remote folder was not listed");
        return;
    }
    QTreeWidgetItem* targetNode = client.addRoot("target", target.string(), QIcon());
    for (auto _ : state) {
        state.PauseTiming();
        // Only the copied tree is removed; the target folder stays, since the client pane's node
        // stands for it.
        fs::remove_all(target / "tree");
        // Lists the emptied target again. Without this the pane would still show "tree" from the
        // previous iteration, and half of the end condition below would hold before the download
        // began.
        window.openNode(FilePane::Client, targetNode);
        remote.list()->clearSelection();
        remote.findListed("tree")->setSelected(true);
        state.ResumeTiming();
        window.download();
        // The run ends when the window is unlocked and its own pane shows the new folder, so
        // refreshing that list is part of the measured time.
        if (!settle([&] { return !window.isLocked() && client.findListed("tree") != nullptr; })) {
            state.SkipWithError("the window's download did not end");
            return;
        }
    }
    // "large-3.bin" is the last of the four large files. Its size must be the full 32 MiB, so a
    // download cut short is not reported as a fast one.
    if (!fs::exists(target / "tree" / "large-3.bin") || fs::file_size(target / "tree" / "large-3.bin") != kLargeFile) {
        state.SkipWithError("the window's download is not complete");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(kLargeFiles * kLargeFile + kSmallFiles * kSmallFile));
}

// Wall time is what matters here: `tobrel-cli` works in a process of its own, whose CPU time is
// not counted in this one.
BENCHMARK(BM_CliDownload)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_WindowDownload)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication application(argc, argv);
    // The first printed figure decides the goal: medians of 420 ms and 400 ms give 1.05. The
    // second compares CPU time of this process alone, which leaves out the work done inside
    // `tobrel-cli`.
    return rurovaz::bench::runWithRatios(
        argc, argv, [] {}, "The window's download against tobrel-cli's, same tree, same server (time ratio):",
        {{"BM_WindowDownload", "BM_CliDownload", "goal: at most 1.05, i.e. 95 % of the bytes per second"}});
}
