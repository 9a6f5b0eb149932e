/*
 * Checks reading, writing and opening through LocalFile on one file in a temporary folder. The
 * write helper opens the file anew for each call, so the tests can see what every access mode does
 * with content that is already there. Failures arrive as FileError, and the tests look at both its
 * error number and the path in its text.
 */
#include "platform/files/LocalFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <string>

#include "tests/support/TempDir.h"

namespace rurovaz::platform {
namespace {

namespace fs = std::filesystem;

class LocalFileTest : public testing::Test {
protected:
    fs::path file() const { return folder_.path() / "f"; }
    // The LocalFile lives only inside this call, so the checks that follow look at the file when
    // this writer is gone.
    void write(LocalFile::Access access, const std::string& bytes) const {
        LocalFile out(file(), access);
        out.writeAll(bytes.data(), bytes.size());
    }

    test::TempDir folder_;
};

TEST_F(LocalFileTest, ReplaceStartsEmptyAndAppendContinuesAtTheEnd) {
    write(LocalFile::Access::Replace, "abc");
    {
        LocalFile out(file(), LocalFile::Access::Append);
        // Appending starts at the end of the existing "abc", so the position is 3 before anything
        // is written and 6 after "def".
        EXPECT_EQ(out.position(), 3);
        out.writeAll("def", 3);
        EXPECT_EQ(out.position(), 6);
        EXPECT_EQ(out.size(), 6);
    }
    EXPECT_EQ(test::fileContents(file()), "abcdef");
    write(LocalFile::Access::Replace, "z");
    EXPECT_EQ(test::fileContents(file()), "z");
    // Opening for append and writing zero bytes must leave the content as it was.
    write(LocalFile::Access::Append, "");
    EXPECT_EQ(test::fileContents(file()), "z");
}

TEST_F(LocalFileTest, ReadFromAnOffsetAndAnEarlyEndIsAnError) {
    write(LocalFile::Access::Replace, "hello");
    LocalFile in(file(), LocalFile::Access::Read);
    EXPECT_EQ(in.size(), 5);
    // A refused seek reports false and leaves the position where it was, so the next read would
    // still start at 0.
    EXPECT_FALSE(in.seek(-1));
    EXPECT_EQ(in.position(), 0);
    // From offset 2 of "hello" three bytes remain, so the read below takes "llo" exactly and ends
    // at position 5.
    ASSERT_TRUE(in.seek(2));
    std::string bytes(3, '\0');
    in.readExactly(bytes.data(), bytes.size());
    EXPECT_EQ(bytes, "llo");
    EXPECT_EQ(in.position(), 5);
    char more = 0;
    try {
        in.readExactly(&more, 1);
        FAIL() << "read past the end";
    } catch (const FileError& error) {
        // Reaching the end of a file sets no errno, so EIO is the number that stands for too few
        // bytes.
        EXPECT_EQ(error.errorNumber(), EIO);
        EXPECT_NE(std::string(error.what()).find(file().string()), std::string::npos) << error.what();
    }
}

struct OpenFailure {
    const char* name;
    const char* relative;
    LocalFile::Access access;
    int expected;
};

void PrintTo(const OpenFailure& c, std::ostream* out) { *out << c.name; }

// Combines the fixture's folder with the table, so each case opens its path in a folder of its
// own.
class LocalFileOpen : public LocalFileTest, public testing::WithParamInterface<OpenFailure> {};

TEST_P(LocalFileOpen, FailsWithTheSystemsErrorAndNamesTheFile) {
    fs::create_directories(folder_.path() / "folder");
    const fs::path path = folder_.path() / GetParam().relative;
    try {
        LocalFile opened(path, GetParam().access);
        FAIL() << "opened " << path;
    } catch (const FileError& error) {
        EXPECT_EQ(error.errorNumber(), GetParam().expected);
        EXPECT_NE(std::string(error.what()).find(path.string()), std::string::npos) << error.what();
    }
}

// Replace and Append open for writing, which the system refuses for a folder with EISDIR. Replace
// creates a missing file but not a missing parent, hence ENOENT for "none/f".
INSTANTIATE_TEST_SUITE_P(Cases, LocalFileOpen,
                         testing::Values(OpenFailure{"ReadMissing", "missing", LocalFile::Access::Read, ENOENT},
                                         OpenFailure{"ReplaceAFolder", "folder", LocalFile::Access::Replace, EISDIR},
                                         OpenFailure{"AppendAFolder", "folder", LocalFile::Access::Append, EISDIR},
                                         OpenFailure{"ReplaceWithoutParent", "none/f", LocalFile::Access::Replace,
                                                     ENOENT}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace rurovaz::platform
