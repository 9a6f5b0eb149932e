#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rurovaz::platform {

// One network adapter as the local-address rule sees it.
struct NetworkAdapter {
    std::string name;
    std::string address;  // first IPv4 address, dotted
    std::string gateway;  // default gateway, dotted; empty when the adapter has none
};

// The adapter whose address is this PC's local address: with several
// adapters, the first whose gateway is set and is not "0.0.0.0" (none: no
// adapter); with exactly one, that one without looking at its gateway.
std::optional<NetworkAdapter> chooseLocalAdapter(const std::vector<NetworkAdapter>& adapters);

// Default gateways by interface name from the text of /proc/net/route: a
// route with destination and mask 0 that is up. The first such route of an
// interface counts. Malformed lines are skipped.
std::map<std::string, std::string> parseDefaultGateways(std::string_view routeTable);

// The IPv4 adapters of this machine, in the system's order, loopback left out
// (the Windows adapter list has none), each with its default gateway.
std::vector<NetworkAdapter> networkAdapters();

// The local address by the rule above, from the system's adapters; logs
// "IP Address: \t%s\n" and "Gateway: \t%s\n" for the adapter taken. Empty when
// none qualifies.
std::string localAddress();

// This PC's name on the network (the host name); empty when the system cannot say.
std::string hostName();

}  // namespace rurovaz::platform
