/*
 * Feeds message bodies to RemoteProcessList and compares the names it then holds. Each table case
 * stores one body in a fresh list; a separate test stores two in the same list to show that they
 * add up until clear.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "launcher/engine/RemoteProcessList.h"
#include "tests/support/CaseName.h"

namespace rurovaz::test {
namespace {

using Names = std::vector<std::string>;

struct ListCase {
    const char* name;
    std::string body;
    Names names;
};

class RemoteProcessListTest : public testing::TestWithParam<ListCase> {};

TEST_P(RemoteProcessListTest, StoresTheItemsTheBodyCarries) {
    launcher::RemoteProcessList list;
    list.store(GetParam().body);
    EXPECT_EQ(list.names(), GetParam().names);
}

const std::string kSep = "|!#!|";

// Names come out in index order and gaps leave no blank entry, so a position in the result is not
// the item's index. The count is capped at 1,024: p1023 is read, p1024 is not. With "p10=s" at the
// very start and count=11, the lookup of p1 also matches there, since the body begins with "p1";
// p1 and p10 both give "s". Elsewhere a key must follow a separator, so the p1 inside "x=ap1=v" is
// not found.
INSTANTIATE_TEST_SUITE_P(
    Bodies, RemoteProcessListTest,
    testing::Values(
        ListCase{"in order",
                 "CMD=ProcessList" + kSep + "count=3" + kSep + "p0=a" + kSep + "p1=b" + kSep + "p2=c" + kSep,
                 {"a", "b", "c"}},
        ListCase{"by index, not by place",
                 "count=3" + kSep + "p2=c" + kSep + "p0=a" + kSep + "p1=b" + kSep,
                 {"a", "b", "c"}},
        ListCase{"missing items skipped",
                 "count=1000" + kSep + "p7=h" + kSep + "p999=z" + kSep + "p1000=no" + kSep,
                 {"h", "z"}},
        ListCase{"first of a repeated key", "count=2" + kSep + "p1=first" + kSep + "p1=second" + kSep, {"first"}},
        ListCase{"leading zeros are another key", "count=2" + kSep + "p01=x" + kSep + "p1=y" + kSep, {"y"}},
        ListCase{
            "count beyond the limit", "count=99999" + kSep + "p1023=last" + kSep + "p1024=beyond" + kSep, {"last"}},
        // A body that begins with a key answers it and each key it begins with.
        ListCase{"key at the start", "p10=s" + kSep + "count=11" + kSep, {"s", "s"}},
        ListCase{"key at the start reads to the first '='", "p1" + kSep + "count=2", {"2"}},
        ListCase{"a key only inside a value", "count=2" + kSep + "x=ap1=v" + kSep, {}},
        ListCase{"value to the line break", "count=1" + kSep + "p0=a\r\nb", {"a"}},
        ListCase{"no count", "p0=a" + kSep, {}}, ListCase{"negative count", "count=-4" + kSep + "p0=a" + kSep, {}}),
    NameOfCase{});

// Both bodies carry p0, yet both values stay: the first-of-a-key rule holds within one body, not
// across calls to store.
TEST(RemoteProcessListAppendTest, ASecondListAddsUntilCleared) {
    launcher::RemoteProcessList list;
    list.store("count=1" + kSep + "p0=a" + kSep);
    list.store("count=1" + kSep + "p0=b" + kSep);
    EXPECT_EQ(list.names(), (Names{"a", "b"}));
    list.clear();
    EXPECT_TRUE(list.names().empty());
}

}  // namespace
}  // namespace rurovaz::test
