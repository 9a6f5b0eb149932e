#include "common/contracts/LogRecord.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/text/CodePage.h"
#include "filetransfer/log/MailSlotSender.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Eventually.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"

namespace rurovaz::test {
namespace {

using Bytes = std::vector<uint8_t>;

// A record as the modules write it: the text's UTF-16 code units, low byte first,
// in a zero-filled buffer of 20,480 bytes.
Bytes record(const std::u16string& text) {
    Bytes bytes(20480, 0);
    for (size_t i = 0; i < text.size(); ++i) {
        bytes[2 * i] = static_cast<uint8_t>(text[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<uint8_t>(text[i] >> 8);
    }
    return bytes;
}

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

TEST(LogRecordTest, EncodesTimestampColonAndMessageInUtf16) {
    EXPECT_EQ(bytesOf(log_record::encode("2026-12-15 04:00:00", "SEND")), record(u"2026-12-15 04:00:00:SEND"));
    EXPECT_EQ(bytesOf(log_record::encode("t", "\xEC\x95\x88 \xF0\x9F\x98\x80")), record(u"t:\uC548 \U0001F600"));

    // Cut to 10,239 characters: the last character stays the terminating NUL.
    EXPECT_EQ(bytesOf(log_record::encode("t", std::string(20000, 'm'))), record(u"t:" + std::u16string(10237, u'm')));
    // A surrogate pair that the cut would halve goes whole.
    std::string faces;
    for (int i = 0; i < 5200; ++i) {
        faces += "\xF0\x9F\x98\x80";
    }
    std::u16string expected = u"t:";
    for (int i = 0; i < 5118; ++i) {
        expected += u"\U0001F600";
    }
    EXPECT_EQ(bytesOf(log_record::encode("t", faces)), record(expected));
}

TEST(LogRecordTest, RefusesMessagesThatAreNotUtf8) { EXPECT_THROW(log_record::encode("t", "\xFF\xFE"), CodePageError); }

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
        EXPECT_EQ(log_record::decode(log.bytes), log.text);
    }
}

TEST(LogRecordTest, RefusesBytesThatAreNotUtf16) {
    const Bytes loneSurrogate = {'a', 0, 0x00, 0xD8, 'b', 0, 0, 0};
    EXPECT_THROW(log_record::decode(loneSurrogate), CodePageError);
}

// The modules' real sender written into the slot, read by the real log reader program.
TEST(LogRecordPairingTest, TheLogReaderShowsWhatTheSenderWrote) {
    TempDir runtime;
    ScopedEnvironment runtimeVariable("XDG_RUNTIME_DIR", runtime.path().c_str());
    ChildProcess logview("logview", ChildOptions::piped({}));
    // Bounded poll: logview says nothing before its first record.
    const auto slot = runtime.path() / "rurovaz" / "mailslot" / "Quorbel_Log";
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(slot); }));

    {
        MailSlotSender sender;
        sender.write("OnReadFromServer : /server 52142\n");
        sender.sendMessage("%s %d", "\xEC\x95\x88\xEB\x85\x95 OnError", 2);
    }
    for (const char* message : {":OnReadFromServer : /server 52142", ":\xEC\x95\x88\xEB\x85\x95 OnError 2"}) {
        const std::string line = logview.readLine();
        EXPECT_TRUE(line.ends_with(message)) << line;
        // "YYYY-MM-DD HH:MM:SS" before the message.
        EXPECT_EQ(line.size(), std::string_view(message).size() + 19) << line;
    }

    logview.terminate();
    EXPECT_EQ(logview.waitExit(), 0);
    EXPECT_FALSE(std::filesystem::exists(slot));
}

}  // namespace
}  // namespace rurovaz::test
