/*
 * Runs a viewer session and its file transfer against agent-sim over loopback and compares the
 * files that arrive with those that were sent. The session thread takes in the agent's messages
 * and commands are posted to the recorded frame; the test waits for a command and then calls the
 * transfer's next step, as the window thread would. `served` is the agent's folder and `chosen`
 * the operator's. One test starts agent-sim as a program, the others run it on a thread of this
 * process. The later tests let the agent send odd names and lengths and check what is left on disk
 * and whether the session goes on.
 */
#include <sys/socket.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

#include "tests/support/ChildProcess.h"
#include "tests/support/Eventually.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Loopback.h"
#include "tests/support/RecordingWindowSink.h"
#include "tests/support/TempDir.h"
#include "tests/viewer/CommandDoubles.h"
#include "tests/viewer/PrivateRuntime.h"
#include "tests/viewer/SessionFixture.h"
#include "tests/viewer/TransferDoubles.h"
#include "tools/agent-sim/AgentSim.h"
#include "viewer/core/ViewerMessages.h"
#include "viewer/core/ViewerSession.h"
#include "viewer/features/CommandDispatcher.h"
#include "viewer/features/CommandNumbers.h"
#include "viewer/features/DropHandOver.h"
#include "viewer/features/FileTransfer.h"
#include "viewer/features/SessionEventRouter.h"
#include "viewer/features/TransferFeatureCommands.h"
#include "viewer/features/ViewerTexts.h"

namespace rurovaz::viewer::test {
namespace {

namespace fs = std::filesystem;
using rurovaz::test::eventually;
using rurovaz::test::fileContents;
using ::testing::_;
using ::testing::Invoke;

// What the transfer notes on the recording's timeline; written on either thread.
class NotedTimeline final : public SessionTimeline {
public:
    void noteEvent(TimelineEvent kind, std::string_view detail) override {
        // The lock is needed because the session thread may add a note while the test thread reads
        // the list.
        std::lock_guard<std::mutex> guard(mutex_);
        notes_.emplace_back(std::to_string(static_cast<int>(kind)) + " " + std::string(detail));
    }
    // Returns a copy made under the lock; a reference would be read after the lock is gone, while
    // the other thread may still append.
    std::vector<std::string> notes() const {
        std::lock_guard<std::mutex> guard(mutex_);
        return notes_;
    }

private:
    // Mutable so that notes(), which is const, can lock it.
    mutable std::mutex mutex_;
    std::vector<std::string> notes_;
};

// Builds a note the way noteEvent stores it, the number of the kind, a space and the detail, so
// that both sides can be compared as plain strings.
std::string fileTransferNote(const std::string& detail) {
    return std::to_string(static_cast<int>(TimelineEvent::FileTransfer)) + " " + detail;
}

// A real viewer session against agent-sim over loopback, the agent serving a folder of its own. The test thread
// plays the window thread: it answers the 5121 and 5122 the session thread posts.
class FileCommandsEndToEndTest : public ::testing::Test {
protected:
    // The session and its transfer, the file commands routed to it; not yet connected.
    void prepareSession() {
        SessionConfig config;
        config.mode = ConnectionMode::Direct;
        // The ID is filled up with @ to 11 characters.
        config.paddedId = "ab12@@@@@@@";
        config.startDelay = std::chrono::milliseconds(0);
        session = std::make_unique<ViewerSession>(
            config, settings.cipher, ViewerSession::Links{launcher, nullptr, features, frame, Clock::system()});
        // The transfer works on the session's connection, so the session has to be made first.
        transfer = std::make_unique<FileTransfer>(
            FileTransfer::Links{session->connection(), frame, window, prompts, Clock::system(), &timeline}, false);
        ON_CALL(features, remoteFileName(_, _)).WillByDefault(Invoke(transfer.get(), &FileTransfer::remoteFileName));
        ON_CALL(features, fileCommand(_, _)).WillByDefault(Invoke(transfer.get(), &FileTransfer::fileCommand));
    }

    void runSession() {
        session->resume();
        // The session works on a thread of its own, so the test waits until it reports that it is
        // running before it asks for anything.
        ASSERT_TRUE(eventually([this] { return session->rfb().state().running; }));
    }

    // The agent on a thread of this process, serving `served`.
    void start(agentsim::FileOptions files) {
        // Set here for every test that uses start(), so a test fills in only the file on offer and
        // the misbehaviour it wants.
        files.folder = served.path();
        prepareSession();
        // accept() blocks until the viewer connects, and the connect below runs on the test
        // thread, so accepting needs another one. This thread ends as soon as the agent is
        // launched; the agent itself lives on in the future.
        std::thread accept([&] {
            const int fd = ::accept(listener.socket.get(), nullptr, nullptr);
            // Takes copies of fd and files, because the agent goes on after start() has returned.
            // The outer lambda can use references, as start() joins its thread before returning.
            agent = std::async(std::launch::async, [this, fd, files] {
                agentsim::AgentOptions options;
                options.width = 64;
                options.height = 48;
                options.files = files;
                try {
                    agentsim::AgentSession(fd, options, settings.cipher).run();
                } catch (const std::exception& e) {
                    // Reports the error as a test failure at once; left alone, it would be stored
                    // in the future and thrown from get() in TearDown.
                    ADD_FAILURE() << "agent: " << e.what();
                }
                ::close(fd);
            });
        });
        // Has to come before the join: the accepting thread waits for exactly this connection, so
        // joining first would block for good.
        session->connect("127.0.0.1", listener.port, settings.markers);
        accept.join();
        runSession();
    }

    void TearDown() override {
        // The transfer goes first because it uses the session's connection. The session goes
        // before the wait below, as the agent serves until its connection is closed. The future is
        // empty in the test that runs the agent as a program.
        transfer.reset();
        session.reset();
        if (agent.valid()) {
            agent.get();
        }
    }

    // Asks for the agent's offered file and chooses the download folder.
    void download() {
        window.folderChoice = chosen.path();
        // The transfer is told before the request is sent: the agent's answer arrives on the
        // session thread and could otherwise be there before the transfer expects it.
        transfer->downloadRequested();
        session->rfb().sendExtension(91);
    }

    void answerDownloadPath() {
        // The name of the file comes from the agent, so the path can be settled only after this
        // command has been posted.
        ASSERT_TRUE(frame.awaitCommand(FileTransfer::kDownloadPathCommand));
        transfer->step(FileTransfer::kDownloadPathCommand);
    }

    // Counts the posts since the frame was made. The frame's list is not cleared between
    // transfers, so a caller compares with a count taken earlier.
    int commandCount(int64_t command) const {
        int count = 0;
        for (const WindowMessage& m : frame.messages()) {
            count += m.id == kCommandMessage && m.wParam == command ? 1 : 0;
        }
        return count;
    }

    // Uploads a file and plays the window's part until the agent accepted its end.
    void uploadWhole(const fs::path& local) {
        // Taken before the upload starts, so a command left from an earlier transfer does not end
        // the wait: with one already in the list, the wait ends at two.
        const int accepted = commandCount(FileTransfer::kAcceptedCommand);
        // Drops the calls of an earlier transfer; its "close" would otherwise satisfy the wait at
        // the end before this upload is done.
        window.clear();
        window.uploadChoice = local;
        transfer->upload();
        ASSERT_TRUE(eventually([&] { return commandCount(FileTransfer::kAcceptedCommand) > accepted; }));
        transfer->step(FileTransfer::kAcceptedCommand);
        ASSERT_TRUE(eventually([this] { return window.has("close"); }));
    }

    bool sessionClosed() const {
        for (const WindowMessage& m : frame.messages()) {
            if (m.id == message::kClose) {
                return true;
            }
        }
        return false;
    }

    // Its path is also given to the agent-sim program as XDG_RUNTIME_DIR, so both processes use
    // the same runtime folder.
    PrivateRuntime runtime;
    rurovaz::test::LogCapture log;
    ServiceSettings settings = testSettings();
    rurovaz::test::TempDir served;
    rurovaz::test::TempDir chosen;
    rurovaz::test::LoopbackListener listener = rurovaz::test::listenOnLoopback();
    ::testing::NiceMock<MockFeatures> features;
    RecordingLauncher launcher;
    rurovaz::test::RecordingWindowSink frame;
    FakeTransferWindow window;
    AnsweringPrompts prompts;
    NotedTimeline timeline;
    std::future<void> agent;
    // The session and the transfer stand last, so they are destroyed before the doubles, settings
    // and timeline they refer to.
    std::unique_ptr<ViewerSession> session;
    std::unique_ptr<FileTransfer> transfer;
};

TEST_F(FileCommandsEndToEndTest, AnUploadArrivesWholeInTheAgentsFolder) {
    start({});
    const fs::path local = chosen.path() / "upload.bin";
    rurovaz::test::writeRandomFile(local, 20000, 11);
    uploadWhole(local);
    EXPECT_EQ(fileContents(served.path() / "upload.bin"), fileContents(local));
    // The agent goes by a Windows path of its own, C:\served, while the bytes land in the
    // temporary folder `served`.
    EXPECT_TRUE(log.contains("Upload File = C:\\served\\upload.bin"));
    EXPECT_EQ(window.calls(),
              (std::vector<std::string>{"show upload.bin 2", "advance", "advance", "advance", "close"}));
}

// The viewer's own composition: the agent's file messages reach the transfer through the event router, and 40069
// reaches it through the dispatcher and the transfer's commands.
TEST_F(FileCommandsEndToEndTest, TheUploadCommandThroughTheDispatcherLeavesTheFileInTheAgentsFolder) {
    SessionEventRouter router;
    ON_CALL(features, remoteFileName(_, _)).WillByDefault(Invoke(&router, &SessionEventRouter::remoteFileName));
    ON_CALL(features, fileCommand(_, _)).WillByDefault(Invoke(&router, &SessionEventRouter::fileCommand));
    start({});
    router.setFileTransfer(transfer.get());
    RfbSession* rfb = &session->rfb();
    RecordingFrame sessionFrame(rfb);
    rurovaz::test::TempDir settingsFolder;
    RemoteSettings settingsFile(settingsFolder.path() / RemoteSettings::kFileName);
    ScriptedPrompts dispatcherPrompts;
    RecordingModules modules;
    RecordingFeatureCommands others;
    rurovaz::test::TempDir dataFolder;
    DropHandOver drops(dataFolder.path(), [] { ADD_FAILURE() << "no file module is asked for by an upload"; });
    TransferFeatureCommands commands(
        *transfer, drops, [] { return std::vector<fs::path>{}; }, others);
    CommandDispatcher dispatcher(
        CommandDispatcher::Links{session->rfb(), sessionFrame, settingsFile, dispatcherPrompts, modules, commands},
        SessionRights{true, true}, true);

    const fs::path local = chosen.path() / "through-menu.bin";
    rurovaz::test::writeRandomFile(local, 30000, 5);
    window.uploadChoice = local;
    ASSERT_TRUE(dispatcher.run(command::kUpload));
    ASSERT_TRUE(frame.awaitCommand(FileTransfer::kAcceptedCommand));
    // The posted command goes back in through the dispatcher here, where the other tests call
    // step() themselves.
    ASSERT_TRUE(dispatcher.run(FileTransfer::kAcceptedCommand));
    ASSERT_TRUE(eventually([this] { return window.has("close"); }));
    router.setFileTransfer(nullptr);

    EXPECT_EQ(fileContents(served.path() / "through-menu.bin"), fileContents(local));
    // One note stands for the whole upload, with its full size, and not one for each block.
    EXPECT_EQ(timeline.notes(), std::vector<std::string>{fileTransferNote("upload through-menu.bin, 30000 bytes")});
    // Shows that neither command was passed on to the other features.
    EXPECT_TRUE(others.calls.empty());
}

TEST_F(FileCommandsEndToEndTest, ADownloadArrivesWholeInTheChosenFolder) {
    agentsim::FileOptions files;
    files.downloadName = "report.bin";
    rurovaz::test::writeRandomFile(served.path() / "report.bin", 20000, 12);
    start(files);
    download();
    answerDownloadPath();
    ASSERT_TRUE(eventually([this] { return window.has("close"); }));
    EXPECT_EQ(fileContents(chosen.path() / "report.bin"), fileContents(served.path() / "report.bin"));
    EXPECT_EQ(window.calls().front(), "show report.bin 3");
    EXPECT_EQ(timeline.notes(), std::vector<std::string>{fileTransferNote("download report.bin, 20000 bytes")});
}

TEST_F(FileCommandsEndToEndTest, AMissingFileIsAnsweredWithTheErrorReply) {
    agentsim::FileOptions files;
    files.downloadName = "absent.txt";
    start(files);
    download();
    answerDownloadPath();
    ASSERT_TRUE(eventually([this] { return window.has(std::string("failure ") + text::k277DownloadFailed); }));
    EXPECT_TRUE(log.contains("Error file not found"));
    // Choosing a folder must not create the file yet: when the agent has nothing to send, no empty
    // absent.txt may be left behind.
    EXPECT_TRUE(fs::is_empty(chosen.path()));
}

// The agent-sim program itself, its folder given on its command line: a download and an upload through it.
TEST_F(FileCommandsEndToEndTest, TheAgentSimProgramServesTheFolderItIsGiven) {
    rurovaz::test::writeRandomFile(served.path() / "report.bin", 20000, 16);
    rurovaz::test::TempDir output;
    rurovaz::test::ChildProcess program(
        "agent-sim", rurovaz::test::ChildOptions{.arguments = {"--listen", "0", "--size", "64x48", "--files",
                                                               served.path().string(), "--download", "report.bin"},
                                                 .environment = {{"XDG_RUNTIME_DIR", runtime.path().string()}},
                                                 .outputFile = output.path() / "agent.out"});
    std::string port;
    // Port 0 lets the system pick a free port, so the real number is read from the program's
    // output. The line counts only once its line end is there, as a half-written 45123 could be
    // read as 451. The 13 skips the text "listening on ".
    ASSERT_TRUE(eventually([&] {
        const std::string out = fileContents(output.path() / "agent.out");
        const size_t at = out.find("listening on ");
        const size_t end = at == std::string::npos ? at : out.find('\n', at);
        if (end != std::string::npos) {
            port = out.substr(at + 13, end - at - 13);
        }
        return !port.empty();
    }));
    prepareSession();
    session->connect("127.0.0.1", static_cast<uint16_t>(std::stoi(port)), settings.markers);
    runSession();

    download();
    answerDownloadPath();
    ASSERT_TRUE(eventually([this] { return window.has("close"); }));
    EXPECT_EQ(fileContents(chosen.path() / "report.bin"), fileContents(served.path() / "report.bin"));

    const fs::path local = output.path() / "sent.bin";
    rurovaz::test::writeRandomFile(local, 9000, 17);
    uploadWhole(local);
    EXPECT_EQ(fileContents(served.path() / "sent.bin"), fileContents(local));
    // Both are taken down here and not left to TearDown, because the program exits after its one
    // session and waitExit() would otherwise wait on a connection that is still open.
    transfer.reset();
    session.reset();
    EXPECT_EQ(program.waitExit(), 0) << "the agent ends with its one session";
}

// A remote name with "..\" or "/" components lands in the chosen folder under its last component; one that is
// only ".." is refused. Nothing is written beside the chosen folder.
struct NameCase {
    // The full remote path, sent by the agent just as it stands here.
    const char* path;
    const char* landsAs;  // nullptr: refused
};

class HostileNameTest : public FileCommandsEndToEndTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(HostileNameTest, RemoteNamesThatTryToLeaveTheFolderStayInIt) {
    const NameCase& c = GetParam();
    // The download goes one level below `chosen`, so a name that climbs out by one step leaves a
    // file beside `inner`, where the check at the end finds it.
    const fs::path inner = chosen.path() / "inner";
    fs::create_directories(inner);
    rurovaz::test::writeRandomFile(served.path() / "evil.txt", 300, 13);
    agentsim::FileOptions files;
    files.downloadPath = c.path;
    start(files);
    // Done by hand and not with download(), which would choose `chosen` itself and leave no level
    // to climb to.
    window.folderChoice = inner;
    transfer->downloadRequested();
    session->rfb().sendExtension(91);
    if (c.landsAs == nullptr) {
        // The name is refused on the session thread, so the test waits for the log line before it
        // looks at the transfer and the folder.
        ASSERT_TRUE(log.awaitMessage(std::string("download name refused: \"") + c.path + "\""));
        EXPECT_FALSE(transfer->busy());
        EXPECT_TRUE(fs::is_empty(inner));
    } else {
        answerDownloadPath();
        ASSERT_TRUE(eventually([this] { return window.has("close"); }));
        EXPECT_EQ(fileContents(inner / c.landsAs), fileContents(served.path() / "evil.txt"));
    }
    std::vector<fs::path> beside;
    // Looks at `chosen` alone and does not go down into `inner`, so after a good download the list
    // still has one entry.
    for (const fs::directory_entry& entry : fs::directory_iterator(chosen.path())) {
        beside.push_back(entry.path());
    }
    EXPECT_EQ(beside, std::vector<fs::path>{inner});
}

// The second name mixes both separators on purpose. Cut at the last backslash alone it would leave
// sub/../../evil.txt, which from `inner` leads to evil.txt in `chosen`. The third has ".." as its
// last component, so no usable name remains.
INSTANTIATE_TEST_SUITE_P(Names, HostileNameTest,
                         ::testing::Values(NameCase{"C:\\served\\..\\..\\..\\evil.txt", "evil.txt"},
                                           NameCase{"C:\\served\\sub/../../evil.txt", "evil.txt"},
                                           NameCase{"C:\\served\\..", nullptr}));

// Data above 8,192 bytes is refused: the download ends as failed, and the session goes on (an upload follows).
TEST_F(FileCommandsEndToEndTest, OversizedDataIsRefusedAndTheSessionGoesOn) {
    agentsim::FileOptions files;
    files.downloadName = "big.bin";
    files.mischief = agentsim::FileMischief::OversizedData;
    rurovaz::test::writeRandomFile(served.path() / "big.bin", 20000, 14);
    start(files);
    download();
    answerDownloadPath();
    ASSERT_TRUE(eventually([this] { return window.has(std::string("failure ") + text::k277DownloadFailed); }));
    // 8,193 is one byte above the limit, so this checks the exact boundary.
    EXPECT_TRUE(log.contains("file data of 8193 bytes refused"));
    // The file had already been created when the block was refused, so it stays with no content;
    // none of the refused bytes may be in it.
    EXPECT_EQ(fs::file_size(chosen.path() / "big.bin"), 0u);

    const fs::path local = chosen.path() / "after.bin";
    rurovaz::test::writeRandomFile(local, 100, 15);
    // Works only if the refused block was still read off the stream to its end; bytes left there
    // would be taken for the next messages.
    uploadWhole(local);
    EXPECT_EQ(fileContents(served.path() / "after.bin"), fileContents(local));
    EXPECT_FALSE(sessionClosed());
}

// An error text declared 2^32-1 bytes long cannot be followed: refused with a log line, the session ends cleanly
// and nothing is written.
TEST_F(FileCommandsEndToEndTest, AHugeErrorTextEndsTheSession) {
    agentsim::FileOptions files;
    files.downloadName = "x.bin";
    files.mischief = agentsim::FileMischief::HugeErrorText;
    start(files);
    download();
    answerDownloadPath();
    // The session ends on its own thread, so the closing message is awaited before the log and the
    // folder are looked at.
    ASSERT_TRUE(frame.awaitMessage(message::kClose, 1));
    EXPECT_TRUE(log.contains("file error text of 4294967295 bytes refused"));
    EXPECT_TRUE(log.contains("Remote End"));
    EXPECT_TRUE(fs::is_empty(chosen.path()));
}

}  // namespace
}  // namespace rurovaz::viewer::test
