/*
 * Checks the window's helper logic without opening a window: fixed inputs go in, and the results
 * are compared with exact values, many of them on either side of a limit. The placement, listing
 * and speed cases call free functions. The inbox and gauge cases build an object first, and in the
 * inbox case the order of calls matters, because each add or take changes what the next one
 * returns.
 */
#include <gtest/gtest.h>

#include "filetransfer/ui/PaneEntries.h"
#include "filetransfer/ui/RecordInbox.h"
#include "filetransfer/ui/TransferGauges.h"
#include "filetransfer/ui/WindowSettings.h"

namespace rurovaz::tobrel::test {
namespace {

TEST(TobrelPlacement, AStoredCoordinateOutsideTheScreenIsReplacedByItsMiddle) {
    struct Case {
        int stored, screen, placed;
    };
    // On a screen of 1920, 1909 is kept but 1910 gives 1920 / 2 = 960, so a window may not start
    // in the last few pixels. At the low end 0 counts as outside and 1 is kept.
    const Case cases[] = {{0, 1920, 960}, {-5, 1920, 960}, {1910, 1920, 960}, {1909, 1920, 1909}, {1, 1080, 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(placedCoordinate(c.stored, c.screen), c.placed) << c.stored << " on " << c.screen;
    }
}

// Only the first record after a quiet time wakes the window; records keep their order; a collection that
// finds nothing makes the next record wake it again.
TEST(TobrelRecordInbox, WakesOncePerCollectionAndKeepsTheOrder) {
    RecordInbox inbox;
    const auto record = [](int64_t kind) { return WindowMessage{WM_TRANSFER_PROGRESS, kind, 0, nullptr}; };
    EXPECT_TRUE(inbox.add(record(kProgressName)));
    EXPECT_FALSE(inbox.add(record(kProgressNewFile)));
    EXPECT_FALSE(inbox.add(record(kProgressBytes)));
    std::vector<int64_t> kinds;
    for (const WindowMessage& taken : inbox.take()) {
        kinds.push_back(taken.wParam);
    }
    EXPECT_EQ(kinds, (std::vector<int64_t>{kProgressName, kProgressNewFile, kProgressBytes}));
    // A take that returned records leaves the collection open, so a collector has to take again
    // until it gets nothing. If it stopped earlier, this record would wait without a wake.
    EXPECT_FALSE(inbox.add(record(kProgressBytes)));  // still collecting
    EXPECT_EQ(inbox.take().size(), 1u);
    EXPECT_TRUE(inbox.take().empty());  // the collection ends
    EXPECT_TRUE(inbox.add(record(kProgressBytes)));
    EXPECT_TRUE(RecordInbox::wantsNoAnswer(WindowMessage{WM_STATUS_TEXT, 111, 0, nullptr}));
    EXPECT_FALSE(RecordInbox::wantsNoAnswer(WindowMessage{WM_DOWNLOAD_DONE, 0, 0, nullptr}));
}

TEST(TobrelListing, EntriesOfBothKindsAndWhatIsLeftOut) {
    // Five entries, each closed by a star, of which two survive: "../up" is not a plain name, "x"
    // is not a size and "link" is neither file nor folder. A bad entry is skipped without losing
    // the others.
    const auto entries = parseListing("a b|file|1048576|0*dir|dir|0|1*../up|file|1|0*bad|file|x|0*odd|link|0|0*");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].name, "a b");
    // 1048576 / 1024 / 1024 = 1.00, so sizes are shown in megabytes without a unit.
    EXPECT_EQ(sizeText(entries[0]), "1.00");
    EXPECT_TRUE(entries[1].isFolder);
    EXPECT_EQ(sizeText(entries[1]), "");
    EXPECT_TRUE(parseListing("0").empty());
    EXPECT_TRUE(parseListing("").empty());
}

TEST(TobrelListing, PathsKeepTheSeparatorOfTheirFolder) {
    // The root already ends in its separator, so none is added; "//etc" would be wrong.
    EXPECT_EQ(childPath("/", "etc"), "/etc");
    EXPECT_EQ(childPath("/home/u", "x"), "/home/u/x");
    EXPECT_EQ(childPath("C:", "Windows"), "C:\\Windows");
    EXPECT_EQ(childPath("C:\\Users", "x"), "C:\\Users\\x");
    EXPECT_EQ(folderOf("/a/b"), "/a");
    // The parent of a top-level entry is the root itself, not an empty path.
    EXPECT_EQ(folderOf("/a"), "/");
    EXPECT_EQ(folderOf("C:\\a\\b.txt"), "C:\\a");
    EXPECT_EQ(pathParts("/home/u/x"), (std::vector<std::string>{"/", "home", "u", "x"}));
    EXPECT_EQ(pathParts("C:\\a"), (std::vector<std::string>{"C:", "a"}));
}

TEST(TobrelListing, NewFolderNamesReplaceTimeAndDateSeparators) {
    EXPECT_EQ(newFolderName("2026-12-15 13:45:07").toStdString(), "FOLDER_2026-12-15 13-45-07");
    EXPECT_EQ(newFolderName("12/15/26 1:45 PM").toStdString(), "FOLDER_12-15-26 1-45 PM");
}

TEST(TobrelGauges, TheSpeedUnitSwitchesAbove1024KbPerSecond) {
    EXPECT_EQ(speedText(0), "0.00 KB/s");
    EXPECT_EQ(speedText(1024), "1024.00 KB/s");
    // 1024.5 / 1024 is about 1.0005, shown as 1.00; exactly 1024 still counts as kilobytes.
    EXPECT_EQ(speedText(1024.5), "1.00 MB/s");
    EXPECT_EQ(speedText(3072), "3.00 MB/s");
}

TEST(TobrelGauges, ATotalJustWithinAnIntStaysInBytes) {
    TransferGauges gauges;
    // The total is the largest 32-bit int and stays in bytes. The file is one byte larger, so it
    // is scaled: 2147483648 / 1024 = 2097152.
    gauges.onNewFile(ProgressRecord{2147483647, 2147483648LL, 1, 1, 0});
    EXPECT_FALSE(gauges.totalInKb());
    EXPECT_TRUE(gauges.fileInKb());
    EXPECT_EQ(gauges.display().totalMaximum, 2147483647);
    EXPECT_EQ(gauges.display().fileMaximum, 2097152);
}

}  // namespace
}  // namespace rurovaz::tobrel::test
