// Tobrel's window listing a folder of 5,000 entries, from the request to the
// painted list (goal: under 60 ms), local and remote over loopback, each with
// its ratio to the reference: the engine's own listing of the same folder (the
// local folder read and described; the remote answer received, without a window).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QThread>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "bench/filetransfer/QuietPrompts.h"
#include "bench/support/RatioReport.h"
#include "bench/support/ScratchFiles.h"
#include "filetransfer/engine/ListingTexts.h"
#include "filetransfer/engine/TcpClient.h"
#include "filetransfer/engine/TcpServer.h"
#include "filetransfer/engine/WindowMessages.h"
#include "filetransfer/ui/ClientMainWindow.h"

namespace {

using namespace rurovaz;
using namespace rurovaz::tobrel;
namespace fs = std::filesystem;

// Both the number of entries created and the number the window's list must hold at the end of a
// run.
constexpr int kEntries = 5000;

// A folder of kEntries small files ("files") and one of kEntries empty folders ("folders").
fs::path bigFolder(const char* kind) {
    // Static, so the benchmarks share one pair of folders and the files are not created again for
    // each repetition. The folder is removed when the program exits.
    static rurovaz::bench::ScratchFolder scratch("tobrel-window-bench");
    // The initialiser runs once, on the first call, and after `scratch`, whose path it needs. Both
    // folders are filled then, whichever `kind` was asked for.
    static const bool filled = [] {
        fs::create_directories(scratch.path() / "files");
        // Every third entry, starting with 0, is a .txt: 1,667 of them, and 3,333 .bin files. Each
        // holds its own number as text, so sizes run from 1 to 4 bytes.
        for (int i = 0; i < kEntries; ++i) {
            std::ofstream(scratch.path() / "files" / ("entry-" + std::to_string(i) + (i % 3 == 0 ? ".txt" : ".bin")))
                << i;
            fs::create_directories(scratch.path() / "folders" / ("folder-" + std::to_string(i)));
        }
        return true;
    }();
    static_cast<void>(filled);
    return scratch.path() / kind;
}

fs::path folder() { return bigFolder("files"); }

// Takes the engine's messages and lets a waiting thread see the remote listing.
class Waiting final : public WindowSink {
public:
    void post(WindowMessage message) override { take(message); }
    int64_t send(WindowMessage message) override {
        take(message);
        return 0;
    }
    // Lists are counted and each wait uses up one, so in a loop every request is paired with one
    // answer, even one that arrived before the wait began.
    void awaitList() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return lists_ > 0; });
        --lists_;
    }
    // The first answer tells the client the peer's version; requests wait for it.
    void awaitDrives() {
        std::unique_lock lock(mutex_);
        // A flag and not a count: once the drives have been seen it stays set, and later waits
        // pass at once.
        changed_.wait(lock, [&] { return drives_; });
    }

private:
    void take(const WindowMessage& message) {
        // The lock covers both fields, so a waiter cannot test its predicate, miss the change and
        // then sleep through the notification.
        std::lock_guard guard(mutex_);
        lists_ += message.id == WM_REMOTE_LIST ? 1 : 0;
        drives_ = drives_ || message.id == WM_REMOTE_DRIVES;
        changed_.notify_all();
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    int lists_ = 0;
    bool drives_ = false;
};

// Builds the same window for the local and the remote case; `opener` decides whether there is a
// link behind it. The prompts answer by themselves, so no dialog can stop a run.
std::unique_ptr<TfrmClientMain> makeWindow(TfrmClientMain::LinkOpener opener, const fs::path& data) {
    TfrmClientMain::Options options;
    options.id = "bench@@@@@@";
    options.dataFolder = data;
    // Does nothing, so the benchmark process keeps running if the window calls it.
    options.endProcess = [](int) {};
    auto window = std::make_unique<TfrmClientMain>(options, std::move(opener),
                                                   std::make_unique<QuietPrompts>(FileExistsResult::Cancel));
    // A fixed size keeps the number of rows painted the same from run to run. The window must also
    // be shown, since Qt does not paint a hidden widget.
    window->resize(900, 700);
    window->show();
    return window;
}

void paint(TfrmClientMain& window, FilePane::Side side) {
    // `repaint` draws before it returns, whereas `update` would only schedule the drawing, so the
    // painting falls inside the timed iteration. The events still pending are then handled in the
    // same iteration.
    window.pane(side).list()->viewport()->repaint();
    QApplication::processEvents();
}

void localReference(benchmark::State& state, const fs::path& listed) {
    // `DoNotOptimize` keeps the compiler from dropping a listing whose result nobody reads.
    for (auto _ : state) {
        benchmark::DoNotOptimize(folderListing(listed));
    }
}

void localListedAndShown(benchmark::State& state, const fs::path& listed) {
    // The opener returns null, as the local pane needs no peer here. The data folder lies beside
    // the listed folder, not in it, so it cannot add to the entries.
    auto window = makeWindow([](WindowSink&) { return nullptr; }, listed.parent_path() / "bench-data");
    QTreeWidgetItem* node = window->pane(FilePane::Client).addRoot("bench", listed.string(), QIcon());
    // Window and root node are made before the loop; an iteration covers opening the node and
    // painting the list, nothing else.
    for (auto _ : state) {
        window->openNode(FilePane::Client, node);
        paint(*window, FilePane::Client);
    }
    // Checked after the timing, so the check costs the figure nothing. It turns a fast run over an
    // incomplete list into a reported error.
    if (window->pane(FilePane::Client).list()->topLevelItemCount() != kEntries) {
        state.SkipWithError("the list does not hold every entry");
    }
}

void BM_LocalReference(benchmark::State& state) { localReference(state, folder()); }
void BM_LocalListedAndShown(benchmark::State& state) { localListedAndShown(state, folder()); }
// Folders also become nodes of the tree.
void BM_LocalFoldersReference(benchmark::State& state) { localReference(state, bigFolder("folders")); }
void BM_LocalFoldersListedAndShown(benchmark::State& state) { localListedAndShown(state, bigFolder("folders")); }

// `server` is declared last and is therefore destroyed first, while the sink it was given still
// exists.
struct RemoteSetup {
    Waiting serverSink;
    EngineSettings settings;
    std::unique_ptr<TcpServer> server;
    RemoteSetup() {
        server = std::make_unique<TcpServer>(
            serverSink, 0, settings, [](const std::string&) {}, "127.0.0.1");
    }
};

void BM_RemoteReference(benchmark::State& state) {
    RemoteSetup remote;
    Waiting sink;
    TcpClient client(sink, ClientRole::Direct, "127.0.0.1", remote.server->port(), remote.settings);
    sink.awaitDrives();
    for (auto _ : state) {
        // One request and one answer per iteration, with no widget involved. What the window
        // benchmark takes beyond this is the window's share.
        client.remoteGetCurrentFileList(folder().string());
        sink.awaitList();
    }
}

void BM_RemoteListedAndShown(benchmark::State& state) {
    RemoteSetup remote;
    const uint16_t port = remote.server->port();
    // Created after `remote` and so destroyed before it, which closes the window's link while the
    // server is still there. The opener also refers to `remote` and `port`.
    auto window = makeWindow(
        [&](WindowSink& owner) {
            return linkOver(std::make_unique<TcpClient>(owner, ClientRole::Direct, "127.0.0.1", port, remote.settings));
        },
        folder().parent_path() / "bench-data");
    FilePane& pane = window->pane(FilePane::Remote);
    // The window needs its events run on this thread, so it cannot block as `awaitList` does. It
    // is ready when the tree has its first node and the window is no longer locked.
    while (pane.tree()->topLevelItemCount() == 0 || window->isLocked()) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    QTreeWidgetItem* node = pane.addRoot("bench", folder().string(), QIcon());
    for (auto _ : state) {
        window->openNode(FilePane::Remote, node);
        // The answer counts as shown once the window is unlocked. `processEvents` returns when
        // nothing is pending, so this loop polls without sleeping and adds no waiting interval to
        // the time.
        while (window->isLocked()) {
            QApplication::processEvents(QEventLoop::AllEvents);
        }
        paint(*window, FilePane::Remote);
    }
    if (pane.list()->topLevelItemCount() != kEntries) {
        state.SkipWithError("the list does not hold every entry");
    }
}

// The repetitions are needed for the report: the ratios are taken from the "median" aggregate,
// which the library produces only for repeated runs. A benchmark without one gets no ratio line.
BENCHMARK(BM_LocalReference)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_LocalListedAndShown)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_LocalFoldersReference)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_LocalFoldersListedAndShown)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_RemoteReference)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_RemoteListedAndShown)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Prints each window figure against the goal and its reference.
}  // namespace

int main(int argc, char** argv) {
    // Must come before the QApplication, which chooses its platform plugin when constructed.
    // Without a value from the environment the window is drawn offscreen, so no display is needed.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    // Widgets can exist only after this object. It also takes Qt's own options out of `argv`
    // before the benchmark library reads the rest.
    QApplication application(argc, argv);
    // The medians themselves (goal: under 60 ms from the request to the painted list) are in the table.
    return rurovaz::bench::runWithRatios(
        argc, argv, [] {}, "5,000 entries listed and shown against the engine's listing alone:",
        {{"BM_LocalListedAndShown", "BM_LocalReference", "goal: under 60 ms"},
         {"BM_LocalFoldersListedAndShown", "BM_LocalFoldersReference", "goal: under 60 ms"},
         {"BM_RemoteListedAndShown", "BM_RemoteReference", "goal: under 60 ms"}});
}
