#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/system/Firewall.h"

namespace rurovaz::launcher {

using platform::FirewallError;
using platform::FirewallRule;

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

// The policy of this host's own firewall.
class HostFirewallPolicy final : public FirewallPolicy {
public:
    bool available() const override { return host_.available(); }
    bool hasRule(const std::string& name) override { return host_.hasRule(name); }
    void addRule(const FirewallRule& rule) override { host_.addRule(rule); }

private:
    platform::HostFirewall host_;
};

// The rules of the launcher, viewer, sound module and file module, each with
// its program in `programFolder`.
std::vector<FirewallRule> launcherFirewallRules(const std::filesystem::path& programFolder);

// Adds every rule the policy lacks; returns how many were added. Failures are
// logged and skipped: a program without its rule may just not get connections.
int ensureFirewallExceptions(FirewallPolicy& policy, const std::filesystem::path& programFolder);

}  // namespace rurovaz::launcher
