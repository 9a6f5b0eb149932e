/*
 * Checks two readings of a gateway list by GatewayLookup::parseGatewayList(): the default one,
 * which stops at the first CR LF and at 64 bytes, and WholeText, which covers the full text. Each
 * suite is a table of texts with the address expected from them, or nullopt where none is found.
 * Both readings take what follows an equals sign and cut it to 31 characters.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "service/GatewayLookup.h"
#include "tests/support/CaseName.h"

namespace rurovaz::test {
namespace {

using service::GatewayListReading;
using service::GatewayLookup;

struct ListCase {
    const char* text;
    std::optional<std::string> address;
};

class GatewayListTest : public testing::TestWithParam<ListCase> {};

TEST_P(GatewayListTest, LauncherTakesTheFirstLineOfTheFirst64Bytes) {
    EXPECT_EQ(GatewayLookup::parseGatewayList(GetParam().text), GetParam().address);
}

// The index leads each name because GoogleTest needs unique names; the empty text becomes 4_Empty.
INSTANTIATE_TEST_SUITE_P(
    Texts, GatewayListTest,
    testing::Values(ListCase{"gateway=10.0.0.1\r\nrelay=10.0.0.2\r\nmore\r\n", "10.0.0.1"},
                    ListCase{"ip=gate.example.test", "gate.example.test"},
                    // Only CR LF ends the address; a lone LF stays in it.
                    ListCase{"ip=10.0.0.9\nx", "10.0.0.9\nx"}, ListCase{"no address here\r\n", std::nullopt},
                    ListCase{"", std::nullopt},
                    // Only the first 64 bytes are read.
                    ListCase{"0123456789012345678901234567890123456789012345678901234567890123=1.2.3.4", std::nullopt},
                    // Addresses are held in 32-byte fields.
                    ListCase{"a=0123456789012345678901234567890123456789", "0123456789012345678901234567890"}),
    [](const testing::TestParamInfo<ListCase>& info) { return indexedCaseName(info.index, info.param.text); });

struct NamedListCase {
    // Goes into the test list unchanged, so it must be unique and hold only ASCII letters, digits
    // and underscores.
    const char* name;
    std::string text;
    std::optional<std::string> address;
};

class WholeListTest : public testing::TestWithParam<NamedListCase> {};

TEST_P(WholeListTest, GatewayAddressRunsFromTheFirstEqualsSignToTheEnd) {
    EXPECT_EQ(GatewayLookup::parseGatewayList(GetParam().text, GatewayListReading::WholeText), GetParam().address);
}

// LateEqualsSign puts the sign at offset 100, past what the default reading covers; CutTo31 has 40
// characters after the sign and expects 31.
INSTANTIATE_TEST_SUITE_P(
    Texts, WholeListTest,
    testing::Values(NamedListCase{"LineBreakDropped", "gateway=10.0.0.1\r\n", "10.0.0.1"},
                    NamedListCase{"NoLineBreak", "ip=gate.example.test", "gate.example.test"},
                    // The whole reply counts, not only its first 64 bytes.
                    NamedListCase{"LateEqualsSign", std::string(100, '#') + "=10.0.0.7", "10.0.0.7"},
                    NamedListCase{"NoEqualsSign", "nothing here\r\n", std::nullopt},
                    NamedListCase{"CutTo31", "a=" + std::string(40, '9'), std::string(31, '9')}),
    [](const testing::TestParamInfo<NamedListCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace rurovaz::test
