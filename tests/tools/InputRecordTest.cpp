// The agent's record of received input: the lines other tests compare against.

#include <gtest/gtest.h>

#include <fstream>

#include "common/core/Exception.h"
#include "tests/support/CaseName.h"
#include "tests/support/TempDir.h"
#include "tools/agent-sim/InputRecord.h"

namespace rurovaz::agentsim {
namespace {

// `line` is the exact text for `event` in both directions; `name` only labels the case.
struct LineCase {
    std::string name;
    InputEvent event;
    std::string line;
};

class InputRecordLineTest : public ::testing::TestWithParam<LineCase> {};

// Formatting and parsing are checked against the same text, so a line must be in the very form the
// formatter writes.
TEST_P(InputRecordLineTest, EventAndLineTurnIntoEachOther) {
    const LineCase& c = GetParam();
    EXPECT_EQ(formatInputEvent(c.event), c.line);
    EXPECT_EQ(parseInputEvent(c.line), c.event);
}

// Keysyms are padded to at least four hex digits: 0x63 becomes 0x0063, while 0x1000041 keeps all
// seven. The largest pointer case holds the top values of an 8-bit mask and 16-bit coordinates.
INSTANTIATE_TEST_SUITE_P(
    Lines, InputRecordLineTest,
    ::testing::Values(LineCase{"left Ctrl down", InputEvent::key(true, 0xFFE3), "key down 0xffe3"},
                      LineCase{"letter up, four digits", InputEvent::key(false, 0x63), "key up 0x0063"},
                      LineCase{"high bits kept", InputEvent::key(true, 0x1000041), "key down 0x1000041"},
                      LineCase{"wheel", InputEvent::pointer(8, 10, 10), "pointer mask 8 x 10 y 10"},
                      LineCase{"largest pointer", InputEvent::pointer(255, 65535, 65535),
                               "pointer mask 255 x 65535 y 65535"}),
    rurovaz::test::NameOfCase{});

class InputRecordBadLineTest : public ::testing::TestWithParam<std::string> {};

// A malformed line gives nullopt here, not an exception; parseInputRecord is what turns it into an
// error.
TEST_P(InputRecordBadLineTest, IsNoEvent) { EXPECT_EQ(parseInputEvent(GetParam()), std::nullopt); }

// Several cases sit just past a limit: 0x100000000 needs 33 bits, 256 overflows the mask and 65536
// a coordinate. 65507 equals 0xffe3 but lacks the hex prefix, and words after a complete event
// spoil it too.
INSTANTIATE_TEST_SUITE_P(Lines, InputRecordBadLineTest,
                         ::testing::Values("", "key", "key pressed 0xffe3", "key down", "key down 65507",
                                           "key down 0x100000000", "key down 0xffe3 extra", "pointer mask 8 x 10",
                                           "pointer mask 256 x 1 y 1", "pointer mask 1 x -1 y 1",
                                           "pointer mask 1 x 1 y 65536", "pointer 8 10 10", "click mask 1 x 1 y 1"),
                         [](const auto& info) { return rurovaz::test::indexedCaseName(info.index, info.param); });

// The last piece has no newline, so it is dropped without an error: a reader may catch the file in
// the middle of a write.
TEST(InputRecordTest, ARecordIsReadLineByLineWithoutTheLineStillBeingWritten) {
    const auto events = parseInputRecord("key down 0xffe3\npointer mask 1 x 2 y 3\nkey up 0x00");
    EXPECT_EQ(events, (std::vector<InputEvent>{InputEvent::key(true, 0xFFE3), InputEvent::pointer(1, 2, 3)}));
}

// A complete line that does not parse throws, unlike an unfinished tail, and the message quotes
// the line.
TEST(InputRecordTest, AWrongLineNamesItself) {
    try {
        parseInputRecord("key down 0xffe3\nkey sideways 0x41\n");
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_NE(std::string(e.what()).find("\"key sideways 0x41\""), std::string::npos) << e.what();
    }
}

// A missing file reads as an empty record, so tests can poll before the writer has made it.
TEST(InputRecordTest, TheWriterFlushesEachLineAndTheReaderReadsTheFileBack) {
    rurovaz::test::TempDir folder;
    const auto file = folder.path() / "input.rec";
    EXPECT_TRUE(readInputRecord(file).empty());  // not there yet
    InputRecordWriter writer(file);
    writer.write(InputEvent::key(true, 0x61));
    // Read while the writer still holds the file: the line is there already.
    EXPECT_EQ(readInputRecord(file), std::vector<InputEvent>{InputEvent::key(true, 0x61)});
    writer.write(InputEvent::pointer(4, 7, 9));
    // The raw text is read with the writer still open, to check the order, the padding and the
    // closing newline of each line.
    std::ifstream in(file);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "key down 0x0061\npointer mask 4 x 7 y 9\n");
}

// The writer does not make parent folders, and the failure shows in its constructor, before any
// event is written.
TEST(InputRecordTest, AFileThatCannotBeMadeIsAnError) {
    rurovaz::test::TempDir folder;
    EXPECT_THROW(InputRecordWriter(folder.path() / "missing" / "input.rec"), Exception);
}

}  // namespace
}  // namespace rurovaz::agentsim
