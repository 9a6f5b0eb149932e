#include "filetransfer/log/MailSlotSender.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/contracts/LogRecord.h"
#include "platform/ipc/Mailslot.h"
#include "tests/support/Eventually.h"
#include "tests/support/ManualClock.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"

namespace rurovaz {
namespace {

// Installs a sink for the global log while it lives.
class InstalledSink {
public:
    explicit InstalledSink(Log::Sink& sink) : sink_(sink) { Log::addSink(&sink_); }
    ~InstalledSink() { Log::removeSink(&sink_); }

private:
    Log::Sink& sink_;
};

// Each test gets its own runtime folder, so its slot is its own.
class MailSlotSenderTest : public ::testing::Test {
protected:
    // The message part of the next record the reader holds ("<timestamp>:" cut off).
    static std::string nextMessage(platform::MailslotReader& reader) {
        std::vector<uint8_t> buffer(log_record::kSize);
        const std::optional<size_t> size = reader.read(buffer.data(), buffer.size());
        if (!size || *size != log_record::kSize) {
            return "<no whole record>";
        }
        const std::string line = log_record::decode(buffer);
        // The timestamp "YYYY-MM-DD HH:MM:SS" has colons of its own.
        const size_t colon = line.find(':', std::string_view("YYYY-MM-DD HH:MM:SS").size());
        return colon == std::string::npos ? line : line.substr(colon + 1);
    }

    // Fills the reader's slot until it takes no more, from a new socket each
    // time, so that the limit reached is the reader's and holds for any sender.
    static size_t fillSlot() {
        const std::string record = log_record::encode("2026-12-15 10:00:00", "filling");
        for (size_t filled = 0; filled < 100000; ++filled) {
            platform::MailslotSender stuffer(log_record::kSlotName, Clock::system(), Clock::Duration::zero());
            if (!stuffer.send(record.data(), record.size())) {
                return filled;
            }
        }
        ADD_FAILURE() << "the slot never filled";
        return 0;
    }

    // The reader stops reading: its slot fills, then `sender` gets "first", which
    // its thread takes and holds, waiting for room (on a clock that never moves
    // in these tests). Returns how many records stand in the slot before it.
    static size_t stallOnFirst(MailSlotSender& sender) {
        const size_t filling = fillSlot();
        EXPECT_GT(filling, 0u);
        sender.write("first");
        EXPECT_TRUE(test::eventually([&] { return sender.queuedCount() == 0; }));
        return filling;
    }

    // The reader catches up with the records that stood before "first".
    static void readFilling(platform::MailslotReader& reader, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            EXPECT_EQ(nextMessage(reader), "filling");
        }
    }

    test::TempDir runtime_;
    test::ScopedEnvironment runtimeVariable_{"XDG_RUNTIME_DIR", runtime_.path().c_str()};
};

TEST_F(MailSlotSenderTest, EachMessageIsOneWholeRecordInTheSlot) {
    platform::MailslotReader reader(log_record::kSlotName);
    MailSlotSender sender;
    sender.sendMessage("Arguments : %s", " /server 9");
    sender.write("PP_SUCCESS\n");
    EXPECT_EQ(nextMessage(reader), "Arguments :  /server 9");
    EXPECT_EQ(nextMessage(reader), "PP_SUCCESS");
    EXPECT_EQ(sender.droppedCount(), 0u);
}

// A reader that stops reading fills its slot; from then on the sending thread
// waits for room (on a clock that never moves here), the queue fills, and
// every further message is dropped and counted, while the caller goes on.
TEST_F(MailSlotSenderTest, AReaderThatStopsReadingNeverHoldsUpTheCaller) {
    constexpr size_t kQueueLimit = 4;
    constexpr size_t kDropped = 5;
    ManualClock clock;
    MailSlotSender sender(log_record::kSlotName, false, clock, kQueueLimit);
    // Declared after the sender, so that it goes first and frees a thread still waiting for room.
    platform::MailslotReader reader(log_record::kSlotName);
    const size_t filling = stallOnFirst(sender);
    {
        // Through the global log, as the modules log.
        const InstalledSink installed(sender);
        for (size_t i = 0; i < kQueueLimit + kDropped; ++i) {
            Log::write("line %zu", i);
        }
    }
    EXPECT_EQ(sender.queuedCount(), kQueueLimit);
    EXPECT_EQ(sender.droppedCount(), kDropped);

    // The reader catches up: what was queued arrives in order, then the count
    // of what was lost, then what comes after.
    readFilling(reader, filling);
    EXPECT_EQ(nextMessage(reader), "first");
    for (size_t i = 0; i < kQueueLimit; ++i) {
        EXPECT_EQ(nextMessage(reader), "line " + std::to_string(i));
    }
    EXPECT_EQ(nextMessage(reader), "5 log records dropped: the log reader lagged behind");
    sender.write("after");
    EXPECT_EQ(nextMessage(reader), "after");
    EXPECT_EQ(sender.droppedCount(), kDropped);
}

// Messages lost between two queued ones are reported just before the later
// one; those lost after the last queued one once the queue is empty.
TEST_F(MailSlotSenderTest, TheReportStandsWhereTheLostRecordsWere) {
    constexpr size_t kQueueLimit = 2;
    ManualClock clock;
    MailSlotSender sender(log_record::kSlotName, false, clock, kQueueLimit);
    platform::MailslotReader reader(log_record::kSlotName);
    const size_t filling = stallOnFirst(sender);
    sender.write("a");
    sender.write("b");
    sender.write("lost 1");
    // Room for one: "first" goes, and the thread waits with "a".
    EXPECT_EQ(nextMessage(reader), "filling");
    ASSERT_TRUE(test::eventually([&] { return sender.queuedCount() == 1; }));
    sender.write("c");
    sender.write("lost 2");
    EXPECT_EQ(sender.droppedCount(), 2u);

    readFilling(reader, filling - 1);
    for (const char* expected : {"first", "a", "b", "1 log records dropped: the log reader lagged behind", "c",
                                 "1 log records dropped: the log reader lagged behind"}) {
        EXPECT_EQ(nextMessage(reader), expected);
    }
}

}  // namespace
}  // namespace rurovaz
