/*
 * Checks what the simulated agent answers to module requests and how it takes its orders from a
 * file or a fifo. The first part is a table from request number to the expected bytes, or to
 * nothing. The second drives one OrderFeed through repeated takeLines() calls, which must hand out
 * whole lines once and give an empty string when there is nothing new.
 */
#include "tools/agent-sim/ModuleAnswers.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "common/core/Exception.h"
#include "tests/support/TempDir.h"

namespace rurovaz::test {
namespace {

struct AnswerCase {
    uint8_t request;
    std::optional<std::vector<uint8_t>> answer;
};

class ModuleAnswerTest : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(ModuleAnswerTest, EachModuleRequestHasItsStartNotice) {
    EXPECT_EQ(agentsim::moduleAnswer(GetParam().request), GetParam().answer);
}

// Each answer is reached by two requests, such as 6 and 29 for {100, 29}. The request number names
// the case, so a number can stand here only once.
INSTANTIATE_TEST_SUITE_P(
    Requests, ModuleAnswerTest,
    ::testing::Values(AnswerCase{6, std::vector<uint8_t>{100, 29}}, AnswerCase{29, std::vector<uint8_t>{100, 29}},
                      AnswerCase{9, std::vector<uint8_t>{100, 30}}, AnswerCase{30, std::vector<uint8_t>{100, 30}},
                      AnswerCase{47, std::vector<uint8_t>{100, 48}}, AnswerCase{49, std::vector<uint8_t>{100, 48}},
                      // Stopping the sound, a chat line, the process list and the file module's own notice: no answer.
                      AnswerCase{7, std::nullopt}, AnswerCase{1, std::nullopt}, AnswerCase{22, std::nullopt},
                      AnswerCase{48, std::nullopt}),
    [](const ::testing::TestParamInfo<AnswerCase>& info) { return "Request" + std::to_string(info.param.request); });

TEST(OrderFeedTest, AGrowingFileGivesEachWholeLineOnceAndHoldsAHalfWrittenOne) {
    TempDir folder;
    const auto path = folder.path() / "orders";
    std::ofstream writer(path);
    agentsim::OrderFeed feed(path.string());
    EXPECT_EQ(feed.takeLines(), "");
    writer << "chat one\nclipboard tw" << std::flush;
    // "clipboard tw" has no line end yet, so it is held back until "o\n" completes it below.
    EXPECT_EQ(feed.takeLines(), "chat one\n");
    EXPECT_EQ(feed.takeLines(), "");
    writer << "o\next 7\n" << std::flush;
    EXPECT_EQ(feed.takeLines(), "clipboard two\next 7\n");
}

TEST(OrderFeedTest, AFifoWithoutAWriterYetIsReadOnceOneWrites) {
    TempDir folder;
    const auto path = folder.path() / "orders";
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    agentsim::OrderFeed feed(path.string());
    EXPECT_EQ(feed.takeLines(), "");
    // A non-blocking open for writing fails on a fifo that nobody reads, so success here also
    // shows that the feed keeps its reading end open.
    const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::write(writer, "close\n", 6), 6);
    EXPECT_EQ(feed.takeLines(), "close\n");
    ::close(writer);
    // With the writer gone a read meets the end of the file, which must give no text and no
    // repeated line.
    EXPECT_EQ(feed.takeLines(), "");
}

TEST(OrderFeedTest, AMissingFileIsRefusedWithItsName) {
    try {
        agentsim::OrderFeed feed("/nonexistent/orders");
        FAIL() << "opened a missing file";
    } catch (const SystemError& e) {
        EXPECT_NE(std::string(e.what()).find("/nonexistent/orders"), std::string::npos);
    }
}

}  // namespace
}  // namespace rurovaz::test
