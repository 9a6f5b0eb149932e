/*
 * Checks how the machine's own address is chosen: which adapter is taken from a list, and how
 * default gateways are read from route table text. Those tests run on fixed data. The adapter list
 * and the host name are queried from the running machine, so they are checked against a general
 * property and against the kernel's own record.
 */
#include "platform/system/LocalAddress.h"

#include <gtest/gtest.h>

#include <fstream>

namespace rurovaz::platform {
namespace {

struct RuleCase {
    const char* name;
    // Each adapter is written as name, address and gateway.
    std::vector<NetworkAdapter> adapters;
    std::string expectedAddress;  // empty: no adapter is taken
};

class LocalAdapterRuleTest : public testing::TestWithParam<RuleCase> {};

TEST_P(LocalAdapterRuleTest, TakesTheAdapterTheRuleNames) {
    const std::optional<NetworkAdapter> chosen = chooseLocalAdapter(GetParam().adapters);
    if (GetParam().expectedAddress.empty()) {
        EXPECT_FALSE(chosen.has_value());
    } else {
        ASSERT_TRUE(chosen.has_value());
        EXPECT_EQ(chosen->address, GetParam().expectedAddress);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LocalAdapterRuleTest,
    testing::Values(RuleCase{"None", {}, ""},
                    RuleCase{"OneWithoutGateway", {{"eth0", "192.168.1.20", ""}}, "192.168.1.20"},
                    RuleCase{"OneWithZeroGateway", {{"eth0", "192.168.1.20", "0.0.0.0"}}, "192.168.1.20"},
                    RuleCase{"SecondHasTheGateway",
                             {{"docker0", "172.17.0.1", ""}, {"eth0", "10.1.2.3", "10.1.2.254"}},
                             "10.1.2.3"},
                    RuleCase{"ZeroGatewayIsNoGateway",
                             {{"tun0", "10.8.0.2", "0.0.0.0"}, {"wlan0", "192.168.0.7", "192.168.0.1"}},
                             "192.168.0.7"},
                    RuleCase{"FirstWithGatewayWins",
                             {{"eth0", "10.0.0.2", "10.0.0.1"}, {"wlan0", "192.168.0.7", "192.168.0.1"}},
                             "10.0.0.2"},
                    RuleCase{"SeveralWithoutGateway", {{"a", "10.0.0.2", ""}, {"b", "10.0.1.2", "0.0.0.0"}}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DefaultGatewayParseTest, ReadsDefaultRoutesOfTheRouteTable) {
    // Addresses are the kernel's values in host (little-endian) order:
    // 0101A8C0 is 192.168.1.1, FE02010A is 10.1.2.254.
    const char* table =
        "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
        "eth0\t0001A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n"
        "eth0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
        "eth1\t00000000\tFE02010A\t0003\t0\t0\t200\t00000000\t0\t0\t0\n"
        "eth1\t00000000\t0102010A\t0003\t0\t0\t300\t00000000\t0\t0\t0\n"
        "wg0\t00000000\t00000000\t0001\t0\t0\t50\t00000000\t0\t0\t0\n"
        "down0\t00000000\t0100000A\t0002\t0\t0\t10\t00000000\t0\t0\t0\n"
        "broken\t00000000\tZZZZ\t0003\t0\t0\t0\t00000000\t0\t0\t0\n"
        "short\t00000000\t0100000A\n";

    // The first eth0 line has a destination other than zero and is no default route. Of the two
    // eth1 routes, the one with metric 200 is kept, which also comes first. wg0 is a default route
    // without a gateway and is kept as 0.0.0.0. down0 is left out because flags 0002 lack the
    // lowest bit, which marks a route as up; ZZZZ is not hexadecimal, and the short line ends
    // before its flags.
    const std::map<std::string, std::string> expected = {
        {"eth0", "192.168.1.1"},
        {"eth1", "10.1.2.254"},
        {"wg0", "0.0.0.0"},
    };
    EXPECT_EQ(parseDefaultGateways(table), expected);
}

TEST(DefaultGatewayParseTest, EmptyOrHeaderOnlyTextHasNoGateway) {
    EXPECT_TRUE(parseDefaultGateways("").empty());
    // The heading line must not be taken for a route.
    EXPECT_TRUE(parseDefaultGateways("Iface\tDestination\tGateway\n").empty());
}

TEST(NetworkAdaptersTest, LeaveOutLoopback) {
    // On a machine with nothing but loopback the list may be empty, and the test then passes
    // without checking an adapter.
    for (const NetworkAdapter& adapter : networkAdapters()) {
        EXPECT_FALSE(adapter.address.starts_with("127.")) << adapter.name;
        EXPECT_FALSE(adapter.address.empty()) << adapter.name;
    }
}

TEST(HostNameTest, IsTheNameTheKernelHolds) {
    std::ifstream kernelRecord("/proc/sys/kernel/hostname");
    std::string expected;
    // getline removes the line break that ends the kernel's record, so the bare name is compared.
    ASSERT_TRUE(std::getline(kernelRecord, expected));
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(hostName(), expected);
}

}  // namespace
}  // namespace rurovaz::platform
