/*
 * Checks the lookup and the writing of key=value arguments joined by "<br>". The lookup prefers a
 * key right after a separator; otherwise it weighs the first place where the key occurs at all,
 * which counts only at the start or after a non-letter. The value begins after the next '=' and
 * ends at the next separator, else at a line break or the end.
 */
#include "common/text/ArgumentText.h"
#include "tests/support/CaseName.h"

#include <gtest/gtest.h>

namespace rurovaz {
namespace {

struct LookupCase {
    const char* what;
    const char* text;
    const char* key;
    std::optional<std::string> expected;
};

void PrintTo(const LookupCase& c, std::ostream* out) { *out << c.what; }

class ArgumentLookupTest : public testing::TestWithParam<LookupCase> {};

TEST_P(ArgumentLookupTest, FindsTheValueLikeTheViewer) {
    const LookupCase& c = GetParam();
    EXPECT_EQ(ArgumentText::find(c.text, c.key), c.expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ArgumentLookupTest,
    testing::Values(
        LookupCase{"first item has no separator before it", "qoraid=abc<br>pipe=p1", "qoraid", "abc"},
        LookupCase{"last item runs to the end", "qoraid=abc<br>pipe=p1", "pipe", "p1"},
        LookupCase{"ip only inside relayip is absent", "pipe=p1<br>relayip=1.2.3.4<br>port=52141", "ip", std::nullopt},
        LookupCase{"separated item found after a longer key", "relayip=1.2.3.4<br>ip=5.6.7.8", "ip", "5.6.7.8"},
        LookupCase{"key at the very start", "ip=5.6.7.8<br>relayip=1.2.3.4", "ip", "5.6.7.8"},
        LookupCase{"key after a non-letter counts", "qoraid=a\r\nip=1.2.3.4", "ip", "1.2.3.4"},
        LookupCase{"only the first bare hit is weighed", "relayip=1.2.3.4;ip=5.6.7.8", "ip", std::nullopt},
        LookupCase{"value ends at a line break", "qoraid=abc\r\nrest=1", "qoraid", "abc"},
        LookupCase{"a later separator wins over a line break", "qoraid=a\r\nb<br>pipe=p", "qoraid", "a\r\nb"},
        LookupCase{"empty value", "qoraid=<br>pipe=p", "qoraid", ""},
        LookupCase{"value keeps its '='", "pipe=p<br>ip=a=b<br>port=1", "ip", "a=b"},
        LookupCase{"bare key takes the next '=' wherever it is", "pipe=p<br>submonitor<br>ip=1", "submonitor", "1"},
        LookupCase{"no '=' after the hit", "pipe=p<br>submonitor", "submonitor", std::nullopt},
        LookupCase{"keys are case-sensitive", "QORAID=abc", "qoraid", std::nullopt},
        LookupCase{"empty text", "", "qoraid", std::nullopt}),
    [](const testing::TestParamInfo<LookupCase>& info) { return rurovaz::test::caseName(info.param.what); });

TEST(ArgumentTextTest, WriterJoinsItemsAndReportsTheLength) {
    ArgumentText text;
    EXPECT_EQ(text.length(), 0u);
    text.add("pipe", "p1");
    text.add("qoraid", "abc");
    text.add("listen", "");
    EXPECT_EQ(text.text(), "pipe=p1<br>qoraid=abc<br>listen=");
    // 7 + 4 + 10 + 4 + 7 = 32. Separators stand only between items, and an empty value still
    // writes its '=', so that find returns "" for it and not nullopt.
    EXPECT_EQ(text.length(), 32u);
    EXPECT_EQ(ArgumentText::find(text.text(), "qoraid"), "abc");
    EXPECT_EQ(ArgumentText::find(text.text(), "listen"), "");
}

}  // namespace
}  // namespace rurovaz
