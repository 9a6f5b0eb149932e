#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace rurovaz::test {

// A parameterised case's name for the test list, made from a text of the case:
// its ASCII letters and digits, line breaks and tabs as the words CR, LF and TAB,
// every other run as one '_', cut to `limit` characters. "Empty" for an empty
// text, "Other" for one with nothing to show.
std::string caseName(std::string_view text, size_t limit = 48);

// The same, led by the case's position, for tables where two texts may read alike.
std::string indexedCaseName(size_t index, std::string_view text);

// Name generator for tables of cases that carry a `name`.
struct NameOfCase {
    template <typename Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        return caseName(info.param.name);
    }
};

}  // namespace rurovaz::test
