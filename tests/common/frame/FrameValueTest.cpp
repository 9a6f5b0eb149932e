/*
 * Checks how one value is found by its key in a frame body of KEY=value items joined by "|!#!|".
 * An item that follows a '|' must match the whole key, and it wins over the first item, where the
 * key need only be a prefix. The value runs to the next separator, failing that to a line break,
 * failing that to the end.
 */
#include "common/frame/FrameValue.h"
#include "tests/support/CaseName.h"

#include <gtest/gtest.h>

namespace rurovaz {
namespace {

// The text in what also becomes the test's name, so it has to differ from case to case. In
// expected, nullopt means not found, while "" is an item with an empty value.
struct ValueCase {
    const char* what;
    const char* text;
    const char* key;
    std::optional<std::string> expected;
};

void PrintTo(const ValueCase& c, std::ostream* out) { *out << c.what; }

class FrameValueTest : public testing::TestWithParam<ValueCase> {};

TEST_P(FrameValueTest, FindsTheValueLikeTheLauncher) {
    const ValueCase& c = GetParam();
    EXPECT_EQ(findFrameValue(c.text, c.key), c.expected) << c.what;
}

// For IP, "IPX=1" at the start gives 1 because nothing better follows, but with "IP=2" later the
// answer is 2. OUTERIP never matches, as its IP has no '|' before it.
INSTANTIATE_TEST_SUITE_P(
    Cases, FrameValueTest,
    testing::Values(ValueCase{"first item, no '|' before it", "CMD=PING|!#!|", "CMD", "PING"},
                    ValueCase{"a later item", "CMD=ConnectMe|!#!|IP=5.6.7.8|!#!|", "IP", "5.6.7.8"},
                    ValueCase{"a longer first key matches by its prefix", "IPX=1|!#!|OUTERIP=3|!#!|", "IP", "1"},
                    ValueCase{"the same item later does not match", "A=0|!#!|IPX=1|!#!|", "IP", std::nullopt},
                    ValueCase{"key only inside another key", "X=1|!#!|OUTERIP=1.2.3.4|!#!|", "IP", std::nullopt},
                    ValueCase{"exact item wins over a prefix at the start", "IPX=1|!#!|IP=2|!#!|", "IP", "2"},
                    ValueCase{"last item without separator", "CMD=ExecRelay|!#!|ID=abc", "ID", "abc"},
                    ValueCase{"value ends at a line break", "X=1|!#!|MSG=bad\r\nrest", "MSG", "bad"},
                    ValueCase{"a later separator wins over a line break", "X=1|!#!|MSG=a\r\nb|!#!|", "MSG", "a\r\nb"},
                    ValueCase{"empty value", "X=1|!#!|MSG=|!#!|", "MSG", ""},
                    ValueCase{"value keeps its '='", "X=1|!#!|URL=a?b=c|!#!|", "URL", "a?b=c"},
                    ValueCase{"key at the start without '='", "IP", "IP", std::nullopt},
                    ValueCase{"keys are case-sensitive", "ip=1|!#!|", "IP", std::nullopt},
                    ValueCase{"empty text", "", "IP", std::nullopt}),
    [](const testing::TestParamInfo<ValueCase>& info) { return rurovaz::test::caseName(info.param.what); });

}  // namespace
}  // namespace rurovaz
