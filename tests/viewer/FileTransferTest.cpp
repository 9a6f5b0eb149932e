/*
 * Drives FileTransfer through whole uploads and downloads against scripted doubles and compares
 * the bytes it sends, its log lines, its window calls and the files on disk. The tests play both
 * other parties: they feed the agent's answers in through remoteFileName and fileCommand, and they
 * act as the window thread by calling step with the command posted to the recording frame. Upload
 * data leaves on a thread of the transfer's own, so those tests wait on the stream, the log or the
 * clock before they check. The last tests cover downloadFileName, which turns a remote path into a
 * local name or refuses it.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/LogCapture.h"
#include "tests/support/ManualClock.h"
#include "tests/support/RecordingWindowSink.h"
#include "tests/support/TempDir.h"
#include "tests/viewer/ScriptedStream.h"
#include "tests/viewer/TransferDoubles.h"
#include "viewer/features/FileTransfer.h"
#include "viewer/features/RemoteFileName.h"
#include "viewer/features/ViewerTexts.h"

namespace rurovaz::viewer::test {
namespace {

namespace fs = std::filesystem;
using rurovaz::test::fileContents;
using rurovaz::test::writeRandomFile;

std::vector<uint8_t> fileBytes(const fs::path& path) {
    // The text needs a name of its own, because the vector is built from two iterators that must
    // point into the same string.
    const std::string text = fileContents(path);
    return std::vector<uint8_t>(text.begin(), text.end());
}

// The file commands written out from their layouts.
std::vector<uint8_t> expectedUploadStart(const std::string& path) {
    // For a 5-character path this is 4 + 4 + 5 + 1 + 8 = 22 bytes. The path is preceded by its
    // length and has no terminator.
    return Bytes().u32(0xFC000106).u32(static_cast<uint32_t>(path.size())).text(path).u8(1).zeros(8).data;
}
std::vector<uint8_t> expectedUploadData(const std::vector<uint8_t>& chunk) {
    const auto size = static_cast<uint32_t>(chunk.size());
    // The header is 4 + 1 + 4 + 4 = 13 bytes, which is the 13 added to each chunk in the byte
    // counts further down. The chunk's size stands in it twice.
    return Bytes().u32(0xFC000108).u8(0).u32(size).u32(size).raw(chunk).data;
}
std::vector<uint8_t> expectedDownloadStart(const std::string& path) {
    return Bytes().u32(0xFC00010C).u32(static_cast<uint32_t>(path.size())).text(path).zeros(8).data;
}
// Written as plain bytes rather than through Bytes, so it also pins the byte order: the code
// 0xFC00010E goes out with its highest byte first.
std::vector<uint8_t> expectedDataRequest() { return {0xFC, 0x00, 0x01, 0x0E, 0x00, 0x00, 0x00, 0x20, 0x00}; }

// Owns the doubles and the transfer under test. The helpers bring a transfer to the point where
// the agent has accepted it and leave the stream empty, so a test's byte counts start with what it
// triggers itself.
class FileTransferTest : public ::testing::Test {
protected:
    void makeTransfer(bool throughRelay = false) {
        transfer =
            std::make_unique<FileTransfer>(FileTransfer::Links{stream, frame, window, prompts, clock}, throughRelay);
    }

    // Upload up to the agent's acceptance of the start; what was sent so far is taken.
    void startUpload(const fs::path& file) {
        // The choice has to be in place before upload(), which asks the window for the file.
        window.uploadChoice = file;
        transfer->upload();
        transfer->remoteFileName(true, "C:\\in");
        transfer->fileCommand(0xFC000107, {});
        // The frame only records posted commands and does not run them, so the caller still has to
        // call step(kAcceptedCommand) to start the data. A failed ASSERT here leaves this helper
        // but not the test that called it.
        ASSERT_TRUE(frame.awaitCommand(FileTransfer::kAcceptedCommand));
        stream.takeSent();
    }

    // Download up to the agent's acceptance: the path, the folder, the start, the count.
    void startDownload(const std::string& remotePath, uint32_t chunkCount) {
        // The folder is set up first because the transfer asks for it on the way to the download
        // start.
        window.folderChoice = folder.path();
        transfer->downloadRequested();
        transfer->remoteFileName(false, remotePath);
        ASSERT_TRUE(frame.awaitCommand(FileTransfer::kDownloadPathCommand));
        transfer->step(FileTransfer::kDownloadPathCommand);
        ASSERT_EQ(stream.takeSent(), expectedDownloadStart(remotePath));
        // The agent's chunk count travels in little-endian order, unlike the command codes.
        // Accepting the download sends the first data request at once, and each later request
        // answers a chunk.
        transfer->fileCommand(0xFC00010D, Bytes().u32le(chunkCount).data);
        ASSERT_EQ(stream.takeSent(), expectedDataRequest());
    }

    // The upload thread has sent its end: the last 14 bytes are the end's code, two zeros and a time.
    std::vector<uint8_t> awaitUploadEnd(size_t dataBytes) {
        // dataBytes counts the data commands with their 13-byte headers, not just the file's
        // bytes. EXPECT is used because gtest's ASSERT macros need a function returning void;
        // after a timeout the caller gets whatever has arrived and has to check the size itself.
        EXPECT_TRUE(stream.awaitSent(dataBytes + 14));
        return stream.takeSent();
    }

    rurovaz::test::TempDir folder;
    rurovaz::test::LogCapture log;
    ScriptedStream stream;
    rurovaz::test::RecordingWindowSink frame;
    FakeTransferWindow window;
    AnsweringPrompts prompts;
    // Pauses pass at once, so an upload runs through to its end without the test moving the clock.
    // Tests that look at the pauses bring their own clock.
    ManualClock clock{ManualClock::Pauses::PassAtOnce};
    // Declared last so that it is destroyed first, while the stream, window and clock it was given
    // are still alive. Keep new doubles above it.
    std::unique_ptr<FileTransfer> transfer;
};

// Each file goes as chunks of at most 8,192 bytes between the start and the end; the progress range is the
// number of whole chunks, at least 1.
TEST_F(FileTransferTest, UploadsSendTheFileInChunksBetweenStartAndEnd) {
    // An empty chunk list means that the end follows the start directly, with no data command for
    // an empty file.
    struct Case {
        size_t size;
        std::vector<size_t> chunks;
        int range;
    };
    // 20,000 bytes are two whole chunks and 20,000 - 16,384 = 3,616 bytes more, so three data
    // commands go out while the range stays 2. Exactly 8,192 bytes must not produce an empty
    // second chunk.
    for (const Case& c : {Case{0, {}, 1}, Case{20000, {8192, 8192, 3616}, 2}, Case{8192, {8192}, 1}}) {
        SCOPED_TRACE(c.size);
        makeTransfer();
        // Drops the calls of the round before; otherwise front() below would still find the first
        // round's "show".
        window.clear();
        const fs::path file = folder.path() / ("up-" + std::to_string(c.size) + ".bin");
        writeRandomFile(file, c.size, 7);
        window.uploadChoice = file;
        transfer->upload();
        // Extension 89: a 32-bit LE byte length, then the bare name in UTF-16LE.
        const std::string name = file.filename().string();
        Bytes named;
        // The length counts bytes, not characters: "up-0.bin" has 8 characters and gives 16.
        named.u8(100).u8(89).u32le(static_cast<uint32_t>(name.size() * 2));
        // The names made here are plain ASCII, so each UTF-16LE unit is the character followed by
        // a zero byte.
        for (char ch : name) {
            named.u8(static_cast<uint8_t>(ch)).u8(0);
        }
        EXPECT_EQ(stream.takeSent(), named.data);

        // The agent answers with a folder only. The transfer joins the file's bare name to it with
        // a backslash and sends the start from within this call.
        transfer->remoteFileName(true, "C:\\Users\\op\\Desktop");
        const std::string remotePath = "C:\\Users\\op\\Desktop\\" + name;
        EXPECT_TRUE(log.contains("Upload File = " + remotePath));
        EXPECT_EQ(stream.takeSent(), expectedUploadStart(remotePath));

        // Taken before the upload thread can start, as the lower bound for the time in the end
        // command.
        const auto before = std::chrono::system_clock::now();
        transfer->fileCommand(0xFC000107, {});
        ASSERT_TRUE(frame.awaitCommand(FileTransfer::kAcceptedCommand));
        transfer->step(FileTransfer::kAcceptedCommand);

        const std::vector<uint8_t> content = fileBytes(file);
        Bytes expected;
        size_t offset = 0;
        for (size_t chunk : c.chunks) {
            expected.raw(
                expectedUploadData(std::vector<uint8_t>(content.begin() + offset, content.begin() + offset + chunk)));
            offset += chunk;
        }
        const std::vector<uint8_t> sent = awaitUploadEnd(expected.data.size());
        // Has to be fatal, because the iterator arithmetic below would run outside the vector if
        // fewer bytes had arrived.
        ASSERT_EQ(sent.size(), expected.data.size() + 14);
        EXPECT_EQ(std::vector<uint8_t>(sent.begin(), sent.begin() + expected.data.size()), expected.data);
        const std::vector<uint8_t> end(sent.begin() + expected.data.size(), sent.end());
        EXPECT_EQ(std::vector<uint8_t>(end.begin(), end.begin() + 6), (std::vector<uint8_t>{0xFC, 0, 1, 0x0A, 0, 0}));
        uint64_t millis = 0;
        // The time is eight bytes with the highest first: bytes ending in 01 02 add up to 0x0102,
        // which is 258.
        for (size_t i = 6; i < 14; ++i) {
            millis = (millis << 8) | end[i];
        }
        const auto sentAt = std::chrono::system_clock::time_point(std::chrono::milliseconds(millis));
        // The sent time has whole milliseconds only, so the lower bound is cut the same way. With
        // a start at 5.0007 s and an end at 5.0009 s the command carries 5.000 s, which would
        // otherwise look too early.
        EXPECT_GE(sentAt, std::chrono::time_point_cast<std::chrono::milliseconds>(before));
        EXPECT_LE(sentAt, std::chrono::system_clock::now());

        EXPECT_EQ(window.calls().front(), "show " + name + " " + std::to_string(c.range));
        // Sending the end does not finish an upload. The agent's confirmation closes the window
        // and clears busy().
        transfer->fileCommand(0xFC00010B, {});
        EXPECT_EQ(window.calls().back(), "close");
        EXPECT_FALSE(transfer->busy());
        // Ends this round's transfer before the next is built; the assignment in makeTransfer
        // alone would construct the new one while the old one still lives on the same doubles.
        transfer.reset();
    }
}

// A clock that writes down every pause asked of it and lets it pass at once.
class PauseRecordingClock : public Clock {
public:
    TimePoint now() const override { return Clock::system().now(); }
    // Waits with a deadline are passed on to the system clock and not recorded, so pauses_ holds
    // only what came through sleepFor.
    bool waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, TimePoint deadline,
                   const std::function<bool()>& ready) override {
        return Clock::system().waitUntil(lock, cv, deadline, ready);
    }
    // Runs on the upload thread while the test thread may read the list, hence the lock here and
    // in pauses().
    void sleepFor(Duration duration) override {
        std::lock_guard<std::mutex> guard(mutex_);
        pauses_.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(duration));
    }
    std::vector<std::chrono::milliseconds> pauses() const {
        std::lock_guard<std::mutex> guard(mutex_);
        return pauses_;
    }

private:
    // Mutable so that the const pauses() can lock it.
    mutable std::mutex mutex_;
    std::vector<std::chrono::milliseconds> pauses_;
};

// The upload thread pauses on the project clock after each chunk: 50 ms through the relay, 10 ms otherwise.
TEST_F(FileTransferTest, TheUploadPausesAfterEachChunk) {
    using std::chrono::milliseconds;
    for (const bool relay : {true, false}) {
        SCOPED_TRACE(relay ? "relay" : "direct");
        PauseRecordingClock pauses;
        transfer = std::make_unique<FileTransfer>(FileTransfer::Links{stream, frame, window, prompts, pauses}, relay);
        const fs::path file = folder.path() / "paced.bin";
        // 10,000 bytes make two chunks, 8,192 and 1,808, and so two pauses.
        writeRandomFile(file, 10000, 3);
        startUpload(file);
        transfer->step(FileTransfer::kAcceptedCommand);
        ASSERT_TRUE(stream.awaitSent(13 + 8192 + 13 + 1808 + 14));
        // The transfer belongs to the fixture and would outlive this round's clock, so it has to
        // go before the clock leaves scope.
        transfer.reset();
        const milliseconds pause = relay ? milliseconds(50) : milliseconds(10);
        // Two entries for two chunks: the last chunk is followed by a pause as well, before the
        // end is sent.
        EXPECT_EQ(pauses.pauses(), (std::vector<milliseconds>{pause, pause}));
        // Empties the stream, since the next round waits for a byte count from zero.
        stream.takeSent();
    }
}

TEST_F(FileTransferTest, ACancelledUploadStopsSendingDataAndSendsItsEnd) {
    // Without PassAtOnce a pause lasts until the test advances the clock, which holds the upload
    // thread still between two chunks.
    ManualClock steppedClock;
    transfer = std::make_unique<FileTransfer>(FileTransfer::Links{stream, frame, window, prompts, steppedClock}, false);
    const fs::path file = folder.path() / "big.bin";
    writeRandomFile(file, 5 * 8192, 5);
    startUpload(file);
    transfer->step(FileTransfer::kAcceptedCommand);
    ASSERT_TRUE(stream.awaitSent(13 + 8192));
    // The thread must already be in its pause before the clock moves. If advance came first, the
    // pause would begin afterwards and nothing would end it.
    ASSERT_TRUE(steppedClock.awaitWaiters(1));
    transfer->cancel();
    // 10 ms is the pause of a direct connection, the kind built above, so this releases exactly
    // one pause. The thread then sees the cancel.
    steppedClock.advance(std::chrono::milliseconds(10));
    ASSERT_TRUE(stream.awaitSent(13 + 8192 + 14));
    const std::vector<uint8_t> sent = stream.takeSent();
    // Of the five chunks only one was sent: 13 + 8,192 + 14 = 8,219 bytes. The end's code starts
    // at offset 8,205.
    ASSERT_EQ(sent.size(), 13u + 8192 + 14);
    EXPECT_EQ(std::vector<uint8_t>(sent.begin() + 13 + 8192, sent.begin() + 13 + 8192 + 4),
              (std::vector<uint8_t>{0xFC, 0, 1, 0x0A}));
}

TEST_F(FileTransferTest, AnUploadFileThatCannotBeReadSendsTheEndAtOnce) {
    makeTransfer();
    const fs::path file = folder.path() / "gone.bin";
    writeRandomFile(file, 100, 1);
    startUpload(file);
    // Removed after the agent's acceptance and before the step that starts the data, so only the
    // reading meets the missing file. The agent still gets an end and is not left waiting.
    fs::remove(file);
    transfer->step(FileTransfer::kAcceptedCommand);
    ASSERT_TRUE(stream.awaitSent(14));
    const std::vector<uint8_t> sent = stream.takeSent();
    ASSERT_EQ(sent.size(), 14u);
    EXPECT_EQ(std::vector<uint8_t>(sent.begin(), sent.begin() + 4), (std::vector<uint8_t>{0xFC, 0, 1, 0x0A}));
}

TEST_F(FileTransferTest, AnUploadFolderWithoutARequestIsIgnored) {
    makeTransfer();
    transfer->remoteFileName(true, "C:\\in");
    EXPECT_TRUE(stream.takeSent().empty());
    EXPECT_TRUE(log.contains("upload folder without a request ignored"));
}

TEST_F(FileTransferTest, ADownloadWritesEveryChunkAndEndsWithTheEndReply) {
    makeTransfer();
    startDownload("C:\\Users\\op\\report.txt", 0);
    EXPECT_TRUE(log.contains("Download File = C:\\Users\\op\\report.txt"));
    // The download accepts its chunks although this test never runs the step for the command; the
    // "show" call below comes without it too.
    EXPECT_TRUE(frame.awaitCommand(FileTransfer::kAcceptedCommand));
    const std::vector<uint8_t> first(8192, 'a');
    const std::vector<uint8_t> second{'t', 'a', 'i', 'l'};
    transfer->fileCommand(0xFC00010F, first);
    EXPECT_EQ(stream.takeSent(), expectedDataRequest());
    transfer->fileCommand(0xFC00010F, second);
    EXPECT_EQ(stream.takeSent(), expectedDataRequest());
    // The end reply is not answered. It closes the file, so the contents are compared only after
    // it; before that, gathered chunks may not be on the disk yet.
    transfer->fileCommand(0xFC000110, {});
    EXPECT_TRUE(stream.takeSent().empty());
    std::vector<uint8_t> expected = first;
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(fileBytes(folder.path() / "report.txt"), expected);
    // A count of 0 is taken as 1.
    EXPECT_EQ(window.calls(), (std::vector<std::string>{"show report.txt 1", "advance", "advance", "close"}));
    EXPECT_FALSE(transfer->busy());
}

TEST_F(FileTransferTest, ACancelledDownloadKeepsTheChunksReceived) {
    makeTransfer();
    startDownload("D:\\share\\movie.bin", 4);
    const std::vector<uint8_t> first(8192, 1);
    const std::vector<uint8_t> inFlight(8192, 2);
    transfer->fileCommand(0xFC00010F, first);
    EXPECT_EQ(stream.takeSent(), expectedDataRequest());
    // The request answered above is still open when the cancel comes, so one more chunk can
    // arrive. It is still written, and its arrival closes the file and the window: 16,384 bytes in
    // all.
    transfer->cancel();
    transfer->fileCommand(0xFC00010F, inFlight);
    EXPECT_TRUE(stream.takeSent().empty()) << "no request after the chunk in flight";
    std::vector<uint8_t> expected = first;
    expected.insert(expected.end(), inFlight.begin(), inFlight.end());
    EXPECT_EQ(fileBytes(folder.path() / "movie.bin"), expected);
    EXPECT_EQ(window.calls().back(), "close");
    EXPECT_FALSE(transfer->busy());
}

TEST_F(FileTransferTest, ADownloadPathWithoutABackslashDoesNothingAfterItsLogLine) {
    makeTransfer();
    window.folderChoice = folder.path();
    transfer->downloadRequested();
    transfer->remoteFileName(false, "report.txt");
    EXPECT_TRUE(log.contains("Download File = report.txt"));
    // No command was posted for the refused name, and even a step called by hand must find nothing
    // to do.
    transfer->step(FileTransfer::kDownloadPathCommand);
    EXPECT_TRUE(stream.takeSent().empty());
    EXPECT_TRUE(frame.messages().empty());
    EXPECT_TRUE(window.calls().empty());
    EXPECT_FALSE(transfer->busy());
}

// The overwrite question for a file already there: "no" ends the download; "yes" goes on and the file is
// replaced; a cancelled folder dialog ends it before anything is sent.
TEST_F(FileTransferTest, TheFolderDialogAndTheOverwriteQuestionCanEndTheDownload) {
    struct Case {
        const char* name;
        bool folderChosen;
        bool answer;
        bool started;
    };
    // The first case would answer "yes", which shows that the cancelled dialog ends the download
    // before the question is asked.
    for (const Case& c : {Case{"folder dialog cancelled", false, true, false},
                          Case{"overwrite: no", true, false, false}, Case{"overwrite: yes", true, true, true}}) {
        SCOPED_TRACE(c.name);
        makeTransfer();
        const fs::path existing = folder.path() / "notes.txt";
        writeRandomFile(existing, 10, 9);
        prompts.answer = c.answer;
        prompts.asked.clear();
        window.folderChoice = c.folderChosen ? std::optional<fs::path>(folder.path()) : std::nullopt;
        transfer->downloadRequested();
        transfer->remoteFileName(false, "C:\\x\\notes.txt");
        transfer->step(FileTransfer::kDownloadPathCommand);
        EXPECT_EQ(prompts.asked,
                  c.folderChosen ? std::vector<std::string>{text::k276OverwriteQuestion} : std::vector<std::string>{});
        EXPECT_EQ(stream.takeSent(), c.started ? expectedDownloadStart("C:\\x\\notes.txt") : std::vector<uint8_t>{});
        EXPECT_EQ(transfer->busy(), c.started);
        // Holds for "yes" as well, because the test stops before the agent's 0xFC00010D reply. A
        // download the agent turns down therefore leaves the old file whole.
        EXPECT_EQ(fs::file_size(existing), 10u) << "the file is only replaced once the agent accepts";
    }
}

// The error reply closes a download's file with what it holds and shows the failure of its direction.
TEST_F(FileTransferTest, TheErrorReplyShowsTheFailureOfItsDirection) {
    makeTransfer();
    startDownload("C:\\x\\part.bin", 2);
    transfer->fileCommand(0xFC00010F, std::vector<uint8_t>(100, 'p'));
    // Drops the request that answered the chunk, so the check after the error sees only what the
    // late data caused.
    stream.takeSent();
    transfer->fileCommand(0xFC000119, Bytes().text("disk full").data);
    EXPECT_TRUE(log.contains("Error disk full"));
    EXPECT_EQ(window.calls().back(), std::string("failure ") + text::k277DownloadFailed);
    EXPECT_EQ(fs::file_size(folder.path() / "part.bin"), 100u);
    transfer->fileCommand(0xFC00010F, std::vector<uint8_t>(100, 'q'));
    EXPECT_TRUE(stream.takeSent().empty()) << "data after the error is not written or answered";
    EXPECT_EQ(fs::file_size(folder.path() / "part.bin"), 100u);

    const fs::path file = folder.path() / "up.bin";
    writeRandomFile(file, 10, 2);
    // The same transfer goes on to an upload, so a failed download must leave it ready for a new
    // start.
    startUpload(file);
    transfer->fileCommand(0xFC000119, Bytes().text("denied").data);
    EXPECT_EQ(window.calls().back(), std::string("failure ") + text::k274UploadFailed);
}

// Chunks are gathered before they reach the disk; a disk that refuses them shows 277 at the latest at the end, and
// the download is not noted as done.
TEST_F(FileTransferTest, ADownloadTheDiskRefusesEndsWithItsFailure) {
    if (!fs::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full here";
    }
    makeTransfer();
    // The folder "/dev" and the remote name "full" combine to /dev/full, the Linux device on which
    // writes fail for lack of space.
    window.folderChoice = "/dev";
    transfer->downloadRequested();
    transfer->remoteFileName(false, "C:\\x\\full");
    ASSERT_TRUE(frame.awaitCommand(FileTransfer::kDownloadPathCommand));
    transfer->step(FileTransfer::kDownloadPathCommand);
    transfer->fileCommand(0xFC00010D, Bytes().u32le(1).data);
    // 100 bytes may stay gathered in memory, so the refusal may show only when the end reply
    // forces them out.
    transfer->fileCommand(0xFC00010F, std::vector<uint8_t>(100, 'f'));
    transfer->fileCommand(0xFC000110, {});
    EXPECT_TRUE(log.contains("cannot write /dev/full: No space left on device"));
    EXPECT_EQ(window.calls().back(), std::string("failure ") + text::k277DownloadFailed);
    EXPECT_FALSE(transfer->busy());
}

// A connection that breaks after a number of good sends.
class BreakingStream : public ByteStream {
public:
    explicit BreakingStream(int goodSends) : goodSends_(goodSends) {}
    void sendAll(std::span<const uint8_t>) override {
        // fetch_sub returns the count before the subtraction: with 1 the first send gets 1 and
        // passes, the second gets 0 and throws. The count goes on below zero, so later sends fail
        // too.
        if (goodSends_.fetch_sub(1) <= 0) {
            throw SystemError("send failed", 32);
        }
    }
    void receiveExactly(std::span<uint8_t>) override { throw SystemError("recv failed", 32); }

private:
    // Atomic because one upload sends from both the calling thread and its own thread.
    std::atomic<int> goodSends_;
};

// A failed start or data request on the session thread is logged and ends the session (the error goes on to the
// receive loop); one on the window thread is logged and ends the transfer; a failed upload data send ends the
// upload thread without its end.
TEST_F(FileTransferTest, FailedSendsAreLoggedAndEndTheirStep) {
    const fs::path file = folder.path() / "f.bin";
    writeRandomFile(file, 10, 4);
    window.uploadChoice = file;
    // A separate, empty folder, so that the downloaded f.bin does not meet the upload's f.bin and
    // raise the overwrite question.
    window.folderChoice = folder.path() / "in";
    fs::create_directories(*window.folderChoice);
    {
        // Hides the fixture's stream inside this block. It is declared before the transfer, so it
        // is destroyed after it.
        BreakingStream stream(1);  // extension 89 goes, the upload start does not
        FileTransfer failing(FileTransfer::Links{stream, frame, window, prompts, clock}, false);
        failing.upload();
        EXPECT_THROW(failing.remoteFileName(true, "C:\\in"), SystemError);
        EXPECT_TRUE(log.contains("SendUploadStart Error"));
    }
    {
        BreakingStream stream(0);
        FileTransfer failing(FileTransfer::Links{stream, frame, window, prompts, clock}, false);
        failing.downloadRequested();
        failing.remoteFileName(false, "C:\\x\\f.bin");
        // The very first send fails here. The step runs on the window thread, where no receive
        // loop would catch the error, so it must stay inside.
        EXPECT_NO_THROW(failing.step(FileTransfer::kDownloadPathCommand));
        EXPECT_TRUE(log.contains("SendDownloadStart Error"));
        EXPECT_FALSE(failing.busy());
    }
    {
        BreakingStream stream(1);  // the download start goes, the data request does not
        FileTransfer failing(FileTransfer::Links{stream, frame, window, prompts, clock}, false);
        failing.downloadRequested();
        failing.remoteFileName(false, "C:\\x\\g.bin");
        failing.step(FileTransfer::kDownloadPathCommand);
        EXPECT_THROW(failing.fileCommand(0xFC00010D, Bytes().u32le(1).data), SystemError);
        EXPECT_TRUE(log.contains("SendRequestDownloadData Error"));
    }
    {
        BreakingStream stream(2);  // extension 89 and the start go, the first data does not
        FileTransfer failing(FileTransfer::Links{stream, frame, window, prompts, clock}, false);
        failing.upload();
        failing.remoteFileName(true, "C:\\in");
        failing.fileCommand(0xFC000107, {});
        failing.step(FileTransfer::kAcceptedCommand);
        // The third send happens on the upload thread after step has returned, so the test waits
        // for the message; a plain contains could look too early.
        EXPECT_TRUE(log.awaitMessage("SendUploadData Error"));
    }
}

// The agent's name for a download is cut to its last component, whichever separator it uses.
TEST(DownloadFileName, KeepsOnlyTheLastComponent) {
    struct Case {
        const char* remote;
        std::optional<std::string> local;
    };
    // A path without any backslash is refused even if its name looks usable. What remains after
    // the last separator of either kind must not be empty, "." or "..", so "C:\a\/.." is refused
    // for its final "..".
    const std::vector<Case> cases{
        {"C:\\Users\\op\\report.txt", "report.txt"},
        {"report.txt", std::nullopt},
        {"C:\\a\\..\\..\\..\\evil.txt", "evil.txt"},
        {"C:\\a\\x/../../evil.txt", "evil.txt"},
        {"C:\\a\\..", std::nullopt},
        {"C:\\a\\.", std::nullopt},
        {"C:\\a\\", std::nullopt},
        {"C:\\a\\sub/", std::nullopt},
        {"C:\\a\\/..", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.remote);
        EXPECT_EQ(downloadFileName(c.remote), c.local);
    }
    // The explicit length keeps the zero byte inside the string. Built from the literal alone, the
    // string would stop after "x", and the embedded zero would never be tested.
    EXPECT_EQ(downloadFileName(std::string("C:\\a\\x\0y", 9)), std::nullopt);
}

TEST(DownloadFileName, ARefusedNameIsLogged) {
    // These tests have no fixture, so the capture is made here, before the call whose message it
    // has to catch.
    rurovaz::test::LogCapture log;
    EXPECT_EQ(downloadFileName("C:\\a\\.."), std::nullopt);
    EXPECT_TRUE(log.contains("download name refused: \"C:\\a\\..\""));
}

}  // namespace
}  // namespace rurovaz::viewer::test
