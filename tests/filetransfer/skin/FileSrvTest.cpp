/*
 * Exercises the skin archive class on real files in a temporary folder. Tests that need content
 * write it first, let the writer finish, and only then open a reader on the same path. A missing
 * file counts as an empty archive, while damaged or oversized content and writing in read mode
 * raise SkinArchiveError.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "filetransfer/ui/FileSrv.h"
#include "tests/filetransfer/skin/SkinFixture.h"
#include "tests/support/TempDir.h"

namespace rurovaz::tobrel {
namespace {

class FileSrvTest : public ::testing::Test {
protected:
    std::filesystem::path archive() const { return folder_.path() / "skin.jar"; }
    rurovaz::test::TempDir folder_;
};

TEST_F(FileSrvTest, EntriesComeBackByNameWithoutFoldersAndWithoutCase) {
    const std::filesystem::path picture = folder_.path() / "sub" / "Picture.PNG";
    std::filesystem::create_directories(picture.parent_path());
    std::ofstream(picture, std::ios::binary) << "picture bytes";
    {
        // The inner scope destroys the writer before the reader opens the same path; the archive
        // has to be finished by then.
        TFileSrv writer(archive(), TFileSrv::Mode::Write);
        writer.SetBuffer("main.xml", "<skin/>");
        writer.SetFile(picture);
    }
    const TFileSrv reader(archive(), TFileSrv::Mode::Read);
    ASSERT_TRUE(reader.isOpen());
    EXPECT_EQ(reader.GetBuffer("main.xml"), QByteArray("<skin/>"));
    EXPECT_EQ(reader.GetBuffer("picture.png"), QByteArray("picture bytes"));
    // SetFile keeps only the file name, so a lookup with the folder in front finds nothing.
    EXPECT_FALSE(reader.GetBuffer("sub/Picture.PNG").has_value());
    EXPECT_FALSE(reader.GetBuffer("absent.png").has_value());
}

TEST_F(FileSrvTest, AMissingArchiveIsEmpty) {
    const TFileSrv reader(folder_.path() / "absent.jar", TFileSrv::Mode::Read);
    EXPECT_FALSE(reader.isOpen());
    EXPECT_FALSE(reader.GetBuffer("main.xml").has_value());
}

TEST_F(FileSrvTest, BrokenArchivesAndHugeEntriesAreRefused) {
    test::writeArchive(archive(), {{"main.xml", QByteArray(4096, 'x')}});
    std::string bytes;
    {
        std::ifstream input(archive(), std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(input), {});
    }
    // The bytes are already in memory, so truncating the file here loses nothing. Only the first
    // half goes back, and the constructor itself has to throw.
    std::ofstream(archive(), std::ios::binary | std::ios::trunc) << bytes.substr(0, bytes.size() / 2);
    EXPECT_THROW(TFileSrv(archive(), TFileSrv::Mode::Read), SkinArchiveError);

    // Compresses to little on disk, claims more than any picture needs.
    test::writeArchive(archive(), {{"main.xml", QByteArray(64 * 1024 * 1024 + 1, '\0')}});
    EXPECT_LT(std::filesystem::file_size(archive()), 1024u * 1024u);
    // The entry is 67,108,865 bytes, one more than 64 MiB. Opening still succeeds; the refusal
    // comes when the entry is asked for.
    const TFileSrv reader(archive(), TFileSrv::Mode::Read);
    EXPECT_THROW(reader.GetBuffer("main.xml"), SkinArchiveError);

    TFileSrv readOnly(archive(), TFileSrv::Mode::Read);
    EXPECT_THROW(readOnly.SetBuffer("more.png", "x"), SkinArchiveError);
}

}  // namespace
}  // namespace rurovaz::tobrel
