/*
 * Checks how log messages and strings are formatted, with a capture object collecting what the log
 * writes.
 */
#include "common/core/Log.h"

#include <gtest/gtest.h>

#include "common/core/StringStorage.h"
#include "tests/support/LogCapture.h"

namespace rurovaz {
namespace {

TEST(LogTest, FormatsLikePrintfAndCutsToTheProgramLimit) {
    test::LogCapture log;
    // The limit of 12 counts the message without its prefix, so "connect error = refused" ends
    // after "connect erro". Setting the prefix again without a limit lets the next message through
    // whole.
    Log::setPrefix("Remote Viewer : ", 12);
    Log::write("connect error = %s", "refused");
    Log::setPrefix("Remote Viewer : ");
    Log::write("Socket Error = %d\n", 104);

    const auto messages = log.messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], "connect erro");
    EXPECT_EQ(messages[1], "Socket Error = 104\n");
}

TEST(StringStorageTest, FormatsAndAppends) {
    StringStorage text = StringStorage::format("send error = %d", 32);
    text.appendFormat(" (%s)", "EPIPE");
    EXPECT_EQ(text.str(), "send error = 32 (EPIPE)");
    EXPECT_EQ(StringStorage::format("%s", "").str(), "");
}

}  // namespace
}  // namespace rurovaz
