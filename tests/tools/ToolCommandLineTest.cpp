#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/ChildProcess.h"
#include "tests/support/Loopback.h"
#include "tests/support/TempDir.h"

namespace rurovaz::test {
namespace {

using std::string_literals::operator""s;

class ToolHelpTest : public testing::TestWithParam<const char*> {};

// "--help" prints the usage and ends at once with 0: the servers and waits the
// tools start (relay-sim and launcher-sim wait for a signal, service-sim and
// logview for input) would keep waitExit() from seeing an end.
TEST_P(ToolHelpTest, HelpPrintsTheUsageAndStartsNothing) {
    const std::string tool = GetParam();
    ChildProcess process(tool, ChildOptions::piped({"--help"}));
    const std::string usage = process.readLine();
    EXPECT_TRUE(usage.starts_with("usage: " + tool + " ")) << usage;
    EXPECT_EQ(process.waitExit(), 0);
}

INSTANTIATE_TEST_SUITE_P(Tools, ToolHelpTest,
                         testing::Values("relay-sim", "logview", "agent-sim", "service-sim", "handover", "launcher-sim",
                                         "rfb-replay", "vnc-record", "screen-shot", "tone"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             std::erase(name, '-');
                             return name;
                         });

// A server that is not there: the reason on standard error, exit code 1, no file.
TEST(VncRecordTest, AServerThatIsNotThereFailsWithItsReason) {
    TempDir dir;
    const std::filesystem::path output = dir.path() / "out.rfb";
    const std::string port = std::to_string(freeLoopbackPort());
    ChildProcess record("vnc-record", ChildOptions::piped({"--seconds", "1", "127.0.0.1::" + port, output.string()}));
    const std::string line = record.readLine();
    EXPECT_EQ(line.rfind("vnc-record: ", 0), 0u) << line;
    EXPECT_NE(line.find("127.0.0.1:" + port), std::string::npos) << line;
    EXPECT_EQ(record.waitExit(), 1);
    EXPECT_FALSE(std::filesystem::exists(output));
}

// Streams of the public form that hold no rectangle to draw.
struct EmptyStreamCase {
    const char* name;
    std::string bytes;
};

void PrintTo(const EmptyStreamCase& c, std::ostream* out) { *out << c.name; }

class ReplayNothingDrawnTest : public testing::TestWithParam<EmptyStreamCase> {};

TEST_P(ReplayNothingDrawnTest, StreamThatDrawsNothingFails) {
    TempDir dir;
    const std::filesystem::path stream = dir.path() / "stream.bin";
    std::ofstream(stream, std::ios::binary) << GetParam().bytes;
    const std::filesystem::path picture = dir.path() / "out.png";
    ChildProcess replay("rfb-replay",
                        ChildOptions::piped({"--standard", "--size", "16x16", stream.string(), picture.string()}));
    EXPECT_EQ(replay.readLine().rfind("rfb-replay: nothing was drawn from " + stream.string(), 0), 0u);
    EXPECT_EQ(replay.waitExit(), 1);
    EXPECT_FALSE(std::filesystem::exists(picture));
}

INSTANTIATE_TEST_SUITE_P(Streams, ReplayNothingDrawnTest,
                         testing::Values(EmptyStreamCase{"Empty", ""},
                                         // Bell: message type 2 alone.
                                         EmptyStreamCase{"BellOnly", "\x02"s},
                                         // A framebuffer update (type 0, padding) of zero rectangles.
                                         EmptyStreamCase{"UpdateWithoutRectangles", "\x00\x00\x00\x00"s}),
                         [](const testing::TestParamInfo<EmptyStreamCase>& info) { return info.param.name; });

}  // namespace
}  // namespace rurovaz::test
