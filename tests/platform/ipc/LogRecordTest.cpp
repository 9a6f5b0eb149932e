/*
 * Checks how log records are turned into text, first by calling decodeLogRecord() on byte buffers,
 * then through the real logview program. record() builds the full-size buffers for both parts. The
 * logview test plays the sending module: it waits for the slot file, sends records through a
 * mailslot and compares the lines that come back on the program's output.
 */
#include "platform/ipc/LogRecord.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/text/CodePage.h"
#include "platform/ipc/Mailslot.h"
#include "tests/platform/ipc/IpcTestFolder.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Eventually.h"

namespace rurovaz::platform {
namespace {

using Bytes = std::vector<uint8_t>;

// A record as the modules write it: the text's UTF-16 code units, low byte first,
// in a zero-filled buffer of 20,480 bytes.
Bytes record(const std::u16string& text) {
    Bytes bytes(20480, 0);
    // The text may have at most 10,240 code units, two bytes each. U+C548, for example, becomes
    // 0x48, 0xC5.
    for (size_t i = 0; i < text.size(); ++i) {
        bytes[2 * i] = static_cast<uint8_t>(text[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<uint8_t>(text[i] >> 8);
    }
    return bytes;
}

TEST(LogRecordTest, DecodesHandBuiltRecords) {
    const struct {
        const char* name;
        Bytes bytes;
        std::string text;
    } cases[] = {
        {"Korean text and a trailing newline", record(u"2026-12-15 03:30:11:\uC548\uB155 OnError 2\n"),
         "2026-12-15 03:30:11:\xEC\x95\x88\xEB\x85\x95 OnError 2"},
        {"CR LF at the end", record(u"12:00:PP_SUCCESS\r\n"), "12:00:PP_SUCCESS"},
        {"stops at the first NUL", record(std::u16string(u"12:00:first\0second", 18)), "12:00:first"},
        {"empty record", Bytes(20480, 0), ""},
        {"short datagram", Bytes{'h', 0, 'i', 0, 0, 0}, "hi"},
    };
    for (const auto& log : cases) {
        SCOPED_TRACE(log.name);
        EXPECT_EQ(decodeLogRecord(log.bytes), log.text);
    }
}

TEST(LogRecordTest, RefusesBytesThatAreNotUtf16) {
    // 0xD800 opens a surrogate pair, but 'b' follows instead of the second half.
    const Bytes loneSurrogate = {'a', 0, 0x00, 0xD8, 'b', 0, 0, 0};
    EXPECT_THROW(decodeLogRecord(loneSurrogate), CodePageError);
}

class LogviewTest : public test::IpcTestFolder {};

TEST_F(LogviewTest, PrintsEachRecordUntilTerminated) {
    test::ChildProcess logview("logview", test::ChildOptions::piped({}));
    // Bounded poll: logview says nothing before its first record.
    const auto slot = runtimeRoot() / "mailslot" / "Quorbel_Log";
    // Without a reader a record is dropped, so nothing may be sent before the slot file exists.
    ASSERT_TRUE(test::eventually([&] { return std::filesystem::exists(slot); }));

    MailslotSender sender("Quorbel_Log");
    for (const std::u16string& text :
         {std::u16string(u"03:30:11:OnReadFromServer : /server 52142\n"), std::u16string(u"03:30:12:PP_SUCCESS")}) {
        const Bytes bytes = record(text);
        ASSERT_TRUE(sender.send(bytes.data(), bytes.size()));
    }
    // The first record ends in a newline and the second does not, yet each must give exactly one
    // line.
    EXPECT_EQ(logview.readLine(), "03:30:11:OnReadFromServer : /server 52142");
    EXPECT_EQ(logview.readLine(), "03:30:12:PP_SUCCESS");

    logview.terminate();
    // Exit status 0 and the removed slot file show that logview handles the request to end and
    // cleans up.
    EXPECT_EQ(logview.waitExit(), 0);
    EXPECT_FALSE(std::filesystem::exists(slot));
}

}  // namespace
}  // namespace rurovaz::platform
