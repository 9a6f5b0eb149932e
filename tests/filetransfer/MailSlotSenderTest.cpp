#include "filetransfer/log/MailSlotSender.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/ipc/LogRecord.h"
#include "platform/ipc/Mailslot.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"

namespace rurovaz {
namespace {

// Each test gets its own runtime folder, so its slot is its own.
class MailSlotSenderTest : public ::testing::Test {
protected:
    test::TempDir runtime_;
    test::ScopedEnvironment runtimeVariable_{"XDG_RUNTIME_DIR", runtime_.path().c_str()};
};

TEST_F(MailSlotSenderTest, RecordsAreWholeUtf16Records) {
    const std::string record = MailSlotSender::buildRecord("2026-12-15 04:00:00", "SEND");
    ASSERT_EQ(record.size(), 20480u);
    std::string expected;
    for (char c : std::string("2026-12-15 04:00:00:SEND")) {
        expected += c;
        expected += '\0';
    }
    expected.resize(20480, '\0');
    EXPECT_EQ(record, expected);

    // Cut to 10,239 characters: the last two bytes stay the terminating NUL.
    const std::string longRecord = MailSlotSender::buildRecord("t", std::string(20000, 'm'));
    ASSERT_EQ(longRecord.size(), 20480u);
    EXPECT_EQ(longRecord.substr(20476, 4), std::string("m\0\0\0", 4));

    // Through a real slot: the record a reader gets decodes to the line.
    platform::MailslotReader reader("Quorbel_Log");
    MailSlotSender sender;
    sender.sendMessage("Arguments : %s", " /server 9");
    std::vector<uint8_t> buffer(20480);
    const auto size = reader.read(buffer.data(), buffer.size());
    ASSERT_TRUE(size);
    EXPECT_EQ(*size, 20480u);
    const std::string line = platform::decodeLogRecord(buffer);
    EXPECT_TRUE(line.ends_with(":Arguments :  /server 9")) << line;
}

}  // namespace
}  // namespace rurovaz
