#include "platform/files/BufferedFileWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

namespace rurovaz::platform {
namespace {

namespace fs = std::filesystem;

// Small writes wait in memory until the next one would overflow the buffer; one as large as the buffer goes
// straight to the file after what was held; the writer's end writes the rest.
TEST(BufferedFileWriterTest, SmallWritesWaitUntilTheBufferIsFull) {
    test::TempDir folder;
    const fs::path file = folder.path() / "f";
    {
        BufferedFileWriter writer(LocalFile(file, LocalFile::Access::Replace), 8);
        writer.write("abc", 3);
        writer.write("defgh", 5);
        EXPECT_EQ(fs::file_size(file), 0u) << "8 bytes fit the buffer";
        writer.write("i", 1);
        EXPECT_EQ(test::fileContents(file), "abcdefgh");
        writer.write("0123456789", 10);
        EXPECT_EQ(test::fileContents(file), "abcdefghi0123456789");
        writer.write("xy", 2);
        EXPECT_EQ(writer.size(), 21);
        EXPECT_EQ(fs::file_size(file), 19u);
        writer.flush();
        EXPECT_EQ(test::fileContents(file), "abcdefghi0123456789xy");
        writer.write("z", 1);
    }
    EXPECT_EQ(test::fileContents(file), "abcdefghi0123456789xyz");
}

// A device that takes nothing: the failure comes with the write that would overflow the buffer (which then takes
// neither piece) and is reported once: flushing and the writer's end have nothing left to report.
TEST(BufferedFileWriterTest, AFailedWriteIsReportedOnce) {
    if (!fs::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full here";
    }
    test::LogCapture log;
    {
        BufferedFileWriter writer(LocalFile("/dev/full", LocalFile::Access::Replace), 16);
        writer.write("0123456789", 10);
        EXPECT_THROW(writer.write("0123456789", 10), FileError);
        EXPECT_NO_THROW(writer.flush());
    }
    EXPECT_TRUE(log.messages().empty());

    {
        BufferedFileWriter writer(LocalFile("/dev/full", LocalFile::Access::Replace), 16);
        writer.write("held", 4);
    }
    EXPECT_TRUE(log.contains("cannot write /dev/full: No space left on device"));
}

}  // namespace
}  // namespace rurovaz::platform
