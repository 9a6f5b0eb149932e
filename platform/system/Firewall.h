#pragma once

#include <filesystem>
#include <string>

#include "common/core/Exception.h"

namespace rurovaz::platform {

// One allow rule for a program that may have to accept TCP connections.
struct FirewallRule {
    std::string name;
    std::string description;
    std::filesystem::path program;
    int protocol = 6;  // TCP
    std::string localPorts = "*";
    std::string remoteAddresses = "*";
    std::string grouping;
};

// A firewall query failed; carries the system's error number.
class FirewallError : public SystemError {
public:
    using SystemError::SystemError;
};

// The host's per-program firewall. Linux filters no traffic by program image:
// there is no such firewall, every program counts as allowed and nothing is added.
class HostFirewall {
public:
    bool available() const { return false; }
    bool hasRule(const std::string&) const { return true; }
    void addRule(const FirewallRule&) {}
};

}  // namespace rurovaz::platform
