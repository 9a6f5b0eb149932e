/*
 * Runs the module's side of the file transfer protocol against a peer that the tests script byte
 * by byte, for the most part once in version 1 and once in version 2. The helpers of the main
 * fixture hide how the versions encode numbers, texts and lists, so one test body serves both. A
 * test starts the reading thread and then gives and takes bytes in protocol order, so a missing or
 * surplus byte shows at the next comparison. After that it checks the disk and the window's
 * messages. The last tests send broken input or move a manual clock to see how reads and writes
 * end.
 */
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <thread>

#include "filetransfer/engine/WindowMessages.h"
#include "tests/filetransfer/RawPeer.h"
#include "tests/filetransfer/WireBytes.h"
#include "tests/support/ManualClock.h"
#include "tests/support/TempDir.h"

namespace rurovaz::tobrel::test {
namespace {

namespace fs = std::filesystem;

void writeFile(const fs::path& path, const std::string& bytes) {
    // The parent folders are made first because ofstream does not create them. The temporary
    // stream closes at the end of its statement, so the bytes are written out before the module
    // reads the file.
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

using ::rurovaz::test::fileContents;

// Builds the 14 bytes in front of each piece of a file: the number of full chunks, the index of
// this one from 1, the size of the tail, and a state. Index 0 marks the closing header, which the
// tail follows. With 4,096-byte chunks a file of 8,195 bytes gives (2, 1, 3), (2, 2, 3) and (2, 0,
// 3). State 0 goes with data, 1 says there is nothing to send, 2 says cancelled.
std::string chunkHeader(int32_t count, int32_t index, int32_t tail, uint16_t state) {
    return le(static_cast<uint32_t>(count), 4) + le(static_cast<uint32_t>(index), 4) +
           le(static_cast<uint32_t>(tail), 4) + le(state, 2);
}

// How the test speaks one protocol version from the peer's side.
class Serve : public RawPeer, public ::testing::WithParamInterface<uint16_t> {
protected:
    uint16_t version() const { return GetParam(); }

    // Version 1 writes a number as a line of decimal digits, so its size varies; version 2 uses a
    // fixed 9 bytes.
    std::string number(int64_t value) const {
        return version() == 1 ? asciiLine(std::to_string(value)) : v2Number(value);
    }
    std::string text(const std::string& ascii) const { return version() == 1 ? asciiLine(ascii) : v2Blob(ascii); }
    // The list of 110 and 202: version 1 a number line and the raw zlib bytes.
    std::string packed(const std::string& ascii) const {
        if (version() == 1) {
            // The length line counts the bytes of the compressed stream, not the characters of the
            // list. The reader needs it because the raw stream has no line end.
            const std::string stream = storedZlib(asciiUtf16(ascii));
            return asciiLine(std::to_string(stream.size())) + stream;
        }
        return v2Blob(ascii);
    }
    // Takes as many bytes as the expected number needs. In version 1 a wrong number with more or
    // fewer digits therefore also shifts whatever is read next.
    void expectNumber(int64_t value) { EXPECT_EQ(take(number(value).size()), number(value)); }
    // Reads up to the text's own end and compares the decoded text, so a wrong text fails here
    // without shifting the bytes that follow.
    void expectText(const std::string& ascii) {
        if (version() == 1) {
            EXPECT_EQ(takeV1LineUnits(), asciiUtf16(ascii));
        } else {
            EXPECT_EQ(takeV2Text(), ascii);
        }
    }
    // Joins the parts without normalising them, so a ".." in the argument reaches the module as
    // written.
    std::string path(const std::string& relative) const { return (folder_.path() / relative).string(); }

    // Reads the module's request 110; returns its list in version 2 (version 1 compresses it).
    std::string takeDownloadRequest() {
        EXPECT_EQ(take(16), header(version(), 0, 110));
        if (version() == 2) {
            return takeV2Text();
        }
        std::string digits;  // the byte count of the compressed list, then that many bytes
        const std::string units = takeV1LineUnits();
        // Each digit is a two-byte unit with the character in the first byte, so every second byte
        // is skipped.
        for (size_t i = 0; i < units.size(); i += 2) {
            digits += units[i];
        }
        EXPECT_FALSE(digits.empty());
        // Taking exactly the announced count leaves the stream at the start of the next message.
        EXPECT_FALSE(take(std::stoul(digits)).empty());
        // Callers can check the list in version 2 only; here they get an empty string.
        return {};
    }

    // The per-file status texts the module showed, in order.
    std::vector<std::string> statusTexts() const {
        std::vector<std::string> texts;
        for (const WindowMessage& message : window_.messages()) {
            if (message.id == WM_STATUS_TEXT) {
                texts.push_back(message.recordAs<TextRecord>()->text);
            }
        }
        return texts;
    }
};

TEST_P(Serve, DownloadAnnouncesFolderContentsBeforeTheFolderAndSendsTheTail) {
    writeFile(path("a/b/f"), "hello");
    startReading();
    // Each entry of the list is a path, a star, the way to write it, and a closing bar.
    give(header(version(), 0, 110) + packed(path("a") + "*NORMAL|"));

    EXPECT_EQ(take(16), header(version(), 1, 111));
    // The items are a/b, a/b/f and a. The chosen folder "a" comes last, after everything found
    // below it.
    expectNumber(3);  // items
    expectNumber(2);  // folders
    expectNumber(5);  // bytes
    expectText(path("a/b"));
    expectNumber(0);
    expectText("FOLDER");
    expectText(path("a/b/f"));
    expectNumber(5);
    expectText("NORMAL");
    // For each file the asking side answers with the number of bytes it already holds; 0 asks for
    // the file from its start. Folders get no such answer.
    give(number(0));
    // Smaller than a chunk: one header with no full chunk, then the tail, no reply.
    EXPECT_EQ(take(14 + 5), chunkHeader(0, 0, 5, 0) + "hello");
    expectText(path("a"));
    expectNumber(0);
    expectText("FOLDER");
    EXPECT_EQ(take(16), header(version(), 1, 110));
}

TEST_P(Serve, DownloadOfExactChunksEndsWithAnEmptyTailHeader) {
    // Different letters in the two chunks show a chunk that is repeated or read from the wrong
    // offset.
    const std::string data = std::string(4096, 'x') + std::string(4096, 'y');
    writeFile(path("k"), data);
    startReading(true);  // 4 KiB chunks
    give(header(version(), 0, 110) + packed(path("k") + "*OVERWRITE|"));
    EXPECT_EQ(take(16), header(version(), 1, 111));
    expectNumber(1);
    expectNumber(0);
    expectNumber(8192);
    expectText(path("k"));
    expectNumber(8192);
    expectText("OVERWRITE");
    give(number(0));
    EXPECT_EQ(take(14 + 4096), chunkHeader(2, 1, 0, 0) + data.substr(0, 4096));
    // The reply to a full chunk is two bytes, low byte first: 1 asks for the next chunk, 2 stops
    // the transfer. The sender waits for it before it goes on.
    give(std::string("\x01\x00", 2));
    EXPECT_EQ(take(14 + 4096), chunkHeader(2, 2, 0, 0) + data.substr(4096));
    give(std::string("\x01\x00", 2));
    // 8,192 bytes are two full chunks and no tail, yet the closing header with index 0 is still
    // sent. It gets no reply.
    EXPECT_EQ(take(14), chunkHeader(2, 0, 0, 0));
    EXPECT_EQ(take(16), header(version(), 1, 110));
}

TEST_P(Serve, CancelOnTheSendingSideStopsAtTheNextChunkWithoutData) {
    writeFile(path("k"), std::string(3 * 4096, 'k'));
    writeFile(path("later"), "never sent");
    startReading(true);
    give(header(version(), 0, 110) + packed(path("k") + "*NORMAL|" + path("later") + "*NORMAL|"));
    EXPECT_EQ(take(16), header(version(), 1, 111));
    expectNumber(2);
    expectNumber(0);
    // The announced total covers both files, 12,288 + 10 bytes, although the second one is never
    // reached.
    expectNumber(3 * 4096 + 10);
    expectText(path("k"));
    expectNumber(3 * 4096);
    expectText("NORMAL");
    give(number(0));
    EXPECT_EQ(take(14 + 4096), chunkHeader(3, 1, 0, 0) + std::string(4096, 'k'));
    // Set while the sender waits for the reply to chunk 1. Giving the reply first would let chunk
    // 2 go out before the flag is seen.
    awaitProtocol()->setTransferCancel(true);
    give(std::string("\x01\x00", 2));
    // The next header says "cancelled" and nothing follows it; the second file is never announced.
    EXPECT_EQ(take(14), chunkHeader(3, 2, 0, 2));
    EXPECT_EQ(take(16), header(version(), 1, 110));
}

TEST_P(Serve, NothingToSendIsOneHeaderInStateOne) {
    writeFile(path("done"), "12345");
    writeFile(path("empty"), "");
    startReading();
    // The 5 after APPEND is the size the asking side already holds, equal to the whole file here.
    give(header(version(), 0, 110) + packed(path("done") + "*APPEND*5|" + path("empty") + "*NORMAL|"));
    EXPECT_EQ(take(16), header(version(), 1, 111));
    expectNumber(2);
    expectNumber(0);
    expectNumber(5);  // an APPEND entry adds the whole file on this side
    expectText(path("done"));
    expectNumber(5);
    expectText("APPEND");
    give(number(5));  // the asking side already holds all five bytes
    // State 1 covers both reasons for sending nothing: a file already complete at the other end
    // and an empty file. No closing header follows it.
    EXPECT_EQ(take(14), chunkHeader(0, 0, 0, 1));
    expectText(path("empty"));
    expectNumber(0);
    expectText("NORMAL");
    give(number(0));
    EXPECT_EQ(take(14), chunkHeader(0, 0, 0, 1));
    EXPECT_EQ(take(16), header(version(), 1, 110));
}

TEST_P(Serve, APathThatNamesNothingIsAnnouncedAsAnEmptyFolder) {
    startReading();
    give(header(version(), 0, 110) + packed(path("missing") + "*NORMAL|"));
    EXPECT_EQ(take(16), header(version(), 1, 111));
    // The missing path counts as one item and one folder with no bytes, so no offset is asked for
    // and the final header follows directly.
    expectNumber(1);
    expectNumber(1);
    expectNumber(0);
    expectText(path("missing"));
    expectNumber(0);
    expectText("FOLDER");
    EXPECT_EQ(take(16), header(version(), 1, 110));
}

TEST_P(Serve, UploadReceivesChunksAndRepliesAfterEachFullOne) {
    startReading(true);
    give(header(version(), 0, 112));
    EXPECT_EQ(take(16), header(version(), 1, 113));
    // Items, folders and bytes, as in a download but sent by the peer: 8,195 is two chunks of
    // 4,096 and a tail of 3.
    give(number(2) + number(1) + number(8195));
    give(text(path("in")) + number(0) + text("FOLDER"));
    give(text(path("in/f")) + number(8195) + text("NORMAL"));
    // This answers the file; the folder item before it got no answer of its own.
    expectNumber(0);
    give(chunkHeader(2, 1, 3, 0) + std::string(4096, 'a'));
    EXPECT_EQ(take(2), std::string("\x01\x00", 2));
    give(chunkHeader(2, 2, 3, 0) + std::string(4096, 'b'));
    EXPECT_EQ(take(2), std::string("\x01\x00", 2));
    give(chunkHeader(2, 0, 3, 0) + "end");
    // The pong has to be the very next bytes. That shows there was no reply to the tail, and that
    // the reading thread has finished the upload before the disk is checked.
    expectInSyncAfterPing();
    EXPECT_EQ(fileContents(path("in/f")), std::string(4096, 'a') + std::string(4096, 'b') + "end");
}

TEST_P(Serve, UploadAppendAsksForTheRestAndKeepsWhatIsThere) {
    writeFile(path("part"), "abc");
    startReading();
    give(header(version(), 0, 112));
    EXPECT_EQ(take(16), header(version(), 1, 113));
    give(number(1) + number(0) + number(3));
    give(text(path("part")) + number(6) + text("APPEND"));
    // The file on disk already holds "abc", so the module asks the peer to continue at offset 3 of
    // 6.
    expectNumber(3);
    // The header describes the remaining 3 bytes only: no full chunk and a tail of 3.
    give(chunkHeader(0, 0, 3, 0) + "def");
    expectInSyncAfterPing();
    EXPECT_EQ(fileContents(path("part")), "abcdef");
}

TEST_P(Serve, CancelOnTheReceivingSideAnswersTheChunkWithStop) {
    startReading(true);
    give(header(version(), 0, 112));
    EXPECT_EQ(take(16), header(version(), 1, 113));
    give(number(2) + number(0) + number(16384));
    give(text(path("big")) + number(8192) + text("NORMAL"));
    expectNumber(0);
    // Set before the chunk arrives, so that the reply to this chunk is the one that carries the
    // stop.
    awaitProtocol()->setTransferCancel(true);
    give(chunkHeader(2, 1, 0, 0) + std::string(4096, 'z'));
    EXPECT_EQ(take(2), std::string("\x02\x00", 2));
    // The transfer has ended: the second item is never asked for.
    expectInSyncAfterPing();
    // The chunk that was answered with stop is still written; only what would follow it is left
    // out.
    EXPECT_EQ(fileContents(path("big")), std::string(4096, 'z'));
}

TEST_P(Serve, UploadRefusesAPathThatClimbsOutAndGoesOn) {
    startReading();
    give(header(version(), 0, 112));
    EXPECT_EQ(take(16), header(version(), 1, 113));
    give(number(2) + number(0) + number(5));
    // From the temporary folder this path leads up to a sibling of that folder.
    give(text(path("in/../../evil")) + number(3) + text("NORMAL"));
    // A refused item is still answered with 0 and its bytes are read and dropped. Otherwise "bad"
    // would be taken for the start of the next item.
    expectNumber(0);
    give(chunkHeader(0, 0, 3, 0) + "bad");
    give(text(path("in/ok")) + number(2) + text("NORMAL"));
    expectNumber(0);
    give(chunkHeader(0, 0, 2, 0) + "ok");
    expectInSyncAfterPing();
    EXPECT_FALSE(fs::exists(folder_.path().parent_path() / "evil"));
    EXPECT_EQ(fileContents(path("in/ok")), "ok");
}

// Version 1 used to cut a text at its first NUL, so "f<NUL>x" reached the disk as "f".
TEST_P(Serve, NamesHoldingANulAreRefusedNotCutShort) {
    // Built by length, because a literal holding just a NUL would become an empty string.
    const std::string nul(1, '\0');
    writeFile(path("old"), "1");
    startReading();
    give(header(version(), 0, 103) + text(path("old") + nul + "x") + text(path("new")));
    // The last argument is the result, and 1 means refused. A text cut at the NUL would have
    // renamed "old", which the checks below rule out.
    EXPECT_EQ(take(16), header(version(), 1, 103, 1));
    give(header(version(), 0, 101) + text(path("old") + nul + "x|"));
    EXPECT_EQ(take(16), header(version(), 1, 101, 1));
    EXPECT_EQ(fileContents(path("old")), "1");
    EXPECT_FALSE(fs::exists(path("new")));

    give(header(version(), 0, 112));
    EXPECT_EQ(take(16), header(version(), 1, 113));
    give(number(2) + number(0) + number(5));
    give(text(path("in/f") + nul + "x") + number(3) + text("NORMAL"));
    expectNumber(0);
    // As with a path that climbs out, the bytes of the refused file have to be consumed so that
    // the next item can be read.
    give(chunkHeader(0, 0, 3, 0) + "bad");
    give(text(path("in/ok")) + number(2) + text("NORMAL"));
    expectNumber(0);
    give(chunkHeader(0, 0, 2, 0) + "ok");
    expectInSyncAfterPing();
    EXPECT_FALSE(fs::exists(path("in/f")));
    EXPECT_EQ(fileContents(path("in/ok")), "ok");
}

TEST_P(Serve, ListingOfAnEmptyFolder) {
    fs::create_directories(path("empty"));
    startReading();
    give(header(version(), 0, 102) + text(path("empty")));
    if (version() == 1) {
        // Version 1 has no list to send for an empty folder and says so in the header alone.
        EXPECT_EQ(take(16), header(1, 1, 102, 1, 0));
    } else {
        const std::string answer = take(16);
        // Only the first 12 bytes are compared; the last four are left open here, and the text
        // that follows carries the answer.
        EXPECT_EQ(answer.substr(0, 12), header(2, 1, 102).substr(0, 12));
        EXPECT_EQ(takeV2Text(), "0");
    }
    expectInSyncAfterPing();
}

TEST_P(Serve, RenameOfAMissingPathAnswersSuccess) {
    writeFile(path("old"), "1");
    startReading();
    give(header(version(), 0, 103) + text(path("nothing")) + text(path("other")));
    // A missing source gets the same 0 as a real rename, so the answer alone proves nothing. The
    // second rename is therefore checked on disk.
    EXPECT_EQ(take(16), header(version(), 1, 103, 0));
    give(header(version(), 0, 103) + text(path("old")) + text(path("new")));
    EXPECT_EQ(take(16), header(version(), 1, 103, 0));
    EXPECT_EQ(fileContents(path("new")), "1");
    EXPECT_FALSE(fs::exists(path("old")));
}

TEST_P(Serve, DeleteSkipsMissingPathsAndRemovesFoldersWithTheirContents) {
    writeFile(path("t/x/y"), "1");
    writeFile(path("f"), "2");
    startReading();
    // Bars separate the paths and the last one is closed by a bar too. "gone" stands first to show
    // that a missing path does not stop the rest.
    give(header(version(), 0, 101) + text(path("gone") + "|" + path("t") + "|" + path("f") + "|"));
    EXPECT_EQ(take(16), header(version(), 1, 101, 0));
    EXPECT_FALSE(fs::exists(path("t")));
    EXPECT_FALSE(fs::exists(path("f")));
}

TEST_P(Serve, SelectionOfThePeerReachesTheWindow) {
    startReading();
    give(header(version(), 0, 202) + packed("|/a|/b"));
    expectInSyncAfterPing();
    ASSERT_TRUE(window_.awaitMessage(WM_PEER_SELECTION, 0));
    for (const WindowMessage& message : window_.messages()) {
        if (message.id == WM_PEER_SELECTION) {
            EXPECT_EQ(message.recordAs<TextRecord>()->text, "|/a|/b");
        }
    }
}

TEST_P(Serve, MakeFolderIsServedByVersionTwoOnly) {
    startReading();
    // In version 1 only the header goes out. A path after it would be read as the next header,
    // because the command is not served there.
    give(header(version(), 0, 115) + (version() == 2 ? text(path("made")) : std::string()));
    if (version() == 2) {
        EXPECT_EQ(take(16), header(2, 1, 115, 0));
        EXPECT_TRUE(fs::is_directory(path("made")));
    }
    // Version 1 answers nothing: the next bytes are the pong.
    expectInSyncAfterPing();
}

TEST_P(Serve, DownloadRefusesItemsOutsideTheChosenFolderAndKeepsGoing) {
    startReading();
    // No packet has come from the peer yet, so the test picks the version that the module's own
    // request is to use.
    session_->choose(version());
    const auto object = session_->protocol();
    const std::string remote = "D:\\share";
    // Calls with false as the last argument collect entries. The closing call with true names the
    // local target and the remote folder, and sends the request.
    object->remoteGetFiles(*connection_, remote + "\\x*NORMAL", "", false);
    object->remoteGetFiles(*connection_, path("in"), remote, true);
    const std::string list = takeDownloadRequest();
    if (version() == 2) {
        EXPECT_EQ(list, remote + "\\x*NORMAL|");
    }

    give(header(version(), 1, 111) + number(3) + number(0) + number(9));
    // First an item that climbs out of the chosen remote folder, then one on another drive. Both
    // are answered and drained like accepted items, so that the third one can still be read.
    give(text(remote + "\\..\\evil") + number(3) + text("NORMAL"));
    expectNumber(0);
    give(chunkHeader(0, 0, 3, 0) + "bad");
    give(text("E:\\elsewhere\\x") + number(3) + text("NORMAL"));
    expectNumber(0);
    give(chunkHeader(0, 0, 3, 0) + "bad");
    give(text(remote + "\\sub\\ok") + number(3) + text("NORMAL"));
    expectNumber(0);
    // The part below the chosen folder is kept and its backslashes become local separators:
    // "sub\ok" arrives as "in/sub/ok".
    give(chunkHeader(0, 0, 3, 0) + "yes");

    ASSERT_TRUE(window_.awaitMessage(WM_DOWNLOAD_DONE, 0));
    for (const WindowMessage& message : window_.messages()) {
        if (message.id == WM_DOWNLOAD_DONE) {
            EXPECT_EQ(message.lParam, 2);  // two items refused
        }
    }
    EXPECT_EQ(fileContents(path("in/sub/ok")), "yes");
    EXPECT_FALSE(fs::exists(path("evil")));
    EXPECT_FALSE(fs::exists(path("in/evil")));
    // The recursive count covers the folder "sub" and the file "ok" in it, so nothing else was
    // written below "in".
    EXPECT_EQ(std::distance(fs::recursive_directory_iterator(path("in")), fs::recursive_directory_iterator()), 2);
}

// A folder's contents come before the folder itself: the count of the display runs 1/2, 2/2 and no folder
// is announced as a further file.
TEST_P(Serve, DownloadAnnouncesFilesAloneWithTheirNumbers) {
    startReading();
    session_->choose(version());
    const auto object = session_->protocol();
    const std::string remote = "D:\\share";
    object->remoteGetFiles(*connection_, remote + "\\a*NORMAL", "", false);
    object->remoteGetFiles(*connection_, path("in"), remote, true);
    takeDownloadRequest();

    // Four items less two folders leave the two files that the display is to count, with 2 + 3 = 5
    // bytes in total.
    give(header(version(), 1, 111) + number(4) + number(2) + number(5));
    give(text(remote + "\\a\\b") + number(0) + text("FOLDER"));
    give(text(remote + "\\a\\b\\f") + number(2) + text("NORMAL"));
    expectNumber(0);
    give(chunkHeader(0, 0, 2, 0) + "ff");
    give(text(remote + "\\a\\g") + number(3) + text("NORMAL"));
    expectNumber(0);
    give(chunkHeader(0, 0, 3, 0) + "ggg");
    give(text(remote + "\\a") + number(0) + text("FOLDER"));

    ASSERT_TRUE(window_.awaitMessage(WM_DOWNLOAD_DONE, 0));
    std::vector<std::string> names;
    std::vector<ProgressRecord> announced;
    for (const WindowMessage& message : window_.messages()) {
        if (message.id == WM_TRANSFER_PROGRESS && message.wParam == kProgressName) {
            names.push_back(message.recordAs<TextRecord>()->text);
        }
        if (message.id == WM_TRANSFER_PROGRESS && message.wParam == kProgressNewFile) {
            announced.push_back(*message.recordAs<ProgressRecord>());
        }
    }
    // Neither "a\b" nor "a" may appear here, since folders are created without being shown as
    // files.
    EXPECT_EQ(names, (std::vector<std::string>{remote + "\\a\\b\\f", remote + "\\a\\g"}));
    ASSERT_EQ(announced.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(announced[i].total, 5);
        EXPECT_EQ(announced[i].fileCount, 2);
        EXPECT_EQ(announced[i].fileNumber, i + 1);
    }
    EXPECT_EQ(fileContents(path("in/a/b/f")), "ff");
    EXPECT_EQ(fileContents(path("in/a/g")), "ggg");
}

TEST_P(Serve, DownloadIntoAFileThatCannotBeOpenedIsReportedAsFailed) {
    fs::create_directories(path("in/taken"));  // a folder stands where the file would go
    startReading();
    session_->choose(version());
    const auto object = session_->protocol();
    const std::string remote = "D:\\share";
    // The first entry fails on purpose and the second shows that the download carries on after it.
    object->remoteGetFiles(*connection_, remote + "\\taken*NORMAL", "", false);
    object->remoteGetFiles(*connection_, remote + "\\ok*NORMAL", "", false);
    object->remoteGetFiles(*connection_, path("in"), remote, true);
    takeDownloadRequest();

    give(header(version(), 1, 111) + number(2) + number(0) + number(5));
    give(text(remote + "\\taken") + number(3) + text("NORMAL"));
    expectNumber(0);
    // Smaller than a chunk: no reply is due, so the sender goes on to the next item.
    give(chunkHeader(0, 0, 3, 0) + "bad");
    give(text(remote + "\\ok") + number(2) + text("NORMAL"));
    expectNumber(0);
    give(chunkHeader(0, 0, 2, 0) + "ok");

    ASSERT_TRUE(window_.awaitMessage(WM_DOWNLOAD_DONE, 0));
    for (const WindowMessage& message : window_.messages()) {
        if (message.id == WM_DOWNLOAD_DONE) {
            EXPECT_EQ(message.lParam, 1);  // one item did not arrive
        }
    }
    EXPECT_TRUE(fs::is_directory(path("in/taken")));
    EXPECT_EQ(fileContents(path("in/ok")), "ok");
    // The texts are compared for version 2 only.
    if (version() == 2) {
        EXPECT_EQ(statusTexts(), (std::vector<std::string>{"taken - 전송 시작", "taken - 전송 실패", "ok - 전송 시작",
                                                           "ok - 전송 성공"}));
    }
}

TEST_P(Serve, UploadIntoAFileThatCannotBeOpenedStopsTheSenderAndFails) {
    fs::create_directories(path("in/taken"));
    startReading(true);  // 4 KiB chunks
    give(header(version(), 0, 112));
    EXPECT_EQ(take(16), header(version(), 1, 113));
    give(number(2) + number(0) + number(4096 + 2));
    give(text(path("in/taken")) + number(4096) + text("NORMAL"));
    expectNumber(0);
    // A full chunk, unlike a tail, is due a reply, and that gives the module the chance to tell
    // the sender to stop.
    give(chunkHeader(1, 1, 0, 0) + std::string(4096, 't'));
    EXPECT_EQ(take(2), std::string("\x02\x00", 2));
    // The transfer has ended: the second item is never asked for.
    expectInSyncAfterPing();
    EXPECT_TRUE(fs::is_directory(path("in/taken")));
    if (version() == 2) {
        EXPECT_EQ(statusTexts(), (std::vector<std::string>{"taken - S_UI_POP_START", "taken - S_UI_POP_FAIL"}));
    }
}

TEST_P(Serve, SpeedLimitMeasuresTheAverageAndPausesTheSender) {
    ManualClock clock;
    settings_.clock = &clock;
    writeFile(path("s"), std::string(3 * 4096, 's'));
    startReading(true);
    give(header(version(), 0, 110) + packed(path("s") + "*NORMAL|"));
    EXPECT_EQ(take(16), header(version(), 1, 111));
    expectNumber(1);
    expectNumber(0);
    expectNumber(3 * 4096);
    expectText(path("s"));
    expectNumber(3 * 4096);
    expectText("NORMAL");
    give(number(0));
    // Under one millisecond: no speed yet, so no pause.
    EXPECT_EQ(take(14 + 4096).size(), 14u + 4096u);
    // Without this wait the clock could move before the first chunk is measured, and the first
    // speed would no longer be zero.
    ASSERT_TRUE(window_.awaitMessage(WM_TRANSFER_PROGRESS, kProgressBytes));  // measured before time moves
    clock.advance(std::chrono::milliseconds(4));
    give(std::string("\x01\x00", 2));
    // 8 KB in 4 ms is 2,000 KB/s: the sender waits until 8 KB fit the limit, 16 ms in all.
    EXPECT_EQ(take(14 + 4096).size(), 14u + 4096u);
    // The chunk goes out before the pause, so having taken it does not show that the sender sleeps
    // yet. Moving the clock too early would change the times it measures.
    ASSERT_TRUE(clock.awaitWaiters(1));
    // At the limit of 500 KB/s, 8 KB need 16 ms; 4 have passed, so 12 are left. For 12 KB it is 24
    // ms, which leaves 8 after 16.
    clock.advance(std::chrono::milliseconds(12));
    give(std::string("\x01\x00", 2));
    // 12 KB in 16 ms is 750 KB/s: 8 ms more.
    EXPECT_EQ(take(14 + 4096).size(), 14u + 4096u);
    ASSERT_TRUE(clock.awaitWaiters(1));
    clock.advance(std::chrono::milliseconds(8));
    give(std::string("\x01\x00", 2));
    EXPECT_EQ(take(14), chunkHeader(3, 0, 0, 0));

    std::vector<double> speeds;
    for (const WindowMessage& message : window_.messages()) {
        if (message.id == WM_TRANSFER_PROGRESS && message.wParam == kProgressBytes) {
            speeds.push_back(message.recordAs<ProgressRecord>()->averageSpeed);
        }
    }
    // One measurement for each full chunk; the closing header without a tail adds none.
    ASSERT_EQ(speeds.size(), 3u);
    EXPECT_EQ(speeds[0], 0.0);
    EXPECT_EQ(speeds[1], 2000.0);
    EXPECT_EQ(speeds[2], 750.0);
}

TEST_P(Serve, UploadAskingSideWritesTheManifestInThePeersPathForm) {
    writeFile(path("up/a/f"), "abc");
    writeFile(path("up/g"), "");
    startReading();
    session_->choose(version());
    const auto object = session_->protocol();
    object->remoteSendFiles(*connection_, path("up/a") + "*NORMAL", "", false);
    object->remoteSendFiles(*connection_, path("up/g") + "*NORMAL", "", false);
    // The closing call gives the local folder to cut off and the peer's folder to put in its
    // place: "up/a/f" under "up/" becomes "R:\dst\a\f".
    object->remoteSendFiles(*connection_, path("up") + "/", "R:\\dst\\", true);
    EXPECT_EQ(take(16), header(version(), 0, 112));

    give(header(version(), 1, 113));
    expectNumber(3);
    expectNumber(1);
    expectNumber(3);
    expectText("R:\\dst\\a\\f");
    expectNumber(3);
    expectText("NORMAL");
    give(number(0));
    EXPECT_EQ(take(14 + 3), chunkHeader(0, 0, 3, 0) + "abc");
    // The folder follows its contents and needs no offset from the peer, so the next item comes
    // straight after it.
    expectText("R:\\dst\\a");
    expectNumber(0);
    expectText("FOLDER");
    expectText("R:\\dst\\g");
    expectNumber(0);
    expectText("NORMAL");
    give(number(0));
    EXPECT_EQ(take(14), chunkHeader(0, 0, 0, 1));

    // The versions report the end of the upload under different numbers, while the result in
    // lParam is 0 in both.
    ASSERT_TRUE(window_.awaitMessage(WM_REMOTE_DONE, version() == 1 ? 0 : 113));
    std::vector<ProgressRecord> announced;
    for (const WindowMessage& message : window_.messages()) {
        if (message.id == WM_TRANSFER_PROGRESS && message.wParam == kProgressNewFile) {
            announced.push_back(*message.recordAs<ProgressRecord>());
        }
        if (message.id == WM_REMOTE_DONE) {
            EXPECT_EQ(message.lParam, 0);
        }
    }
    ASSERT_EQ(announced.size(), 2u);
    EXPECT_EQ(announced[0].total, 3);
    EXPECT_EQ(announced[0].size, 3);
    // Only "f" and "g" are numbered. The folder between them takes no number, and the empty file
    // still counts as the second one.
    EXPECT_EQ(announced[0].fileCount, 2);
    EXPECT_EQ(announced[0].fileNumber, 1);
    EXPECT_EQ(announced[1].size, 0);
    EXPECT_EQ(announced[1].fileNumber, 2);
}

TEST_P(Serve, DisconnectNoticeEndsThePeer) {
    startReading();
    give(header(version(), 0, 9999));
    EXPECT_TRUE(window_.awaitMessage(WM_PEER_GONE, 0));
    // The connection is closed at once: what the peer does next is no failure.
    char byte;
    pollfd entry{raw_, POLLIN, 0};
    ASSERT_EQ(::poll(&entry, 1, 10000), 1);
    // recv gives 0 at an orderly end; a stray byte or a reset would give another value.
    EXPECT_EQ(::recv(raw_, &byte, 1, 0), 0);
}

INSTANTIATE_TEST_SUITE_P(Versions, Serve, ::testing::Values(uint16_t{1}, uint16_t{2}),
                         [](const auto& info) { return "V" + std::to_string(info.param); });

// What the peer sends that must end the connection cleanly instead of allocating or crashing.
struct BadInput {
    const char* name;
    std::string bytes;
    // A part of the message that the reading thread must end with; the rest of the wording may
    // change freely.
    const char* error;
};

// googletest looks this function up to print a parameter. Without it a failure would show the raw
// bytes of the struct.
void PrintTo(const BadInput& c, std::ostream* out) { *out << c.name; }

class TobrelBadInput : public RawPeer, public ::testing::WithParamInterface<BadInput> {};

TEST_P(TobrelBadInput, EndsTheReadingThreadWithAClearError) {
    startReading();
    give(GetParam().bytes);
    ::shutdown(raw_, SHUT_WR);
    // The half-close before this lets a truncated input end as closed instead of waiting for more
    // bytes. The error text is read after the join, when the reading thread can no longer change
    // it.
    reader_.join();
    EXPECT_NE(readerError_.find(GetParam().error), std::string::npos) << readerError_;
}

// Chunk headers that do not follow the item's own count, numbering and tail.
struct BrokenChunks {
    const char* name;
    std::string chunks;  // after the manifest of one 4,096-byte item "in/f"
};

void PrintTo(const BrokenChunks& c, std::ostream* out) { *out << c.name; }

class TobrelBrokenChunks : public RawPeer, public ::testing::WithParamInterface<BrokenChunks> {};

TEST_P(TobrelBrokenChunks, RefuseTheItemAndEndTheTransferWithAnError) {
    startReading(true);  // 4 KiB chunks
    give(header(2, 0, 112));
    EXPECT_EQ(take(16), header(2, 1, 113));
    const std::string target = (folder_.path() / "in" / "f").string();
    // One file of 4,096 bytes with 4 KiB chunks allows just two headers, (1, 1, 0) with data and
    // then (1, 0, 0). Each case departs from that sequence at one point.
    give(v2Number(1) + v2Number(0) + v2Number(4096) + v2Blob(target) + v2Number(4096) + v2Blob("NORMAL"));
    EXPECT_EQ(take(9), v2Number(0));
    give(GetParam().chunks);
    ::shutdown(raw_, SHUT_WR);
    reader_.join();
    EXPECT_NE(readerError_.find("out of sequence"), std::string::npos) << readerError_;
    // Never more than the item holds.
    std::error_code error;
    // The overload with an error code does not throw. An error is accepted too, because the item
    // may be refused before its file exists.
    const auto size = fs::file_size(target, error);
    EXPECT_TRUE(error || size <= 4096) << size;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TobrelBrokenChunks,
    ::testing::Values(BrokenChunks{"FirstIndexNotOne", chunkHeader(1, 2, 0, 0) + std::string(4096, 'a')},
                      BrokenChunks{"IndexBeyondTheCount", chunkHeader(1, 1, 0, 0) + std::string(4096, 'a') +
                                                              chunkHeader(1, 2, 0, 0) + std::string(4096, 'b')},
                      BrokenChunks{"CountChanged", chunkHeader(1, 1, 0, 0) + std::string(4096, 'a') +
                                                       chunkHeader(2, 2, 0, 0) + std::string(4096, 'b')},
                      BrokenChunks{"TailAddedAtTheEnd", chunkHeader(1, 1, 0, 0) + std::string(4096, 'a') +
                                                            chunkHeader(1, 0, 10, 0) + std::string(10, 'c')},
                      BrokenChunks{"TailHeaderFirst", chunkHeader(1, 0, 0, 0)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RawPeer, AReadThatWaitsFourMinutesTimesOut) {
    startReading();
    // With only the header sent, the reading thread is stopped in the middle of a message, waiting
    // for the first name.
    give(header(2, 0, 103));  // a rename whose names never come
    for (int i = 0; i < 10000 && readerError_.empty(); ++i) {
        // One simulated second for each real millisecond lets the reading thread run between the
        // steps. The bound of 10,000 steps ends the loop even if no time-out comes.
        connectionClock_.advance(std::chrono::seconds(1));
        ::poll(nullptr, 0, 1);
        if (i == 100) {
            // Nothing has come for a while, and yet the limit is not reached before 240 s.
            EXPECT_TRUE(readerError_.empty()) << readerError_;
        }
    }
    reader_.join();
    EXPECT_NE(readerError_.find("timed out"), std::string::npos) << readerError_;
}

TEST_F(RawPeer, AReadThatKeepsReceivingOutlastsTheTimeOut) {
    startReading();
    const std::string rename = header(2, 0, 103) + v2Blob("/nothing") + v2Blob("/other");
    auto advanceSeconds = [&](int seconds) {
        for (int i = 0; i < seconds; ++i) {
            connectionClock_.advance(std::chrono::seconds(1));
            ::poll(nullptr, 0, 1);
        }
    };
    give(rename.substr(0, 18));  // the header and 2 bytes of the first name's 9-byte prefix
    // 200 s stay below the limit of 240 s, and so does the second stretch, but together they are
    // well past it.
    advanceSeconds(200);
    // Now 5 of the 9 prefix bytes have come, so the same read is still unfinished. The limit thus
    // has to count from the last bytes received, not from the start of the read.
    give(rename.substr(18, 3));  // a little more, but still not the whole prefix
    // Past 240 s since the read began, but bytes came meanwhile: the read goes on.
    advanceSeconds(200);
    EXPECT_TRUE(readerError_.empty()) << readerError_;
    give(rename.substr(21));
    // The answer shows that the pieces were put together correctly; renaming a path that does not
    // exist gives 0.
    EXPECT_EQ(take(16), header(2, 1, 103, 0));
}

TEST_F(RawPeer, ABoundedWriteThePeerNeverTakesGivesUp) {
    // 8 MiB, which the test never reads at the other end, so the socket buffers fill up and the
    // write has to wait.
    const std::string bytes(8 << 20, 'x');  // far more than the socket holds
    std::atomic<int> errorNumber{0};
    // The write blocks, so it needs a thread of its own while this one moves the clock that its
    // five seconds are measured on.
    std::thread writer([&] {
        try {
            connection_->writeWithin(bytes.data(), bytes.size(), std::chrono::seconds(5));
        } catch (const ConnectionError& error) {
            // Passes the error number to the other thread and, being non-zero, also ends the loop
            // below.
            errorNumber = error.errorNumber();
        }
    });
    for (int step = 0; step < 10000 && errorNumber == 0; ++step) {
        connectionClock_.advance(std::chrono::seconds(1));
        ::poll(nullptr, 0, 1);
    }
    writer.join();
    EXPECT_EQ(errorNumber.load(), ETIMEDOUT);
}

// HugeBlob announces almost 4 GiB and has to be refused from the length alone. BrokenZlib has a
// correct length of 4, but its bytes are no zlib stream. TruncatedHeader gives its length
// explicitly and stops after 5 of 16 bytes, so it can end only through the half-close.
INSTANTIATE_TEST_SUITE_P(
    Cases, TobrelBadInput,
    ::testing::Values(BadInput{"HugeBlob", header(2, 0, 102) + le(0xFFFFFFF0u, 8) + std::string(1, '\0'), "refused"},
                      BadInput{"BrokenZlib", header(2, 0, 102) + le(4, 8) + std::string(1, '\0') + "abcd", "zlib"},
                      BadInput{"NegativePayload", header(1, 1, 102, 0, -5), "refused"},
                      BadInput{"NumberNotDigits", header(1, 1, 111) + asciiLine("12a"), "not a number"},
                      BadInput{"NegativeManifest", header(2, 1, 111) + v2Number(-1) + v2Number(0) + v2Number(0),
                               "out of range"},
                      BadInput{"UnknownVersion", header(3, 0, 201), "version 3"},
                      BadInput{"TruncatedHeader", std::string("QORA\x02", 5), "closed"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace rurovaz::tobrel::test
