/*
 * Checks the file system helpers against real files in a temporary folder that each fixture test
 * gets for itself. Queries answer with an empty optional when there is nothing to describe, while
 * changes answer 0 or an errno value, and the table of changes runs each one on the same small
 * tree of one file and one folder. The date test needs no files, but it fixes the time zone first.
 */
#include "platform/files/FileSystem.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <fstream>

#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"

namespace rurovaz::platform {
namespace {

namespace fs = std::filesystem;

class FileSystemTest : public testing::Test {
protected:
    fs::path at(const std::string& relative) const { return folder_.path() / relative; }
    void writeFile(const std::string& relative, const std::string& bytes) const {
        fs::create_directories(at(relative).parent_path());
        std::ofstream(at(relative), std::ios::binary) << bytes;
    }

    test::TempDir folder_;
};

TEST(LocalDosDateTime, PacksTheLocalTimeAndClampsBefore1980) {
    // The packed value is local time, so the zone has to be fixed before the conversion, and tzset
    // makes the C library read the changed variable.
    const test::ScopedEnvironment zone("TZ", "UTC");
    ::tzset();
    // 2026-12-15 04:05:07 UTC: date (46 << 9 | 12 << 5 | 15), time (4 << 11 | 5 << 5 | 7 / 2).
    EXPECT_EQ(localDosDateTime(1797307507), (46u << 9 | 12u << 5 | 15u) << 16 | (4u << 11 | 5u << 5 | 3u));
    // Time 0 lies in 1970, but the year field counts from 1980 and cannot go below 0. The result
    // is therefore 1 January 1980 at midnight: year 0, month 1, day 1, time 0.
    EXPECT_EQ(localDosDateTime(0), (0u << 9 | 1u << 5 | 1u) << 16);
}

TEST_F(FileSystemTest, StatusTellsFilesFoldersAndLinksThatLeadNowhere) {
    writeFile("f", "12345");
    fs::create_directories(at("d"));
    // The target "gone" is never created, so following this link leads nowhere while the link
    // itself exists.
    fs::create_symlink(at("gone"), at("dangling"));

    const auto file = fileStatus(at("f"));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->kind, FileKind::File);
    EXPECT_EQ(file->size, 5);
    EXPECT_GT(file->modified, 0);
    ASSERT_TRUE(fileStatus(at("d")));
    EXPECT_EQ(fileStatus(at("d"))->kind, FileKind::Folder);
    EXPECT_FALSE(fileStatus(at("dangling")));
    // linkStatus looks at the link and not at its target, so it finds an entry here where
    // fileStatus found none.
    ASSERT_TRUE(linkStatus(at("dangling")));
    EXPECT_EQ(linkStatus(at("dangling"))->kind, FileKind::Other);
    EXPECT_FALSE(fileStatus(at("missing")));
    EXPECT_FALSE(linkStatus(at("missing")));
}

TEST_F(FileSystemTest, FolderEntriesNameEverythingButTheDots) {
    writeFile("list/a", "");
    fs::create_directories(at("list/b"));
    auto names = folderEntries(at("list"));
    ASSERT_TRUE(names);
    // A folder lists its entries in no promised order, so they are sorted before the comparison.
    std::sort(names->begin(), names->end());
    EXPECT_EQ(*names, (std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(folderEntries(at("missing")));
    // A plain file gives no list at all, which a caller can tell apart from the empty list of an
    // empty folder.
    EXPECT_FALSE(folderEntries(at("list/a")));
}

struct ChangeCase {
    const char* name;
    // A plain function pointer is enough because the lambdas in the table capture nothing; the
    // test's folder reaches them as the argument.
    int (*change)(const fs::path& root);
    int expected;
};

void PrintTo(const ChangeCase& c, std::ostream* out) { *out << c.name; }

class FileSystemChange : public FileSystemTest, public testing::WithParamInterface<ChangeCase> {};

TEST_P(FileSystemChange, AnswersZeroOrTheSystemsErrorCode) {
    writeFile("file", "x");
    fs::create_directories(at("folder"));
    EXPECT_EQ(GetParam().change(folder_.path()), GetParam().expected);
}

// The pairs show where the helpers differ: an existing folder is EEXIST for makeFolder but success
// for createFolders. For deleteTree, a path that is already absent counts as deleted, even when
// one of its parents is a file.
INSTANTIATE_TEST_SUITE_P(
    Cases, FileSystemChange,
    testing::Values(
        ChangeCase{"MakeFolder", [](const fs::path& r) { return makeFolder(r / "new"); }, 0},
        ChangeCase{"MakeExistingFolder", [](const fs::path& r) { return makeFolder(r / "folder"); }, EEXIST},
        ChangeCase{"MakeFolderWithoutParent", [](const fs::path& r) { return makeFolder(r / "no/new"); }, ENOENT},
        ChangeCase{"CreateFoldersWithParents", [](const fs::path& r) { return createFolders(r / "a/b/c"); }, 0},
        ChangeCase{"CreateExistingFolders", [](const fs::path& r) { return createFolders(r / "folder"); }, 0},
        ChangeCase{"CreateFoldersUnderAFile", [](const fs::path& r) { return createFolders(r / "file/sub"); }, ENOTDIR},
        ChangeCase{"Rename", [](const fs::path& r) { return renamePath(r / "file", r / "folder/moved"); }, 0},
        ChangeCase{"RenameMissing", [](const fs::path& r) { return renamePath(r / "missing", r / "other"); }, ENOENT},
        ChangeCase{"DeleteMissing", [](const fs::path& r) { return deleteTree(r / "missing"); }, 0},
        ChangeCase{"DeleteUnderAFile", [](const fs::path& r) { return deleteTree(r / "file/sub"); }, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileSystemTest, DeleteTreeTakesEverythingInsideButNotWhatALinkPointsTo) {
    writeFile("keep/outside", "stays");
    writeFile("tree/a/b/f", "1");
    writeFile("tree/g", "2");
    // The link sits two levels down, so the deletion meets it while walking the tree and must
    // remove the link without entering "keep".
    fs::create_symlink(at("keep"), at("tree/a/link"));
    EXPECT_EQ(deleteTree(at("tree")), 0);
    EXPECT_FALSE(fs::exists(at("tree")));
    EXPECT_TRUE(fs::exists(at("keep/outside")));
}

}  // namespace
}  // namespace rurovaz::platform
