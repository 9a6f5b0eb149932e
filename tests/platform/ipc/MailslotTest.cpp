/*
 * Tests mailslot delivery between a MailslotSender in the test and a reader, which is mostly the
 * ipc_peer helper in its own process. The helper prints "ready" once it can receive, then one line
 * per record with its size and whether it holds a single repeated character. Each test therefore
 * waits for "ready" before it expects a send to succeed. The last test uses a MailslotReader
 * directly to reach truncation and stop().
 */
#include "platform/ipc/Mailslot.h"

#include <gtest/gtest.h>

#include <future>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/platform/ipc/IpcTestFolder.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/LogCapture.h"

namespace rurovaz::platform {
namespace {

using test::ChildOptions;
using test::ChildProcess;
using test::IpcTestFolder;

// Readers in these tests keep up, but a slow machine must not make a test lose records.
constexpr auto kPatientRoomLimit = std::chrono::seconds(30);

// One repeated character makes damage visible: a record mixed from two others would not be
// reported as uniform.
bool sendFilled(MailslotSender& sender, size_t size, char fill) {
    const std::string record(size, fill);
    return sender.send(record.data(), record.size());
}

class MailslotTest : public IpcTestFolder {};

TEST_F(MailslotTest, RecordsArriveWholeAndInOrder) {
    ChildProcess reader("ipc_peer", ChildOptions::piped({"mailslot-reader", "Quorbel_Log"}));
    ASSERT_EQ(reader.readLine(), "ready");

    // The sender uses the full Windows name and the reader the bare one; both must lead to the
    // same slot.
    MailslotSender sender(R"(\\.\mailslot\Quorbel_Log)", Clock::system(), kPatientRoomLimit);
    const struct {
        size_t size;
        char fill;
        const char* line;
    } records[] = {
        {1, 'a', "record 1 a uniform"},
        {20480, 'b', "record 20480 b uniform"},
        {100, 'c', "record 100 c uniform"},
        {20480, 'd', "record 20480 d uniform"},
    };
    // Sizes of 1, 100 and 20480 bytes follow each other, so a merged or split record would change
    // a reported size.
    for (const auto& record : records) {
        EXPECT_TRUE(sendFilled(sender, record.size, record.fill));
    }
    for (const auto& record : records) {
        EXPECT_EQ(reader.readLine(), record.line);
    }
}

TEST_F(MailslotTest, WithoutAReaderRecordsAreDroppedQuietlyUntilOneStarts) {
    test::LogCapture log;
    // This one sender serves the whole test, so it has to find each new reader by itself.
    MailslotSender sender("Quorbel_Log", Clock::system(), kPatientRoomLimit);
    EXPECT_FALSE(sendFilled(sender, 20480, 'x'));
    EXPECT_FALSE(sendFilled(sender, 20480, 'y'));
    EXPECT_TRUE(log.messages().empty());

    {
        ChildProcess reader("ipc_peer", ChildOptions::piped({"mailslot-reader", "Quorbel_Log"}));
        ASSERT_EQ(reader.readLine(), "ready");
        EXPECT_TRUE(sendFilled(sender, 20480, 'a'));
        EXPECT_EQ(reader.readLine(), "record 20480 a uniform");
    }

    // The reader is gone: the record fails and drops the socket...
    EXPECT_FALSE(sendFilled(sender, 10, 'z'));
    // ...so that a new reader is found on the next record.
    ChildProcess reader("ipc_peer", ChildOptions::piped({"mailslot-reader", "Quorbel_Log"}));
    ASSERT_EQ(reader.readLine(), "ready");
    EXPECT_TRUE(sendFilled(sender, 20480, 'b'));
    EXPECT_EQ(reader.readLine(), "record 20480 b uniform");
    // Still empty after three lost records: a missing reader is a normal state and is not logged.
    EXPECT_TRUE(log.messages().empty());
}

TEST_F(MailslotTest, RecordsOfSeveralThreadsNeverInterleave) {
    ChildProcess reader("ipc_peer", ChildOptions::piped({"mailslot-reader", "Quorbel_Log"}));
    ASSERT_EQ(reader.readLine(), "ready");

    MailslotSender sender("Quorbel_Log", Clock::system(), kPatientRoomLimit);
    constexpr int kRecordsPerThread = 8;
    const std::string fills = "pqrs";
    std::vector<std::future<int>> threads;
    // Four threads share one sender and send 8 records each, 32 in total.
    for (char fill : fills) {
        threads.push_back(std::async(std::launch::async, [&sender, fill] {
            int delivered = 0;
            for (int i = 0; i < kRecordsPerThread; ++i) {
                delivered += sendFilled(sender, 20480, fill) ? 1 : 0;
            }
            return delivered;
        }));
    }
    for (auto& thread : threads) {
        EXPECT_EQ(thread.get(), kRecordsPerThread);
    }

    // The order between threads is open, so equal lines are counted instead of compared in
    // sequence. An interleaved record would add a key that is not expected.
    std::map<std::string, int> lines;
    for (size_t i = 0; i < fills.size() * kRecordsPerThread; ++i) {
        ++lines[reader.readLine()];
    }
    const std::map<std::string, int> expected = {
        {"record 20480 p uniform", kRecordsPerThread},
        {"record 20480 q uniform", kRecordsPerThread},
        {"record 20480 r uniform", kRecordsPerThread},
        {"record 20480 s uniform", kRecordsPerThread},
    };
    EXPECT_EQ(lines, expected);
}

TEST_F(MailslotTest, ReaderCutsLongRecordsAndStopsOnRequest) {
    MailslotReader reader("cut");
    MailslotSender sender("cut");
    ASSERT_TRUE(sendFilled(sender, 300, 'k'));
    char buffer[100];
    // The buffer takes the first 100 of 300 bytes. The other 200 must not come back as a further
    // record, or the next read would return a size instead of nullopt.
    EXPECT_EQ(reader.read(buffer, sizeof(buffer)), std::optional<size_t>(100));
    EXPECT_EQ(std::string(buffer, 100), std::string(100, 'k'));

    auto waiting = std::async(std::launch::async, [&] { return reader.read(buffer, sizeof(buffer)); });
    // stop() may run before or after the other thread has entered read(); both orders must give
    // nullopt.
    reader.stop();
    EXPECT_EQ(waiting.get(), std::nullopt);
}

}  // namespace
}  // namespace rurovaz::platform
