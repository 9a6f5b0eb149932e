#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "common/core/Exception.h"

namespace rurovaz::launcher {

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

// The host firewall as the launcher needs it.
class FirewallPolicy {
public:
    virtual ~FirewallPolicy() = default;

    // False where the platform has no such firewall: nothing is to be done.
    virtual bool available() const = 0;
    // Throws FirewallError when the rule list cannot be read.
    virtual bool hasRule(const std::string& name) = 0;
    // Throws FirewallError when the rule cannot be added.
    virtual void addRule(const FirewallRule& rule) = 0;
};

// Linux: programs are not filtered per program image, so there is nothing to allow.
class NoFirewallPolicy final : public FirewallPolicy {
public:
    bool available() const override { return false; }
    bool hasRule(const std::string&) override { return true; }
    void addRule(const FirewallRule&) override {}
};

// The rules of the launcher, viewer, sound module and file module, each with
// its program in `programFolder`.
std::vector<FirewallRule> launcherFirewallRules(const std::filesystem::path& programFolder);

// Adds every rule the policy lacks; returns how many were added. Failures are
// logged and skipped: a program without its rule may just not get connections.
int ensureFirewallExceptions(FirewallPolicy& policy, const std::filesystem::path& programFolder);

}  // namespace rurovaz::launcher
