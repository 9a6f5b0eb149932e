/*
 * Checks the engine's path and listing helpers against literal paths and small temporary folders.
 * downloadTarget and uploadTarget turn a peer's path, written with either separator, into a local
 * path, or into an empty result when they refuse it; localPath answers with an empty path instead.
 * buildTransferList and folderListing read the real file system, so their tests create files first
 * and expect sizes equal to the bytes written.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "filetransfer/engine/ListingTexts.h"
#include "filetransfer/engine/PeerPaths.h"
#include "filetransfer/engine/TransferList.h"
#include "tests/support/CaseName.h"
#include "tests/support/TempDir.h"

namespace rurovaz::tobrel {
namespace {

namespace fs = std::filesystem;

struct TargetCase {
    const char* name;
    const char* remotePath;
    const char* expected;  // empty: refused
};

void PrintTo(const TargetCase& c, std::ostream* out) { *out << c.name; }

class TobrelDownloadTarget : public ::testing::TestWithParam<TargetCase> {};

TEST_P(TobrelDownloadTarget, StaysInsideTheChosenFolder) {
    // The second argument is the peer's base folder. It is cut off the front of the remote path
    // and the rest is put below the first argument.
    const auto target = downloadTarget("/home/u/in", "D:\\share", GetParam().remotePath);
    if (std::string(GetParam().expected).empty()) {
        EXPECT_FALSE(target) << *target;
    } else {
        // Stops the test here on a refusal, since the next line dereferences the result.
        ASSERT_TRUE(target);
        EXPECT_EQ(target->string(), GetParam().expected);
    }
}

// "D:\shared\x" begins with the text of the base but lies outside it, so the match has to end at a
// separator. ClimbsOutDeeper goes one folder down and two up, which ends above the base. The base
// itself is refused too, with or without a separator at its end.
INSTANTIATE_TEST_SUITE_P(
    Cases, TobrelDownloadTarget,
    ::testing::Values(TargetCase{"Inside", "D:\\share\\a\\b.txt", "/home/u/in/a/b.txt"},
                      TargetCase{"MixedSeparators", "D:\\share/a/./b", "/home/u/in/a/b"},
                      TargetCase{"ClimbsOut", "D:\\share\\..\\x", ""},
                      TargetCase{"ClimbsOutDeeper", "D:\\share\\a\\..\\..\\x", ""},
                      TargetCase{"OtherBase", "D:\\other\\x", ""}, TargetCase{"PrefixOfBase", "D:\\shared\\x", ""},
                      TargetCase{"Absolute", "D:\\share\\\\etc\\x", ""}, TargetCase{"Drive", "D:\\share\\C:\\x", ""},
                      TargetCase{"BaseItself", "D:\\share", ""}, TargetCase{"BaseWithSeparator", "D:\\share\\", ""}),
    rurovaz::test::NameOfCase());

TEST(TobrelLocalFiles, APeersPathNamesOurFileOnlyInFull) {
    EXPECT_EQ(localPath("/srv\\in\\f"), fs::path("/srv/in/f"));
    // Relative texts would depend on our working folder: they name nothing.
    EXPECT_EQ(localPath("in\\f"), fs::path());
    EXPECT_EQ(localPath("C:\\Windows"), fs::path());
}

TEST(TobrelDownloadTargetWithoutAFolder, RefusesEverything) {
    // An answer 111 that no request asked for finds no folder chosen.
    EXPECT_FALSE(downloadTarget("", "", "/etc/x"));
    // The remote path lies inside its base here; the relative local folder alone is the reason to
    // refuse.
    EXPECT_FALSE(downloadTarget("relative", "D:\\share", "D:\\share\\x"));
}

TEST(TobrelUploadTarget, RefusesClimbingAndDrivesAndKeepsBareNamesInTheDefaultFolder) {
    EXPECT_EQ(uploadTarget("/srv/in\\sub\\f", "/d")->string(), "/srv/in/sub/f");
    EXPECT_EQ(uploadTarget("f.txt", "/d")->string(), "/d/f.txt");
    // Refused although it resolves to an absolute path, /etc/passwd.
    EXPECT_FALSE(uploadTarget("/srv/in/../../etc/passwd", "/d"));
    EXPECT_FALSE(uploadTarget("..\\x", "/d"));
    EXPECT_FALSE(uploadTarget("C:\\Windows\\x", "/d"));
    EXPECT_FALSE(uploadTarget("/", "/d"));
}

TEST(TobrelTransferList, WalksFoldersContentsFirstAndCountsFiles) {
    rurovaz::test::TempDir folder;
    const fs::path a = folder.path() / "a";
    fs::create_directories(a / "b");
    std::ofstream(a / "b" / "f") << "1234";
    std::ofstream(folder.path() / "g") << "123456";
    // An entry is a path and a mode joined by '*', with an offset as third field for APPEND. The
    // unknown mode STRANGE yields no item, so the folder gives three items and the file g two.
    const TransferList list =
        buildTransferList({a.string() + "*NORMAL", (folder.path() / "g").string() + "*OVERWRITE",
                           (folder.path() / "g").string() + "*APPEND*2", (folder.path() / "g").string() + "*STRANGE"},
                          AppendTotal::Remainder);
    ASSERT_EQ(list.items.size(), 5u);
    // The nested folder b stands before its file, while a, the folder asked for, comes after all
    // it contains.
    EXPECT_EQ(list.items[0].path, (a / "b").string());
    EXPECT_EQ(list.items[0].mode, "FOLDER");
    EXPECT_EQ(list.items[1].path, (a / "b" / "f").string());
    EXPECT_EQ(list.items[1].mode, "NORMAL");
    EXPECT_EQ(list.items[2].path, a.string());
    EXPECT_EQ(list.items[2].mode, "FOLDER");
    EXPECT_EQ(list.items[3].mode, "OVERWRITE");
    EXPECT_EQ(list.items[4].mode, "APPEND");
    EXPECT_EQ(list.items[4].appendOffset, "2");
    EXPECT_EQ(list.folderCount, 2);
    EXPECT_EQ(list.fileCount(), 3);
    // With Remainder an append counts only from its offset: 4 bytes for f, 6 for the whole of g
    // and 4 for g from offset 2 make 14.
    EXPECT_EQ(list.totalBytes, 4 + 6 + (6 - 2));
}

TEST(TobrelLocalFiles, ListingNamesFilesAndFolders) {
    rurovaz::test::TempDir folder;
    fs::create_directories(folder.path() / "sub");
    std::ofstream(folder.path() / "f") << "12345";
    const auto listing = folderListing(folder.path());
    ASSERT_TRUE(listing);
    EXPECT_NE(listing->find("sub|dir|0|"), std::string::npos) << *listing;
    EXPECT_NE(listing->find("f|file|5|"), std::string::npos) << *listing;
    // Each entry brings one '*', so two of them mean that only sub and f are listed.
    EXPECT_EQ(std::count(listing->begin(), listing->end(), '*'), 2);
    // A folder that does not exist gives an empty result, not a listing without entries.
    EXPECT_FALSE(folderListing(folder.path() / "missing"));
}

}  // namespace
}  // namespace rurovaz::tobrel
