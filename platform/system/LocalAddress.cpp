/*
 * Works out this PC's IPv4 address, the default gateway that decides which adapter supplies it,
 * and the host name. localAddress() takes its candidates from networkAdapters(), which joins two
 * kernel sources by interface name: the address list of getifaddrs and the default routes parsed
 * from /proc/net/route. chooseLocalAdapter() then picks from that list. System failures are logged
 * and turn into empty results, so callers test for emptiness. Nothing is kept between calls.
 */
#include "platform/system/LocalAddress.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <net/route.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>
#include <fstream>
#include <memory>

#include "common/core/Log.h"

namespace rurovaz::platform {
namespace {

std::string dottedAddress(in_addr address) {
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

// The views point into the text behind `line`, so they are valid only as long as that text. Runs
// of blanks count as one separator: "eth0\t\t0003 " gives "eth0" and "0003".
std::vector<std::string_view> splitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t position = 0;
    while (position < line.size()) {
        while (position < line.size() && (line[position] == ' ' || line[position] == '\t')) {
            ++position;
        }
        const size_t start = position;
        while (position < line.size() && line[position] != ' ' && line[position] != '\t') {
            ++position;
        }
        if (position > start) {
            fields.push_back(line.substr(start, position - start));
        }
    }
    return fields;
}

// Takes bare hexadecimal digits without a 0x prefix; the whole text must be used up, so "00G1"
// fails, as does a value over 32 bits.
bool parseHex(std::string_view text, uint32_t& value) {
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, 16);
    return error == std::errc() && stop == end;
}

// /proc/net/route is a few lines per interface; this bounds a runaway read.
constexpr std::streamsize kMaxRouteTableSize = 1024 * 1024;

std::string readRouteTable() {
    std::string text;
    if (std::ifstream file("/proc/net/route", std::ios::binary); file) {
        // Files under /proc report size 0, so the buffer cannot be sized beforehand: read up to
        // the bound, then trim to what arrived. Reaching the end early sets the stream's fail bit,
        // but gcount() still holds the right number.
        text.resize(static_cast<size_t>(kMaxRouteTableSize));
        file.read(text.data(), kMaxRouteTableSize);
        text.resize(static_cast<size_t>(file.gcount()));
    } else {
        Log::write("cannot read /proc/net/route: %s", std::strerror(errno));
    }
    return text;
}

}  // namespace

std::optional<NetworkAdapter> chooseLocalAdapter(const std::vector<NetworkAdapter>& adapters) {
    if (adapters.size() == 1) {
        return adapters.front();
    }
    for (const NetworkAdapter& adapter : adapters) {
        if (!adapter.gateway.empty() && adapter.gateway != "0.0.0.0") {
            return adapter;
        }
    }
    return std::nullopt;
}

std::map<std::string, std::string> parseDefaultGateways(std::string_view routeTable) {
    // Columns: Iface Destination Gateway Flags RefCnt Use Metric Mask ...; the
    // addresses are the kernel's 32-bit values in host order, as hexadecimal.
    constexpr size_t kInterface = 0, kDestination = 1, kGateway = 2, kFlags = 3, kMask = 7;
    std::map<std::string, std::string> gateways;
    bool header = true;
    while (!routeTable.empty()) {
        const size_t end = routeTable.find('\n');
        const std::string_view line = routeTable.substr(0, end);
        routeTable = end == std::string_view::npos ? std::string_view() : routeTable.substr(end + 1);
        if (header) {
            header = false;
            continue;
        }
        const std::vector<std::string_view> fields = splitFields(line);
        uint32_t destination = 0, gateway = 0, flags = 0, mask = 0;
        // The size test comes first: with fewer than eight fields, fields[kMask] would read past
        // the end.
        if (fields.size() <= kMask || !parseHex(fields[kDestination], destination) ||
            !parseHex(fields[kGateway], gateway) || !parseHex(fields[kFlags], flags) ||
            !parseHex(fields[kMask], mask)) {
            continue;
        }
        if (destination != 0 || mask != 0 || (flags & RTF_UP) == 0) {
            continue;
        }
        // The number already has the address's bytes in memory order: on a little-endian machine
        // 0101A8C0 is stored as C0 A8 01 01, read as 192, 168, 1 and 1.
        in_addr address{};
        address.s_addr = gateway;
        // emplace leaves an existing entry alone, which is what makes an interface's first default
        // route win.
        gateways.emplace(std::string(fields[kInterface]), dottedAddress(address));
    }
    return gateways;
}

std::vector<NetworkAdapter> networkAdapters() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) {
        Log::write("getifaddrs failed: %s", std::strerror(errno));
        return {};
    }
    // Frees the list on every way out, including exceptions from the string and vector work below.
    const std::unique_ptr<ifaddrs, decltype(&::freeifaddrs)> owner(list, &::freeifaddrs);

    const std::map<std::string, std::string> gateways = parseDefaultGateways(readRouteTable());
    std::vector<NetworkAdapter> adapters;
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        // An interface without an address has a null ifa_addr, so that test must precede the look
        // at its family.
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET || entry->ifa_name == nullptr ||
            (entry->ifa_flags & IFF_LOOPBACK) != 0 || (entry->ifa_flags & IFF_UP) == 0) {
            continue;
        }
        const std::string name = entry->ifa_name;
        if (std::any_of(adapters.begin(), adapters.end(),
                        [&name](const NetworkAdapter& adapter) { return adapter.name == name; })) {
            continue;  // only an adapter's first address counts
        }
        NetworkAdapter adapter;
        adapter.name = name;
        adapter.address = dottedAddress(reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr);
        // No default route leaves the gateway empty, and chooseLocalAdapter() passes over such an
        // adapter unless it is the only one.
        if (const auto gateway = gateways.find(name); gateway != gateways.end()) {
            adapter.gateway = gateway->second;
        }
        adapters.push_back(std::move(adapter));
    }
    return adapters;
}

std::string localAddress() {
    const std::optional<NetworkAdapter> adapter = chooseLocalAdapter(networkAdapters());
    if (!adapter) {
        return {};
    }
    Log::write("IP Address: \t%s\n", adapter->address.c_str());
    Log::write("Gateway: \t%s\n", adapter->gateway.c_str());
    return adapter->address;
}

std::string hostName() {
    // One byte more than the longest name, so a cut name still ends in a zero.
    char name[HOST_NAME_MAX + 2] = {};
    if (::gethostname(name, sizeof name - 1) != 0) {
        Log::write("host name not known: %s", std::strerror(errno));
        return {};
    }
    return name;
}

}  // namespace rurovaz::platform
