/*
 * Drives the real file transfer window through a fixture: a case prepares files under a temporary
 * folder, opens the window, hands it engine messages as text and reads the outcome from its lists,
 * trees, gauges and the disk. Requests the window makes of its engine gather as text in calls_,
 * and what it tells or asks the user gathers in prompts_. Settings and drop files have to be on
 * disk before openWindow(), and answers to conflict questions have to be queued before the
 * transfer command. Cases that check requests often clear calls_ first, because opening a remote
 * folder leaves requests of its own there.
 */
#include <QDateTime>
#include <QGuiApplication>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QScreen>

#include <fstream>

#include "filetransfer/engine/WindowMessages.h"
#include "filetransfer/ui/ImageControls.h"
#include "filetransfer/ui/MenuLanguage.h"
#include "filetransfer/ui/SkinManager.h"
#include "platform/system/ProgramFolder.h"
#include "tests/filetransfer/window/WindowFixture.h"

namespace rurovaz::tobrel::test {
namespace {

namespace fs = std::filesystem;
using Calls = std::vector<std::string>;

// The stream is a temporary that closes at the end of its statement, so the text is on disk before
// the window looks for it. An existing file is replaced.
void writeFile(const fs::path& path, const std::string& text) {
    // An output stream does not create missing folders, so without this the write would fail
    // silently.
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// A notice as the window shows it: the kind and the language table's text of the key.
bool contains(const std::vector<std::string>& notices, const std::string& notice) {
    // The text up to and including the first blank is kept and the rest is looked up: "warning
    // UI_TOO_MANY_FILES" becomes "warning " plus the language text of UI_TOO_MANY_FILES. With no
    // blank, npos + 1 wraps to 0, so the kind is empty and the whole string is the key.
    const size_t blank = notice.find(' ');
    const std::string shown = notice.substr(0, blank + 1) +
                              MenuLanguage().Get(QString::fromStdString(notice.substr(blank + 1))).toStdString();
    return std::find(notices.begin(), notices.end(), shown) != notices.end();
}

// The limit is inclusive: 5000 entries are listed in full, while 5001 give a warning and an empty
// list, not the first 5000.
TEST_F(TobrelWindowTest, AFolderOfFiveThousandEntriesIsListedAndOneMoreIsWarned) {
    const fs::path big = folder_.path() / "big";
    fs::create_directories(big);
    for (int i = 0; i < 5000; ++i) {
        // Each temporary stream creates an empty file and closes it at once, so the loop does not
        // pile up open files.
        std::ofstream(big / ("f" + std::to_string(i)));
    }
    openWindow();
    openClientFolder(big);
    EXPECT_EQ(window_->pane(FilePane::Client).list()->topLevelItemCount(), 5000);
    EXPECT_FALSE(contains(prompts_.notices, "warning UI_TOO_MANY_FILES"));

    std::ofstream(big / "one-more");
    // The client pane is made the active one first, so that the refresh reads this folder again
    // with its extra file.
    window_->setActiveSide(FilePane::Client);
    window_->refresh();
    EXPECT_TRUE(contains(prompts_.notices, "warning UI_TOO_MANY_FILES"));
    EXPECT_EQ(window_->pane(FilePane::Client).list()->topLevelItemCount(), 0);  // a root: not even ".."
    // A listing that was turned down has to release the window just as a good one does.
    EXPECT_FALSE(window_->isLocked());
}

TEST_F(TobrelWindowTest, RemoteListingOfFiveThousandAndOneIsWarned) {
    std::string listing;
    for (int i = 0; i < 5001; ++i) {
        // A record is name, kind, size and DOS time parted by "|" and closed by "*". Counting from
        // 0 to 5000 gives 5001 of them, one over the limit.
        listing += "f" + std::to_string(i) + "|file|1|0*";
    }
    openWindow();
    openRemoteFolder(listing);
    EXPECT_TRUE(contains(prompts_.notices, "warning UI_TOO_MANY_FILES"));
    // The oversized listing is dropped whole. The parent item stays because this folder, unlike
    // the client one above, is not a root.
    EXPECT_EQ(listCaptions(FilePane::Remote), Calls{".."});
}

TEST_F(TobrelWindowTest, RemoteListingZeroGivesOnlyTheParentItem) {
    openWindow();
    // The answer "0" holds no record and stands for an empty folder; it must not turn up as an
    // item named "0".
    openRemoteFolder("0");
    EXPECT_EQ(listCaptions(FilePane::Remote), Calls{".."});
    EXPECT_FALSE(window_->isLocked());
    // At a root the same answer leaves the list empty.
    FilePane& remote = window_->pane(FilePane::Remote);
    // Opening a top-level node makes a root the current folder, so the answer that follows is
    // listed without a parent item.
    window_->openNode(FilePane::Remote, remote.tree()->topLevelItem(2));
    give(WM_REMOTE_LIST, 0, "0");
    EXPECT_TRUE(listCaptions(FilePane::Remote).empty());
}

TEST_F(TobrelWindowTest, OnlyTheFirstDriveAnswerBuildsTheRemoteTree) {
    openWindow();
    // Two record shapes are mixed here: the first two put a name before the path, the last two put
    // the path before a drive kind. Split at "*", the text gives four records and so four
    // top-level nodes.
    give(WM_REMOTE_DRIVES, 0, "DESKTOP|/desk*MYDOCUMENT|/docs*/|SYS_DRIVE*/home/u/|DRIVE_FIXED*");
    QTreeWidget* tree = window_->pane(FilePane::Remote).tree();
    ASSERT_EQ(tree->topLevelItemCount(), 4);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), MenuLanguage().Get("DESKTOP"));  // the language text of the name
    EXPECT_EQ(FilePane::nodePath(tree->topLevelItem(0)), "/desk");
    EXPECT_EQ(tree->topLevelItem(3)->text(0), "/home/u/");
    // The caption keeps the trailing slash as sent, but the node's path loses it, so that child
    // names can be joined to it with a single slash.
    EXPECT_EQ(FilePane::nodePath(tree->topLevelItem(3)), "/home/u");
    // Building the tree also opens its first node, which asks for that folder's listing once.
    EXPECT_EQ(calls_, Calls{"list /desk"});

    // This answer has three records and other paths, so replacing the tree would give 3 nodes and
    // adding to it 7. The unchanged count, path and request list show that it was ignored.
    give(WM_REMOTE_DRIVES, 0, "DESKTOP|/x*MYDOCUMENT|/y*C:\\|DRIVE_FIXED*");
    EXPECT_EQ(tree->topLevelItemCount(), 4);
    EXPECT_EQ(FilePane::nodePath(tree->topLevelItem(0)), "/desk");
    EXPECT_EQ(calls_, Calls{"list /desk"});
}

// A count of zero overrules the other keys: the folder and file1 entries are present and valid,
// yet neither is used.
TEST_F(TobrelWindowTest, DropFilesWithCountZeroPreselectNothingAndOpenOnTheDesktop) {
    const fs::path documents = folder_.path() / "home" / "Documents";
    writeFile(documents / "a.txt", "a");
    const fs::path dropFile = folder_.path() / "data" / "TobrelFile" / "dropfiles.ini";
    writeFile(dropFile, "[dropfiles]\nfilecount=0\nfolder=" + documents.string() + "\nfile1=a.txt\n");
    openWindow();
    FilePane& client = window_->pane(FilePane::Client);
    EXPECT_EQ(client.selectedNode(), client.tree()->topLevelItem(0));
    EXPECT_EQ(client.pathBox()->text().toStdString(), (folder_.path() / "home" / "Desktop").string());
    EXPECT_TRUE(client.list()->selectedItems().isEmpty());
    // The drop file is used up even when it selects nothing, so a later start does not find it
    // again.
    EXPECT_FALSE(fs::exists(dropFile));
}

TEST_F(TobrelWindowTest, DropFilesOpenTheirFolderAndSelectTheirNames) {
    const fs::path folder = folder_.path() / "home" / "work";
    writeFile(folder / "a.txt", "a");
    writeFile(folder / "b.txt", "b");
    writeFile(folder / "c.txt", "c");
    // This drop file lies in a different folder from the one in the case before, so both places
    // have to be searched.
    const fs::path dropFile = folder_.path() / "data" / "Brindlecom" / "QORA" / "dropfiles.ini";
    // The folder ends in a slash and file1 is written in capitals, while the disk has "a.txt". The
    // path must be matched without its slash and the names without regard to case.
    writeFile(dropFile, "[dropfiles]\nfilecount=2\nfolder=" + folder.string() + "/\nfile1=A.TXT\nfile2=c.txt\n");
    openWindow();
    FilePane& client = window_->pane(FilePane::Client);
    EXPECT_EQ(client.selectedPath(), folder.string());
    std::vector<std::string> selected;
    for (const PaneItem& item : client.selectedItems()) {
        selected.push_back(item.name);
    }
    std::sort(selected.begin(), selected.end());
    // The parentheses around the braced list keep the macro from taking its comma as the start of
    // another argument.
    EXPECT_EQ(selected, (Calls{"a.txt", "c.txt"}));
    EXPECT_FALSE(fs::exists(dropFile));
}

// Each coordinate is judged by itself: x=0 counts as not stored and becomes half the screen's
// width, while y=50 is kept. On a screen 1920 wide, x would be 960.
TEST_F(TobrelWindowTest, StoredPositionAtZeroIsReplacedByHalfTheScreen) {
    writeFile(folder_.path() / "data" / "TobrelFile" / "GUI.ini", "[Pos]\nx=0\ny=50\n[Size]\nwidth=700\nheight=500\n");
    openWindow();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(window_->x(), screen.width() / 2);
    EXPECT_EQ(window_->y(), 50);
    EXPECT_EQ(window_->width(), 700);
}

TEST_F(TobrelWindowTest, TheOlderSettingsFileIsReadOnceAndDeletedAndTheNewOneWritten) {
    const fs::path older = folder_.path() / "data" / "Brindlecom" / "TobrelFile" / "GUI.ini";
    // The column keys count from 1 and the list's columns from 0, so pos1 is the width of column
    // 0.
    writeFile(older, "[Size]\nwidth=640\nheight=480\n[columnR]\npos1=200\n");
    openWindow();
    EXPECT_EQ(window_->width(), 640);
    EXPECT_EQ(window_->pane(FilePane::Remote).list()->columnWidth(0), 200);
    EXPECT_FALSE(fs::exists(older));
    // Closing is what writes the settings, so the new file is looked for only after this.
    window_->close();
    const fs::path written = folder_.path() / "data" / "TobrelFile" / "GUI.ini";
    ASSERT_TRUE(fs::exists(written));
    std::ifstream in(written);
    // The extra parentheses around the first iterator keep the line from being read as a function
    // declaration.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("width=640"), std::string::npos) << text;
    EXPECT_NE(text.find("pos1=200"), std::string::npos) << text;
    EXPECT_TRUE(fs::exists(folder_.path() / "data" / "TobrelFile" / "fileTInfo.ini"));
    EXPECT_EQ(exitCodes_, std::vector<int>{0});
}

TEST_F(TobrelWindowTest, SortingKeepsTheParentItemFirstInBothDirections) {
    openWindow();
    // The folder "c" comes last in ascending order, after both files, so folders are not grouped
    // ahead of files. Only the parent item has a fixed place.
    openRemoteFolder("b|file|1|0*A|file|2|0*c|dir|0|0*");
    FilePane& remote = window_->pane(FilePane::Remote);
    remote.sortBy(0);  // the first click sorts descending
    EXPECT_EQ(listCaptions(FilePane::Remote), (Calls{"..", "c", "b", "A"}));
    // Sorting by the same column again turns the direction round.
    remote.sortBy(0);
    EXPECT_EQ(listCaptions(FilePane::Remote), (Calls{"..", "A", "b", "c"}));
}

// A listing keeps the folder's node in step: one child per listed folder, with its path, none twice, and the
// children no longer listed gone.
TEST_F(TobrelWindowTest, AListingKeepsTheTreeNodesOfItsFolders) {
    openWindow();
    openRemoteFolder("a|dir|0|0*B|dir|0|0*f|file|1|0*");
    FilePane& remote = window_->pane(FilePane::Remote);
    QTreeWidgetItem* node = remote.selectedNode();
    // The children are read afresh at each call as "name=path", so one comparison covers their
    // number, order, captions and paths. The file "f" is not expected among them, since only
    // folders get nodes.
    const auto children = [&] {
        std::vector<std::string> found;
        for (int i = 0; i < node->childCount(); ++i) {
            found.push_back(node->child(i)->text(0).toStdString() + "=" + FilePane::nodePath(node->child(i)));
        }
        return found;
    };
    EXPECT_EQ(children(), (Calls{"a=/desk/folder/a", "B=/desk/folder/B"}));
    window_->refresh();
    // Against the first listing "a" stays, "B" is gone and "c" is new, so one answer covers
    // keeping, removing and adding a node.
    give(WM_REMOTE_LIST, 0, "a|dir|0|0*c|dir|0|0*");
    EXPECT_EQ(children(), (Calls{"a=/desk/folder/a", "c=/desk/folder/c"}));
}

// Each item shows its DOS time in the user's short format; the date column sorts by that text.
TEST_F(TobrelWindowTest, DatesAreShownInTheUsersFormatAndSortAsShown) {
    // Packs a time into 32 bits: years since 1980 from bit 25, month from 21, day from 16, hour
    // from 11, minute from 5 and half the seconds below. 2001-02-03 04:05:06 gives 21, 2, 3, 4, 5
    // and 3, which is 709042339. Halving loses odd seconds, so the times used here have even ones.
    const auto dos = [](int year, int month, int day, int hour, int minute, int second) {
        return std::to_string((static_cast<uint32_t>(year - 1980) << 25) | (static_cast<uint32_t>(month) << 21) |
                              (static_cast<uint32_t>(day) << 16) | (static_cast<uint32_t>(hour) << 11) |
                              (static_cast<uint32_t>(minute) << 5) | static_cast<uint32_t>(second / 2));
    };
    openWindow();
    openRemoteFolder("old|file|1|" + dos(2001, 2, 3, 4, 5, 6) + "*new|file|1|" + dos(2024, 12, 31, 23, 59, 58) + "*");
    // The expected text is made with the same default locale, so the case holds whatever the
    // machine's date format is.
    const QString oldText = QLocale().toString(QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6)), QLocale::ShortFormat);
    const QString newText = QLocale().toString(QDateTime(QDate(2024, 12, 31), QTime(23, 59, 58)), QLocale::ShortFormat);
    FilePane& remote = window_->pane(FilePane::Remote);
    EXPECT_EQ(remote.findListed("old")->text(2), oldText);
    EXPECT_EQ(remote.findListed("new")->text(2), newText);

    remote.sortBy(2);  // descending by the shown text
    // The order of the texts need not be the order of the dates. In a month-first format "2/3/01"
    // compares above "12/31/24", so descending order puts the older file first; in a year-first
    // format the newer one leads. The expectation is therefore worked out from the texts.
    const bool oldFirst = oldText.compare(newText, Qt::CaseInsensitive) > 0;
    EXPECT_EQ(listCaptions(FilePane::Remote), oldFirst ? (Calls{"..", "old", "new"}) : (Calls{"..", "new", "old"}));
    // What the conflict question shows is the same text.
    EXPECT_EQ(remote.paneItem(remote.findListed("new")).dateText, newText.toStdString());
}

// The client pane holds a, b and folder d; the remote pane a, b, d and new, all selected.
class TobrelConflicts : public TobrelWindowTest {
protected:
    void SetUp() override {
        local_ = folder_.path() / "local";
        // The five bytes matter: appending to this file has to go on from offset 5.
        writeFile(local_ / "a", "12345");
        writeFile(local_ / "b", "1");
        fs::create_directories(local_ / "d");
        openWindow();
        openClientFolder(local_);
        // Conflicts are asked in the client list's order: a, b, d.
        window_->pane(FilePane::Client).sortBy(0);
        // The first sort by a column is descending, so this second call is what gives the
        // ascending order.
        window_->pane(FilePane::Client).sortBy(0);
        // "a", "b" and "d" also exist locally and raise questions; "new" does not and is sent
        // without one.
        openRemoteFolder("a|file|9|0*b|file|9|0*d|dir|0|0*new|file|1|0*");
        window_->pane(FilePane::Remote).list()->selectAll();
        // Opening the folders has made requests of its own; clearing them lets the cases compare
        // calls_ with the transfer alone.
        calls_.clear();
    }
    fs::path local_;
};

TEST_F(TobrelConflicts, OverwriteAllMarksEveryLaterConflictWithoutAsking) {
    prompts_.answers = {FileExistsResult::AllOverwrite};
    window_->download();
    ASSERT_EQ(prompts_.questions.size(), 1u);
    EXPECT_EQ(prompts_.questions[0].path, (local_ / "a").string());
    // The three conflicts carry the one answer given, the file without a conflict goes as NORMAL,
    // and a commit naming both folders closes the batch.
    EXPECT_EQ(calls_,
              (Calls{"get /desk/folder/a*OVERWRITE", "get /desk/folder/b*OVERWRITE", "get /desk/folder/d*OVERWRITE",
                     "get /desk/folder/new*NORMAL", "commit get " + local_.string() + " <- /desk/folder"}));
    // The commit only starts the transfer; the lock holds until the engine reports its end.
    EXPECT_TRUE(window_->isLocked());
    give(WM_DOWNLOAD_DONE, 0, "");
    EXPECT_FALSE(window_->isLocked());
}

TEST_F(TobrelConflicts, SkipAllDropsEveryConflictAndAnEmptyCommitEndsNormally) {
    // "new" is the one selected item without a conflict. With it deselected and the rest skipped,
    // no file is left to fetch.
    window_->pane(FilePane::Remote).findListed("new")->setSelected(false);
    prompts_.answers = {FileExistsResult::AllSkip};
    window_->download();
    EXPECT_EQ(prompts_.questions.size(), 1u);
    // The commit goes out even with no "get" before it, because the engine's answer to it is what
    // releases the lock.
    EXPECT_EQ(calls_, (Calls{"commit get " + local_.string() + " <- /desk/folder"}));
    give(WM_DOWNLOAD_DONE, 0, "");
    EXPECT_FALSE(window_->isLocked());
}

TEST_F(TobrelConflicts, CancelSendsNothingAndUnlocks) {
    // The first conflict is accepted and the second cancelled. Nothing may be sent for the
    // accepted one either, so requests have to wait until all questions are answered.
    prompts_.answers = {FileExistsResult::Overwrite, FileExistsResult::Cancel};
    window_->download();
    EXPECT_EQ(prompts_.questions.size(), 2u);
    EXPECT_TRUE(calls_.empty());
    EXPECT_FALSE(window_->isLocked());
}

TEST_F(TobrelConflicts, AppendOnAFolderIsSentAsOverwriteAndOnAFileFromTheLocalSize) {
    prompts_.answers = {FileExistsResult::Append, FileExistsResult::Skip, FileExistsResult::Append};
    window_->download();
    // Asked about a, then b, then d (the client list's order).
    ASSERT_EQ(prompts_.questions.size(), 3u);
    EXPECT_EQ(prompts_.questions[2].newItem.name, "d");
    // The number after APPEND is the local size of "a", from which the download goes on. "b" was
    // skipped and is absent, and "d" becomes OVERWRITE because a folder has no size to go on from.
    EXPECT_EQ(calls_, (Calls{"get /desk/folder/a*APPEND*5", "get /desk/folder/d*OVERWRITE",
                             "get /desk/folder/new*NORMAL", "commit get " + local_.string() + " <- /desk/folder"}));
}

TEST_F(TobrelConflicts, UploadAsksAboutTheRemoteNamesAndCommitsIntoTheRemoteFolder) {
    FilePane& client = window_->pane(FilePane::Client);
    client.list()->clearSelection();
    client.findListed("a")->setSelected(true);
    prompts_.answers = {FileExistsResult::Overwrite};
    window_->upload();
    ASSERT_EQ(prompts_.questions.size(), 1u);
    // The question names the place that would be overwritten: the remote path for an upload, the
    // local one for a download.
    EXPECT_EQ(prompts_.questions[0].path, "/desk/folder/a");
    EXPECT_EQ(prompts_.questions[0].oldItem.sizeText, "0.00");
    EXPECT_EQ(calls_, (Calls{"put " + (local_ / "a").string() + "*OVERWRITE",
                             "commit put " + local_.string() + " -> /desk/folder"}));
}

TEST_F(TobrelWindowTest, NothingSelectedForATransferSendsNothing) {
    openWindow();
    openRemoteFolder("a|file|1|0*");
    calls_.clear();
    window_->download();
    EXPECT_TRUE(calls_.empty());
    EXPECT_TRUE(contains(prompts_.notices, "information UI_SELECT_FILE_LIST"));
}

// Progress as the engine sends it, read back from the real gauges and labels.
TEST_F(TobrelWindowTest, TransferDisplayCountsBigTotalsInKbAndShowsTheSpeedUnit) {
    openWindow();
    // 3 GB is 3221225472 bytes, more than the int range of a QProgressBar, so the total gauge has
    // to count in KB: 3145728. The 100 MB file fits and is counted in bytes.
    constexpr int64_t kTotal = int64_t{3} << 30;
    constexpr int64_t kFile = int64_t{100} << 20;
    window_->send(textMessage(WM_TRANSFER_PROGRESS, kProgressName, "/remote/dir/big.bin"));
    window_->send(progressMessage(kProgressNewFile, ProgressRecord{kTotal, kFile, 31, 1, 0}));
    window_->send(progressMessage(kProgressBytes, ProgressRecord{kFile, kFile / 2, 0, 0, 1000.0}));
    auto* total = window_->findChild<QProgressBar*>("gProgressTotal");
    auto* file = window_->findChild<QProgressBar*>("gProgressNow");
    auto* speed = window_->findChild<QLabel*>("lblSpeed");
    // Records that follow each other closely are shown together, a moment later.
    ASSERT_TRUE(processUntil([&] { return speed->text() == "1000.00 KB/s"; }));
    EXPECT_EQ(total->maximum(), 3 * 1024 * 1024);  // KB
    EXPECT_EQ(total->value(), 50 * 1024);
    EXPECT_EQ(file->maximum(), 100 * 1024 * 1024);  // bytes
    EXPECT_EQ(file->value(), 50 * 1024 * 1024);
    EXPECT_EQ(speed->text(), "1000.00 KB/s");
    EXPECT_EQ(window_->findChild<QLabel*>("lblFileName")->text(), "big.bin");
    EXPECT_EQ(window_->findChild<QLabel*>("lblFileCount")->text(), "1/31");
    EXPECT_EQ(window_->findChild<QLabel*>("lblSize")->text(), "50.00 MB/3072.00 MB");

    // From 1024 KB/s on the unit changes: 1536 / 1024 gives 1.50 MB/s.
    window_->send(progressMessage(kProgressBytes, ProgressRecord{kFile, kFile, 0, 0, 1536.0}));
    EXPECT_TRUE(processUntil([&] { return speed->text() == "1.50 MB/s"; }));
    // The next file's gauge starts where this one ended.
    window_->send(progressMessage(kProgressNewFile, ProgressRecord{kTotal, 10, 31, 2, 0}));
    // Ten bytes on top of the finished 100 MB do not fill another KB, so the total stays at
    // 102400. If the first file's bytes were forgotten it would fall to 0.
    window_->send(progressMessage(kProgressBytes, ProgressRecord{10, 10, 0, 0, 1.0}));
    ASSERT_TRUE(processUntil([&] { return total->value() == 100 * 1024; }));
    EXPECT_EQ(window_->findChild<QLabel*>("lblSize")->text(), "100.00 MB/3072.00 MB");
}

// A fast transfer's records are not each painted: the first is shown at once, those that follow within the
// refresh time only together, with the last one, when that time is up.
TEST_F(TobrelWindowTest, TheTransferDisplayIsPaintedOnceForRecordsThatComeTogether) {
    openWindow();
    constexpr int64_t kFile = int64_t{100} << 20;
    window_->send(progressMessage(kProgressNewFile, ProgressRecord{kFile, kFile, 1, 1, 0}));
    auto* file = window_->findChild<QProgressBar*>("gProgressNow");
    auto* count = window_->findChild<QLabel*>("lblFileCount");
    EXPECT_EQ(count->text(), "1/1");
    for (int64_t done = 1; done <= 100; ++done) {
        window_->send(progressMessage(kProgressBytes, ProgressRecord{kFile, done << 20, 0, 0, 10.0}));
    }
    // The gauge still stands where the new file record put it, although a hundred records have
    // followed. The display data below already holds the last of them, and processUntil then lets
    // the delayed painting happen.
    EXPECT_EQ(file->value(), 0);
    EXPECT_EQ(window_->gauges().display().filePosition, 100 << 20);  // every record was taken
    ASSERT_TRUE(processUntil([&] { return file->value() == (100 << 20); }));
    EXPECT_EQ(window_->findChild<QLabel*>("lblSpeed")->text(), "10.00 KB/s");
}

TEST_F(TobrelWindowTest, NewClientFolderNameHoldsNoColonAndIsEditedAtOnce) {
    const fs::path local = folder_.path() / "local";
    fs::create_directories(local);
    openWindow();
    openClientFolder(local);
    window_->setActiveSide(FilePane::Client);
    window_->makeFolder();
    std::vector<std::string> made;
    for (const auto& entry : fs::directory_iterator(local)) {
        made.push_back(entry.path().filename().string());
    }
    ASSERT_EQ(made.size(), 1u);
    // The name is made by the program and its tail varies, so only the prefix and the characters
    // it must not hold are checked.
    EXPECT_TRUE(made[0].starts_with("FOLDER_")) << made[0];
    EXPECT_EQ(made[0].find(':'), std::string::npos) << made[0];
    EXPECT_EQ(made[0].find('/'), std::string::npos) << made[0];
    // The folder has to be in the list already, without a further refresh.
    EXPECT_NE(window_->pane(FilePane::Client).findListed(QString::fromStdString(made[0])), nullptr);
}

TEST_F(TobrelWindowTest, RemoteNewFolderIsRemovedWhenThePeerRefusesIt) {
    openWindow();
    openRemoteFolder("a|file|1|0*");
    window_->setActiveSide(FilePane::Remote);
    calls_.clear();
    window_->makeFolder();
    ASSERT_EQ(calls_.size(), 1u);
    EXPECT_TRUE(calls_[0].starts_with("mkdir /desk/folder/FOLDER_")) << calls_[0];
    EXPECT_EQ(calls_[0].find(':'), std::string::npos) << calls_[0];
    // The new item is provisional until the peer answers, and the window stays locked for that
    // time.
    EXPECT_TRUE(window_->isLocked());
    window_->send(WindowMessage{WM_REMOTE_DONE, 115, 17, nullptr});
    EXPECT_FALSE(window_->isLocked());
    // The refusal takes the provisional item out again and leaves the other entries as they were.
    EXPECT_EQ(listCaptions(FilePane::Remote), (Calls{"..", "a"}));
}

TEST_F(TobrelWindowTest, RemoteRenameSendsOnceAndRestoresTheNameWhenRefused) {
    openWindow();
    openRemoteFolder("a|file|1|0*");
    FilePane& remote = window_->pane(FilePane::Remote);
    QTreeWidgetItem* item = remote.findListed("a");
    remote.list()->clearSelection();
    item->setSelected(true);
    window_->setActiveSide(FilePane::Remote);
    window_->renameSelected();
    // Starting the edit is not what is tested; from here on only what the finished edit causes is
    // counted.
    calls_.clear();
    item->setText(0, "b");  // the edit ends
    EXPECT_EQ(calls_, (Calls{"rename /desk/folder/a -> /desk/folder/b"}));
    window_->send(WindowMessage{WM_REMOTE_DONE, 103, 1, nullptr});
    // Putting the old name back changes the item's text just as an edit does, so the window must
    // not take it for another rename.
    EXPECT_EQ(item->text(0), "a");
    EXPECT_EQ(calls_.size(), 2u);  // and the list is asked for again, nothing renamed twice
    EXPECT_EQ(calls_.back(), "list /desk/folder");
}

TEST_F(TobrelWindowTest, NamesThatWouldLeaveTheirFolderAreRefused) {
    const fs::path local = folder_.path() / "local";
    writeFile(local / "keep", "k");
    writeFile(folder_.path() / "outside", "o");
    openWindow();
    // A peer's listing naming "..", a path or a NUL shows only its plain names.
    openRemoteFolder("../x|file|1|0*a/b|file|1|0*ok|file|1|0*");
    EXPECT_EQ(listCaptions(FilePane::Remote), (Calls{"..", "ok"}));
    // A rename typed as a path that climbs out is refused on the local disk.
    openClientFolder(local);
    FilePane& client = window_->pane(FilePane::Client);
    QTreeWidgetItem* item = client.findListed("keep");
    client.list()->clearSelection();
    item->setSelected(true);
    window_->setActiveSide(FilePane::Client);
    window_->renameSelected();
    // The target is an existing file one folder up. A plain rename would move "keep" out of its
    // folder and could replace that file.
    item->setText(0, "../outside");
    EXPECT_EQ(item->text(0), "keep");
    EXPECT_TRUE(fs::exists(local / "keep"));
    EXPECT_TRUE(fs::exists(folder_.path() / "outside"));
}

TEST_F(TobrelWindowTest, DeleteAsksAgainForAFolderAndRemovesWhatIsConfirmed) {
    const fs::path local = folder_.path() / "local";
    writeFile(local / "f", "1");
    // The folder is not empty, so deleting it has to remove its contents too.
    writeFile(local / "d" / "inner", "2");
    openWindow();
    openClientFolder(local);
    window_->pane(FilePane::Client).list()->selectAll();
    window_->setActiveSide(FilePane::Client);
    window_->deleteSelected();
    EXPECT_EQ(std::count_if(prompts_.notices.begin(), prompts_.notices.end(),
                            [](const std::string& n) { return n.starts_with("confirm"); }),
              2);  // the first question, then the folder's own
    EXPECT_FALSE(fs::exists(local / "f"));
    EXPECT_FALSE(fs::exists(local / "d"));
    // The opened client folder is a root, so once everything is deleted not even a parent item is
    // left.
    EXPECT_TRUE(listCaptions(FilePane::Client).empty());
}

TEST_F(TobrelWindowTest, PeerGoneEndsTheProcessAndFullScreenNoticeKeepsTheWindowOnTop) {
    openWindow();
    window_->onUserMessage(TfrmClientMain::kViewerFullScreen, 1);
    // The flag may change only once events are handled, so the case waits for it. The result of
    // the wait is not used, because the check after it reports a failure.
    processUntil([&] { return window_->windowFlags().testFlag(Qt::WindowStaysOnTopHint); });
    EXPECT_TRUE(window_->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    window_->onUserMessage(TfrmClientMain::kViewerFullScreen, 0);
    processUntil([&] { return !window_->windowFlags().testFlag(Qt::WindowStaysOnTopHint); });
    EXPECT_FALSE(window_->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    window_->send(WindowMessage{WM_PEER_GONE, 0, 0, nullptr});
    EXPECT_EQ(exitCodes_, std::vector<int>{0});
    EXPECT_EQ(window_->title(), "파일 전송 - abc@@@@@@@@");
}

// Dressed with the shipped skin: the skin's buttons run the commands and follow the lock.
TEST_F(TobrelWindowTest, SkinButtonsRunTheCommandsAndFollowTheLock) {
    const fs::path skin = TSkinManager::SkinFileName(platform::programFolder() / "Tobrel", ltKorean);
    ASSERT_TRUE(fs::exists(skin)) << skin;
    openWindow(TfrmClientMain::Role::Direct, skin);
    openRemoteFolder("a|file|1|0*b|dir|0|0*");
    ASSERT_NE(window_->skin(), nullptr);
    // The skin hands out its parts by name as plain widgets; the cast is needed to reach the
    // button's own signal and gives null if the part is of another type.
    auto* download = qobject_cast<TImageButton*>(window_->skin()->Body("btnDownload"));
    QWidget* cancel = window_->skin()->Body("btnCancel");
    ASSERT_NE(download, nullptr);
    ASSERT_NE(cancel, nullptr);
    EXPECT_FALSE(cancel->isEnabled());
    window_->pane(FilePane::Remote).findListed("a")->setSelected(true);
    calls_.clear();
    // Emitting the signal runs whatever is connected to it without a mouse click, so the button's
    // place in the skin does not matter here.
    emit download->clicked();
    ASSERT_FALSE(calls_.empty());
    // Only the first request is compared, since the batch's commit follows it.
    EXPECT_EQ(calls_.front(), "get /desk/folder/a*NORMAL");
    EXPECT_TRUE(window_->isLocked());
    EXPECT_TRUE(cancel->isEnabled());
    window_->grab().save(QString::fromStdString((platform::programFolder() / "tobrel-window-skin.png").string()));
    give(WM_DOWNLOAD_DONE, 0, "");
    // The cancel button is the lock's mirror: enabled while a transfer runs and disabled again
    // once its end is reported.
    EXPECT_FALSE(cancel->isEnabled());
}

}  // namespace
}  // namespace rurovaz::tobrel::test
