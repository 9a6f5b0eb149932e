/*
 * Runs a table of command lines through splitCommandLine and compares the resulting argument
 * lists, one test for each row.
 */
#include "platform/system/CommandLine.h"
#include "tests/support/CaseName.h"

#include <gtest/gtest.h>

namespace rurovaz::platform {
namespace {

struct SplitCase {
    const char* text;
    std::vector<std::string> arguments;
};

class CommandLineSplitTest : public testing::TestWithParam<SplitCase> {};

TEST_P(CommandLineSplitTest, SplitsAsWindowsProgramsReadTheirCommandLine) {
    EXPECT_EQ(splitCommandLine(GetParam().text), GetParam().arguments);
}

// Quotes group blanks and are dropped, even inside a word. An empty pair still yields an empty
// argument, while blanks alone yield none. The backslash before the closing quote in "C:\Program
// Files\" stays an ordinary character and does not escape the quote.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineSplitTest,
    testing::Values(SplitCase{"", {}}, SplitCase{" \t ", {}},
                    SplitCase{"/relay ab@@@@@@@@@ 10.0.0.5:52142", {"/relay", "ab@@@@@@@@@", "10.0.0.5:52142"}},
                    SplitCase{"  a\t\tb  ", {"a", "b"}}, SplitCase{"\"two words\" plain", {"two words", "plain"}},
                    SplitCase{"pre\"in side\"post", {"prein sidepost"}}, SplitCase{"a \"\" b", {"a", "", "b"}},
                    SplitCase{"\"C:\\Program Files\\\" next", {"C:\\Program Files\\", "next"}},
                    SplitCase{"\"unterminated quote", {"unterminated quote"}},
                    SplitCase{"line\r\nbreak", {"line", "break"}}),
    [](const testing::TestParamInfo<SplitCase>& info) { return rurovaz::test::caseName(info.param.text); });

}  // namespace
}  // namespace rurovaz::platform
