/*
 * Hands lists of dropped paths to a DropHandOver and reads back the ini file it writes under a
 * temporary data folder. The tests put real files and folders on disk first, then check the
 * numbered keys, the folder, the count, and how often the callback that asks for the module has
 * run.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/text/IniFile.h"
#include "tests/support/TempDir.h"
#include "viewer/features/DropHandOver.h"

namespace rurovaz::viewer::test {
namespace {

namespace fs = std::filesystem;

class DropHandOverTest : public ::testing::Test {
protected:
    fs::path place() const { return data.path() / "TobrelFile" / "dropfiles.ini"; }
    std::string value(const char* key) const { return IniFile::load(place()).read("dropfiles", key, "<none>"); }

    rurovaz::test::TempDir data;
    rurovaz::test::TempDir dropped;
    int moduleStarts = 0;
    // Stays below data and moduleStarts: members are initialised in the order of declaration, and
    // this one uses both.
    DropHandOver handOver{data.path(), [this] { ++moduleStarts; }};
};

TEST_F(DropHandOverTest, FilesAreListedInDropOrderAndFoldersSkipped) {
    rurovaz::test::writeRandomFile(dropped.path() / "b.txt", 3, 1);
    rurovaz::test::writeRandomFile(dropped.path() / "a.doc", 3, 2);
    fs::create_directory(dropped.path() / "sub");
    // The folder stands first but takes no number, so b.txt becomes file1; sorting by name would
    // put a.doc there.
    EXPECT_TRUE(handOver.hand({dropped.path() / "sub", dropped.path() / "b.txt", dropped.path() / "a.doc"}));
    EXPECT_EQ(value("file1"), "b.txt");
    EXPECT_EQ(value("file2"), "a.doc");
    EXPECT_EQ(value("folder"), dropped.path().string() + "\\");
    EXPECT_EQ(value("filecount"), "2");
    EXPECT_EQ(moduleStarts, 1);
}

TEST_F(DropHandOverTest, OnlyFoldersWriteACountOfZeroAndStartNothing) {
    fs::create_directory(dropped.path() / "one");
    fs::create_directory(dropped.path() / "two");
    EXPECT_FALSE(handOver.hand({dropped.path() / "one", dropped.path() / "two"}));
    EXPECT_EQ(value("filecount"), "0");
    EXPECT_EQ(value("file1"), "<none>");
    EXPECT_EQ(moduleStarts, 0);
}

// A shorter list leaves the keys of a longer one before it; the count tells which are valid.
TEST_F(DropHandOverTest, AShorterDropLeavesTheEarlierKeysAndSetsTheCount) {
    for (const char* name : {"1.txt", "2.txt", "3.txt"}) {
        rurovaz::test::writeRandomFile(dropped.path() / name, 1, 3);
    }
    ASSERT_TRUE(handOver.hand({dropped.path() / "1.txt", dropped.path() / "2.txt", dropped.path() / "3.txt"}));
    ASSERT_TRUE(handOver.hand({dropped.path() / "3.txt"}));
    EXPECT_EQ(value("file1"), "3.txt");
    EXPECT_EQ(value("file3"), "3.txt");
    EXPECT_EQ(value("file2"), "2.txt");
    EXPECT_EQ(value("filecount"), "1");
    EXPECT_EQ(moduleStarts, 2);
}

}  // namespace
}  // namespace rurovaz::viewer::test
