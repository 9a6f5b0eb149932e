/*
 * Checks paddedId around its fixed width of eleven: ten characters gain one '@', eleven pass
 * unchanged, sixteen lose their last five, and an empty id is all padding.
 */
#include "common/text/PaddedId.h"

#include <gtest/gtest.h>

namespace rurovaz {
namespace {

TEST(PaddedIdTest, PadsWithAtSignsOrCutsToElevenCharacters) {
    const struct {
        const char* id;
        const char* expected;
    } cases[] = {
        {"abc", "abc@@@@@@@@"},
        {"", "@@@@@@@@@@@"},
        {"0123456789", "0123456789@"},
        {"0123456789A", "0123456789A"},
        {"0123456789ABCDEF", "0123456789A"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(paddedId(c.id), c.expected) << c.id;
    }
}

}  // namespace
}  // namespace rurovaz
