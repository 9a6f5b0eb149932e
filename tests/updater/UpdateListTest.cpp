#include <gtest/gtest.h>

#include "common/core/FileVersion.h"
#include "platform/system/ProgramFolder.h"
#include "tests/support/CaseName.h"
#include "tests/updater/UpdaterFixture.h"
#include "updater/engine/UpdateList.h"

namespace rurovaz::test {
namespace {

using updater::UpdateList;
using updater::UpdateListError;

struct NameCase {
    const char* name;
    bool safe;
};

class SafeNameTest : public testing::TestWithParam<NameCase> {};

// A name is judged part by part between slashes. "a..b/c.." passes because no whole part is "." or
// "..", while "skin/.." is refused although it would not climb above the folder. Empty parts, a
// leading slash and a backslash are refused as well.
TEST_P(SafeNameTest, OnlyNamesInsideTheFolderAreSafe) {
    EXPECT_EQ(updater::isSafeRelativeName(GetParam().name), GetParam().safe) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(Names, SafeNameTest,
                         testing::Values(NameCase{"Veskor", true}, NameCase{"skin/main.dat", true},
                                         NameCase{"a..b/c..", true}, NameCase{"", false}, NameCase{"../x", false},
                                         NameCase{"skin/../../x", false}, NameCase{"skin/..", false},
                                         NameCase{"/etc/passwd", false}, NameCase{"./x", false},
                                         NameCase{"skin//x", false}, NameCase{"skin/", false},
                                         NameCase{"..\\x", false}),
                         [](const testing::TestParamInfo<NameCase>& info) {
                             // gtest wants unique case names made of letters, digits and
                             // underscores, so raw values such as "" or "../x" cannot serve as
                             // names themselves.
                             return rurovaz::test::indexedCaseName(info.index, info.param.name);
                         });

// The digit in "SHA1" is the entry's index, as in "F1", and not an algorithm: the value is 64 hex
// digits and lands in sha256 of files[1], while files[0] has none. The count of 9 under [1.0] must
// not leak into the section asked for.
TEST(UpdateListRead, EntriesSizesAndDigests) {
    const std::string digest(64, 'a');
    const IniFile ini =
        IniFile::parse("[2.0]\r\ncount=2\r\ntotalsize=15\r\nF0=Veskor|10\r\nF1=skin/a b.dat|5\r\nSHA1=" + digest +
                       "\r\n[1.0]\r\ncount=9\r\n");
    const UpdateList list = UpdateList::read(ini, "2.0");
    EXPECT_EQ(list.count, 2);
    EXPECT_EQ(list.totalSize, 15u);
    ASSERT_EQ(list.files.size(), 2u);
    EXPECT_EQ(list.files[0].name, "Veskor");
    EXPECT_EQ(list.files[0].size, 10u);
    EXPECT_FALSE(list.files[0].sha256);
    EXPECT_EQ(list.files[1].name, "skin/a b.dat");
    EXPECT_EQ(list.files[1].size, 5u);
    EXPECT_EQ(list.files[1].sha256, digest);
}

// A missing section reads as count 0 and does not throw. A negative count is handed on unchanged
// with no files, so count must not be used as the size of files.
TEST(UpdateListRead, MissingSectionOrNegativeCountHasNoFiles) {
    EXPECT_EQ(UpdateList::read(IniFile::parse("[1.0]\ncount=3\n"), "2.0").count, 0);
    const UpdateList negative = UpdateList::read(IniFile::parse("[2.0]\ncount=-4\nF0=x|1\n"), "2.0");
    EXPECT_EQ(negative.count, -4);
    EXPECT_TRUE(negative.files.empty());
}

class UpdateListErrorTest : public testing::TestWithParam<const char*> {};

// The section heading is put in front of each case because a missing section would read as an
// empty list and nothing would be thrown.
TEST_P(UpdateListErrorTest, ListIsRefused) {
    EXPECT_THROW(UpdateList::read(IniFile::parse(std::string("[2.0]\n") + GetParam()), "2.0"), UpdateListError)
        << GetParam();
}

// The size 99999999999999 still fits in 64 bits, so it takes a limit of its own to refuse it, not
// an overflow check. The digest in capitals is refused for its letters; lower-case hex is the
// accepted form.
INSTANTIATE_TEST_SUITE_P(Lists, UpdateListErrorTest,
                         testing::Values("count=2\nF0=a|1\n",               // F1 missing
                                         "count=1\nF0=a\n",                 // no '|'
                                         "count=1\nF0=a|-1\n",              // negative size
                                         "count=1\nF0=a|12x\n",             // not a number
                                         "count=1\nF0=a|99999999999999\n",  // beyond any update
                                         "count=1\nF0=../a|1\n",            // leaves the folder
                                         "count=1\nF0=a|1\nSHA0=abc\n",     // short digest
                                         "count=1\nF0=a|1\nSHA0="
                                         "ABCDEFABCDEFABCDEFABCDEFABCDEFABCDEFABCDEFABCDEFABCDEFABCDEFABCD\n",
                                         "count=10001\n",  // too many files
                                         "count=many\n", "count=1\ntotalsize=-5\nF0=a|1\n"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return rurovaz::test::indexedCaseName(info.index, info.param);
                         });

struct LocalStateCase {
    const char* name;
    // A null pointer differs from an empty text: no file is written at all.
    const char* list;  // nullptr: no local list
    bool valid;
};

class LocalStateTest : public UpdaterTest, public testing::WithParamInterface<LocalStateCase> {};

TEST_P(LocalStateTest, InstalledVersionNeedsAValidLocalState) {
    // The fixture has already written a valid list; without this removal the NoList case would
    // find it and pass as valid.
    std::filesystem::remove(folder_.updateList());
    if (GetParam().list != nullptr) {
        writeLocalList(GetParam().list);
    }
    EXPECT_EQ(updater::localStateValid(folder_), GetParam().valid);
    EXPECT_EQ(updater::installedVersion(folder_), GetParam().valid ? kInstalledVersion : "0.0.0.0");
}

INSTANTIATE_TEST_SUITE_P(
    States, LocalStateTest,
    testing::Values(LocalStateCase{"NoList", nullptr, false},
                    LocalStateCase{"NoSection", "[2.0.0.0]\ncount=1\nF0=absent|1\n", true},
                    LocalStateCase{"AllPresent", "[0.0.0.0]\ncount=1\nF0=Veskor|5\n", true},
                    LocalStateCase{"FileMissing", "[0.0.0.0]\ncount=2\nF0=Veskor|5\nF1=absent|1\n", false},
                    LocalStateCase{"EntryMissing", "[0.0.0.0]\ncount=2\nF0=Veskor|5\n", false},
                    LocalStateCase{"NoBar", "[0.0.0.0]\ncount=1\nF0=Veskor\n", false},
                    LocalStateCase{"OutsideFolder", "[0.0.0.0]\ncount=1\nF0=../Veskor|5\n", false}),
    [](const testing::TestParamInfo<LocalStateCase>& info) { return std::string(info.param.name); });

TEST_F(UpdaterTest, LocalListAboveTheBoundIsNotRead) {
    const std::string valid = "[0.0.0.0]\ncount=1\nF0=Veskor|5\n";
    // The padding brings the text to exactly kMaxListBytes + 1. The entries are valid by
    // themselves, so the size is the one reason left for refusing the list.
    writeLocalList(valid + std::string(UpdateList::kMaxListBytes + 1 - valid.size(), '\n'));

    EXPECT_FALSE(updater::localStateValid(folder_));
    EXPECT_EQ(updater::installedVersion(folder_), "0.0.0.0");
    EXPECT_TRUE(log_.contains("bytes a list may have"));
}

TEST_F(UpdaterTest, ViewerWithoutStampReportsNoVersion) {
    writeFile(folder_.viewerFile(), "no stamp in here");
    EXPECT_EQ(updater::installedVersion(folder_), "0.0.0.0");
    std::filesystem::remove(folder_.viewerFile());
    EXPECT_EQ(updater::installedVersion(folder_), "0.0.0.0");
}

struct StampCase {
    const char* name;
    // Holds NUL bytes inside the text, which is why the cases use the s suffix: built from a plain
    // pointer, the string would end at the first NUL.
    std::string bytes;
    std::optional<std::string> version;
};

class FileVersionTest : public testing::TestWithParam<StampCase> {};

TEST_P(FileVersionTest, StampIsFoundAndChecked) { EXPECT_EQ(findFileVersion(GetParam().bytes), GetParam().version); }

using namespace std::string_literals;

// The parts are read as numbers and written out again, so 01.002 becomes 1.2. Each part may be at
// most 65535, and a NUL must follow the fourth part directly: without it, or with a letter before
// it, there is no version.
INSTANTIATE_TEST_SUITE_P(
    Stamps, FileVersionTest,
    testing::Values(StampCase{"Plain", "abcRUROVAZ-FILE-VERSION=1.2.3.4\0def"s, "1.2.3.4"},
                    StampCase{"LeadingZeros", "RUROVAZ-FILE-VERSION=01.002.3.65535\0"s, "1.2.3.65535"},
                    // A reader's own marker text (followed by NUL) does not count; the next marker does.
                    StampCase{"MarkerWithoutVersion", "RUROVAZ-FILE-VERSION=\0RUROVAZ-FILE-VERSION=5.6.7.8\0"s,
                              "5.6.7.8"},
                    StampCase{"ThreeParts", "RUROVAZ-FILE-VERSION=1.2.3\0"s, std::nullopt},
                    StampCase{"PartTooBig", "RUROVAZ-FILE-VERSION=1.2.3.65536\0"s, std::nullopt},
                    StampCase{"NoTerminator", "RUROVAZ-FILE-VERSION=1.2.3.4"s, std::nullopt},
                    StampCase{"TrailingText", "RUROVAZ-FILE-VERSION=1.2.3.4b\0"s, std::nullopt},
                    StampCase{"Nothing", "just bytes"s, std::nullopt}),
    [](const testing::TestParamInfo<StampCase>& info) { return std::string(info.param.name); });

TEST(FileVersionFile, StampAcrossABlockBoundaryIsFound) {
    TempDir dir;
    // Reads go in blocks of 1 MiB; the stamp starts 10 bytes before the first block ends.
    writeFile(dir.path() / "program", std::string((1 << 20) - 10, 'z') + "RUROVAZ-FILE-VERSION=9.8.7.6" + '\0');
    // The first block ends after "RUROVAZ-FI" and the other 11 bytes of the marker open the
    // second. Searching each block by itself would miss the stamp.
    EXPECT_EQ(readFileVersion(dir.path() / "program"), "9.8.7.6");
    EXPECT_EQ(readFileVersion(dir.path() / "absent"), std::nullopt);
}

// Needs Pivarel in the folder of the running test program; if it is absent, readFileVersion gives
// nullopt and the comparison fails.
TEST(FileVersionFile, ProgramsCarryTheProjectVersion) {
    // The updater reads its own version for its title; this test's own file holds test stamps.
    EXPECT_EQ(readFileVersion(platform::programFolder() / "Pivarel"), RUROVAZ_PROJECT_VERSION);
}

}  // namespace
}  // namespace rurovaz::test
