#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>

#include "common/contracts/WindowNames.h"
#include "filetransfer/engine/TcpClient.h"
#include "platform/ipc/WindowTarget.h"
#include "platform/system/ProgramFolder.h"
#include "tests/filetransfer/CliServer.h"
#include "tests/filetransfer/window/WindowFixture.h"
#include "tests/support/Eventually.h"
#include "tests/support/Loopback.h"

namespace rurovaz::tobrel::test {
namespace {

namespace fs = std::filesystem;
using rurovaz::test::fileContents;
using rurovaz::test::writeRandomFile;

// Every file and folder under `root`, by relative path, with the file's bytes.
std::map<std::string, std::string> treeOf(const fs::path& root) {
    std::map<std::string, std::string> tree;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string relative = fs::relative(entry.path(), root).string();
        tree[relative] = entry.is_directory() ? "<dir>" : fileContents(entry.path());
    }
    return tree;
}

// The far side of the window's connection.
enum class PeerKind { CliServe, TobrelServer };

// A second Tobrel listening in the server role (its command line "/server PORT"), or tobrel-cli serving.
class Peer {
public:
    Peer(PeerKind kind, const fs::path& folder) {
        if (kind == PeerKind::CliServe) {
            cli_ = std::make_unique<CliServer>(std::vector<std::string>{});
            address_ = cli_->address();
            return;
        }
        const uint16_t port = rurovaz::test::freeLoopbackPort();
        rurovaz::test::ChildOptions options;
        options.arguments = {"/server", std::to_string(port)};
        options.environment = {{"QT_QPA_PLATFORM", "offscreen"},
                               {"DBUS_SESSION_BUS_ADDRESS", "disabled:"},
                               {"HOME", (folder / "peer-home").string()},
                               {"RUROVAZ_DATA_DIR", (folder / "peer-data").string()}};
        options.outputFile = folder / "tobrel-server.out";
        options.errorsWithOutput = true;
        fs::create_directories(folder / "peer-home" / "Desktop");
        fs::create_directories(folder / "peer-data");
        tobrel_ = std::make_unique<rurovaz::test::ChildProcess>("Tobrel", options);
        // Its window is registered after it has started listening.
        EXPECT_TRUE(rurovaz::test::eventually([] {
            return platform::findWindowByClass(window_name::kFileModuleClass).has_value();
        })) << fileContents(folder / "tobrel-server.out");
        address_ = "127.0.0.1:" + std::to_string(port);
    }

    const std::string& address() const { return address_; }
    // The server-role Tobrel ends by itself, with 0, once the window's connection has gone.
    std::optional<int> waitExit() { return tobrel_ ? tobrel_->waitExit() : std::optional<int>(0); }

private:
    std::unique_ptr<CliServer> cli_;
    std::unique_ptr<rurovaz::test::ChildProcess> tobrel_;
    std::string address_;
};

// Between the engine and the window: holds the engine's thread after it reported the first bytes of a file
// until the test lets it go, so that a cancel pressed meanwhile stops that very file.
class HeldAtFirstBytes final : public WindowSink {
public:
    explicit HeldAtFirstBytes(WindowSink& window) : window_(window) {}

    void post(WindowMessage message) override { window_.post(std::move(message)); }
    int64_t send(WindowMessage message) override {
        const bool firstBytes = message.id == WM_TRANSFER_PROGRESS && message.wParam == kProgressBytes && !held_;
        const int64_t answer = window_.send(std::move(message));
        if (firstBytes) {
            held_ = true;
            std::unique_lock lock(mutex_);
            released_.wait_for(lock, std::chrono::seconds(60), [&] { return letGo_; });
        }
        return answer;
    }
    void letGo() {
        std::lock_guard guard(mutex_);
        letGo_ = true;
        released_.notify_all();
    }

private:
    WindowSink& window_;
    std::atomic<bool> held_{false};
    std::mutex mutex_;
    std::condition_variable released_;
    bool letGo_ = false;
};

std::string peerName(PeerKind kind) { return kind == PeerKind::CliServe ? "CliServe" : "TobrelServer"; }

// The real window with the engine's client, against a real peer on loopback.
class TobrelWindowEndToEnd : public TobrelWindowTest {
protected:
    TobrelWindowEndToEnd() {
        fs::create_directories(runtime_);
        fs::permissions(runtime_, fs::perms::owner_all);
    }

    // `hold` set: the engine's thread is held at the first bytes of a file (see HeldAtFirstBytes).
    void connectTo(PeerKind kind, std::unique_ptr<HeldAtFirstBytes>* hold = nullptr) {
        peer_ = std::make_unique<Peer>(kind, folder_.path());
        const std::string& address = peer_->address();
        const size_t colon = address.rfind(':');
        const std::string host = address.substr(0, colon);
        const auto port = static_cast<uint16_t>(std::stoi(address.substr(colon + 1)));
        TfrmClientMain::Options options;
        options.id = "e2e@@@@@@@@";
        options.dataFolder = folder_.path() / "data";
        options.endProcess = [this](int code) { exitCodes_.push_back(code); };
        EngineSettings settings;
        settings.receiveFolder = folder_.path() / "received";
        window_ = std::make_unique<TfrmClientMain>(
            options,
            [host, port, settings, hold](WindowSink& owner) {
                WindowSink* sink = &owner;
                if (hold) {
                    *hold = std::make_unique<HeldAtFirstBytes>(owner);
                    sink = hold->get();
                }
                return linkOver(std::make_unique<TcpClient>(*sink, ClientRole::Direct, host, port, settings));
            },
            std::make_unique<ScriptedPrompts>(prompts_));
        window_->show();
        // The remote tree is built from the peer's first drive answer.
        ASSERT_TRUE(processUntil([&] { return window_->pane(FilePane::Remote).tree()->topLevelItemCount() > 0; }));
        ASSERT_TRUE(processUntil([&] { return !window_->isLocked(); }));
    }

    // The window closed and the connection gone: a server-role Tobrel then ends by itself.
    void closeAndExpectThePeerToEnd() {
        window_.reset();
        EXPECT_EQ(peer_->waitExit(), 0) << fileContents(folder_.path() / "tobrel-server.out");
    }

    // Opens a folder in a pane through a root node of its own and waits for its listing.
    void open(FilePane::Side side, const fs::path& folder) {
        FilePane& pane = window_->pane(side);
        QTreeWidgetItem* node = pane.addRoot(QString::fromStdString(folder.string()), folder.string(), QIcon());
        window_->openNode(side, node);
        ASSERT_TRUE(processUntil([&] { return !window_->isLocked(); }));
    }

    void select(FilePane::Side side, std::initializer_list<const char*> names) {
        FilePane& pane = window_->pane(side);
        pane.list()->clearSelection();
        for (const char* name : names) {
            QTreeWidgetItem* item = pane.findListed(name);
            ASSERT_NE(item, nullptr) << name;
            item->setSelected(true);
        }
    }

    // Runs a transfer from `from` with the window's own command and waits for the receiving pane to list `name`.
    void transferAndWait(FilePane::Side from, const char* name) {
        if (from == FilePane::Client) {
            window_->upload();
        } else {
            window_->download();
        }
        const FilePane::Side to = from == FilePane::Client ? FilePane::Remote : FilePane::Client;
        ASSERT_TRUE(
            processUntil([&] { return !window_->isLocked() && window_->pane(to).findListed(name) != nullptr; }));
    }

    // The two folders of a transfer from `from`, the receiving one made.
    struct Folders {
        fs::path sending;
        fs::path receiving;
    };
    Folders foldersFrom(FilePane::Side from) const {
        const fs::path local = folder_.path() / "local";
        const fs::path remote = folder_.path() / "remote";
        Folders folders{from == FilePane::Client ? local : remote, from == FilePane::Client ? remote : local};
        fs::create_directories(folders.receiving);
        return folders;
    }

    const fs::path runtime_ = folder_.path() / "runtime";
    rurovaz::test::ScopedEnvironment runtimeVariable_{"XDG_RUNTIME_DIR", runtime_.c_str()};
    std::unique_ptr<Peer> peer_;
};

class TobrelWindowAgainstPeer : public TobrelWindowEndToEnd, public ::testing::WithParamInterface<PeerKind> {};

TEST_P(TobrelWindowAgainstPeer, ATreeGoesUpAndComesBackByteIdentical) {
    const fs::path source = folder_.path() / "source";
    writeRandomFile(source / "tree" / "big.bin", (3u << 19) + 12345, 1);  // several chunks and a tail
    writeRandomFile(source / "tree" / "sub" / "small.txt", 17, 2);
    writeRandomFile(source / "tree" / "sub" / "deeper" / "empty.dat", 0, 3);
    fs::create_directories(source / "tree" / "empty-folder");
    const fs::path remote = folder_.path() / "remote";
    const fs::path back = folder_.path() / "back";
    fs::create_directories(remote);
    fs::create_directories(back);

    connectTo(GetParam());
    open(FilePane::Client, source);
    open(FilePane::Remote, remote);
    select(FilePane::Client, {"tree"});
    transferAndWait(FilePane::Client, "tree");
    EXPECT_EQ(treeOf(remote / "tree"), treeOf(source / "tree"));

    open(FilePane::Client, back);
    select(FilePane::Remote, {"tree"});
    transferAndWait(FilePane::Remote, "tree");
    EXPECT_EQ(treeOf(back / "tree"), treeOf(source / "tree"));
    if (GetParam() == PeerKind::CliServe) {
        // The window as its user sees it, both panes filled, kept beside the tests to be looked at.
        EXPECT_TRUE(
            window_->grab().save(QString::fromStdString((platform::programFolder() / "tobrel-window.png").string())));
    }
    EXPECT_TRUE(prompts_.notices.empty());
    EXPECT_TRUE(exitCodes_.empty());
    closeAndExpectThePeerToEnd();
}

struct ConflictCase {
    const char* name;
    PeerKind peer;
    FilePane::Side from;
    FileExistsResult answer;
};

std::string conflictCaseName(const ::testing::TestParamInfo<ConflictCase>& info) {
    return peerName(info.param.peer) + info.param.name;
}

class TobrelWindowConflicts : public TobrelWindowEndToEnd, public ::testing::WithParamInterface<ConflictCase> {};

// Two names are sent, one of which the receiving folder already holds: the answer decides that file alone.
TEST_P(TobrelWindowConflicts, TheAnswerDecidesWhatTheExistingFileBecomes) {
    const ConflictCase& c = GetParam();
    const auto [sending, receiving] = foldersFrom(c.from);
    const size_t size = (2u << 19) + 4321;  // two full chunks and a tail
    writeRandomFile(sending / "same.bin", size, 11);
    writeRandomFile(sending / "new.txt", 33, 12);
    const std::string sent = fileContents(sending / "same.bin");
    if (c.answer == FileExistsResult::Append) {
        // What an earlier, stopped transfer left: the first bytes, up to the middle of the second chunk.
        std::ofstream(receiving / "same.bin", std::ios::binary) << sent.substr(0, (1u << 19) + 1000);
    } else {
        writeRandomFile(receiving / "same.bin", 5000, 13);
    }
    const std::string before = fileContents(receiving / "same.bin");
    prompts_.answers = {c.answer};

    connectTo(c.peer);
    open(FilePane::Client, folder_.path() / "local");
    open(FilePane::Remote, folder_.path() / "remote");
    select(c.from, {"same.bin", "new.txt"});
    transferAndWait(c.from, "new.txt");

    ASSERT_EQ(prompts_.questions.size(), 1u);
    EXPECT_EQ(fs::path(prompts_.questions[0].path).filename(), "same.bin");
    EXPECT_EQ(fileContents(receiving / "new.txt"), fileContents(sending / "new.txt"));
    const std::string after = fileContents(receiving / "same.bin");
    if (c.answer == FileExistsResult::Skip) {
        EXPECT_EQ(after, before);
    } else {
        EXPECT_EQ(after.size(), sent.size());
        EXPECT_TRUE(after == sent);
    }
    EXPECT_TRUE(prompts_.notices.empty());
    closeAndExpectThePeerToEnd();
}

const PeerKind kPeers[] = {PeerKind::CliServe, PeerKind::TobrelServer};

std::vector<ConflictCase> conflictCases() {
    std::vector<ConflictCase> cases;
    for (PeerKind peer : kPeers) {
        cases.insert(cases.end(), {
                                      {"DownloadOverwrite", peer, FilePane::Remote, FileExistsResult::Overwrite},
                                      {"DownloadSkip", peer, FilePane::Remote, FileExistsResult::Skip},
                                      {"DownloadAppend", peer, FilePane::Remote, FileExistsResult::Append},
                                      {"UploadOverwrite", peer, FilePane::Client, FileExistsResult::Overwrite},
                                      {"UploadSkip", peer, FilePane::Client, FileExistsResult::Skip},
                                      {"UploadAppend", peer, FilePane::Client, FileExistsResult::Append},
                                  });
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Answers, TobrelWindowConflicts, ::testing::ValuesIn(conflictCases()), conflictCaseName);

struct CancelCase {
    const char* name;
    PeerKind peer;
    FilePane::Side from;
};

class TobrelWindowCancel : public TobrelWindowEndToEnd, public ::testing::WithParamInterface<CancelCase> {};

// The cancel button pressed while a large file moves: the receiver keeps what arrived, a prefix of the file, and
// "Append" later sends only the rest, leaving the file byte-identical.
TEST_P(TobrelWindowCancel, ACancelledFileIsCompletedByAppend) {
    const CancelCase& c = GetParam();
    const auto [sending, receiving] = foldersFrom(c.from);
    const size_t size = (64u << 19) + 777;  // 64 full chunks and a tail
    writeRandomFile(sending / "large.bin", size, 21);
    const std::string sent = fileContents(sending / "large.bin");

    std::unique_ptr<HeldAtFirstBytes> hold;
    connectTo(c.peer, &hold);
    open(FilePane::Client, folder_.path() / "local");
    open(FilePane::Remote, folder_.path() / "remote");
    select(c.from, {"large.bin"});
    if (c.from == FilePane::Client) {
        window_->upload();
    } else {
        window_->download();
    }
    ASSERT_TRUE(processUntil([&] { return window_->gauges().display().filePosition > 0; }));
    window_->cancelTransfer();
    hold->letGo();
    const FilePane::Side to = c.from == FilePane::Client ? FilePane::Remote : FilePane::Client;
    ASSERT_TRUE(
        processUntil([&] { return !window_->isLocked() && window_->pane(to).findListed("large.bin") != nullptr; }));

    const std::string kept = fileContents(receiving / "large.bin");
    // The first chunk, or the first two when the peer's next one was on its way.
    ASSERT_GT(kept.size(), 0u);
    ASSERT_LE(kept.size(), size_t{2} << 19);
    EXPECT_TRUE(sent.starts_with(kept));

    prompts_.answers = {FileExistsResult::Append};
    select(c.from, {"large.bin"});
    transferAndWait(c.from, "large.bin");
    ASSERT_EQ(prompts_.questions.size(), 1u);
    const std::string completed = fileContents(receiving / "large.bin");
    EXPECT_EQ(completed.size(), sent.size());
    EXPECT_TRUE(completed == sent);
    EXPECT_TRUE(prompts_.notices.empty());
    closeAndExpectThePeerToEnd();
}

std::vector<CancelCase> cancelCases() {
    std::vector<CancelCase> cases;
    for (PeerKind peer : kPeers) {
        cases.insert(cases.end(), {{"Download", peer, FilePane::Remote}, {"Upload", peer, FilePane::Client}});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Directions, TobrelWindowCancel, ::testing::ValuesIn(cancelCases()),
                         [](const ::testing::TestParamInfo<CancelCase>& info) {
                             return peerName(info.param.peer) + info.param.name;
                         });

INSTANTIATE_TEST_SUITE_P(Peers, TobrelWindowAgainstPeer, ::testing::ValuesIn(kPeers),
                         [](const ::testing::TestParamInfo<PeerKind>& info) { return peerName(info.param); });

}  // namespace
}  // namespace rurovaz::tobrel::test
