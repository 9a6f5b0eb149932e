/*
 * Gives each of the launcher's programs a rule in the host firewall. launcherFirewallRules builds
 * the rules from a fixed table; ensureFirewallExceptions asks the policy for each one by name and
 * adds those it does not find. A FirewallError on one rule does not keep the others from being
 * tried.
 */
#include "launcher/engine/Firewall.h"

#include "common/core/Log.h"
#include "platform/system/ProgramStart.h"

namespace rurovaz::launcher {

std::vector<FirewallRule> launcherFirewallRules(const std::filesystem::path& programFolder) {
    struct Program {
        const char* file;
        const char* rule;
    };
    static constexpr Program kPrograms[] = {
        {"Lanmara.exe", "RUROVaz Viewer Launcher for Windows"},
        {"Veskor.exe", "RUROVaz Viewer for Windows"},
        {"Ambrix.exe", "RUROVaz Viewer Sound Module for Windows"},
        {"Tobrel.exe", "RUROVaz Viewer Remote File Module for Windows"},
    };
    std::vector<FirewallRule> rules;
    for (const Program& program : kPrograms) {
        FirewallRule rule;
        // The name is the key of the existence check, so changing it here makes the launcher add a
        // new rule beside the old one.
        rule.name = program.rule;
        rule.description = std::string("Allow network traffic for ") + program.rule;
        rule.program = programFolder / platform::posixProgramName(program.file);
        rule.grouping = "Brindlecom Remote Control Service";
        rules.push_back(std::move(rule));
    }
    return rules;
}

int ensureFirewallExceptions(FirewallPolicy& policy, const std::filesystem::path& programFolder) {
    if (!policy.available()) {
        Log::write("no per-program firewall on this platform: no exceptions needed");
        return 0;
    }
    int added = 0;
    for (const FirewallRule& rule : launcherFirewallRules(programFolder)) {
        bool exists = false;
        try {
            exists = policy.hasRule(rule.name);
        } catch (const FirewallError& e) {
            // exists stays false here, so a failed lookup still leads to an attempt to add the
            // rule.
            Log::write("IsRuleExist Error = %d", e.errorNumber());
        }
        if (exists) {
            continue;
        }
        try {
            policy.addRule(rule);
            // Counted only once addRule has returned: with two of the four rules present and one
            // addition failing, the result is 1.
            ++added;
        } catch (const FirewallError& e) {
            Log::write("firewall rule \"%s\" not added: %s (%d)", rule.name.c_str(), e.what(), e.errorNumber());
        }
    }
    return added;
}

}  // namespace rurovaz::launcher
