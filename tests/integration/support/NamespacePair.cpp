/*
 * Builds two joined network namespaces by running the ip tool once per step, and deletes them
 * again. The constructor picks both names and calls build(), which raises a flag after each
 * namespace it has added. remove() deletes just what the flags mark, so it serves a build that
 * stopped halfway as well as the destructor.
 */
#include "tests/integration/support/NamespacePair.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <tuple>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace rurovaz::integration {
namespace {

std::filesystem::path ipTool() {
    for (const char* path : {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"}) {
        if (::access(path, X_OK) == 0) {
            return path;
        }
    }
    throw NamespacesUnavailable("no ip tool on this machine");
}

// Names no other rig or process on the machine uses at the same time.
std::string uniqueName(const char* side) {
    // The pid tells processes apart and the count tells names within one process apart: in process
    // 4711 the first pair is rurovaz-4711-0-op and rurovaz-4711-1-sv.
    static std::atomic<int> count{0};
    return "rurovaz-" + std::to_string(::getpid()) + "-" + std::to_string(count++) + "-" + side;
}

}  // namespace

NamespacePair::NamespacePair() : operatorName_(uniqueName("op")), serviceName_(uniqueName("sv")) {
    try {
        build();
    } catch (const NamespacesUnavailable&) {
        // An object whose constructor throws gets no destructor call, so what build() had made so
        // far must go here.
        remove();
        throw;
    }
}

NamespacePair::~NamespacePair() { remove(); }

void NamespacePair::build() {
    ip({"netns", "add", operatorName_});
    operatorMade_ = true;
    ip({"netns", "add", serviceName_});
    serviceMade_ = true;
    ip({"link", "add", "veth-op", "netns", operatorName_, "type", "veth", "peer", "name", "veth-sv", "netns",
        serviceName_});
    for (const auto& [name, device, addresses] :
         {std::tuple{operatorName_, "veth-op", std::vector<std::string>{kOperatorAddress}},
          std::tuple{serviceName_, "veth-sv", std::vector<std::string>{kAgentAddress, kServersAddress}}}) {
        ip({"-n", name, "link", "set", "lo", "up"});
        for (const std::string& address : addresses) {
            ip({"-n", name, "addr", "add", address + "/24", "dev", device});
        }
        ip({"-n", name, "link", "set", device, "up"});
    }
    // This comes last because the kernel refuses a gateway it cannot reach yet: the device must
    // have its address and be up.
    ip({"-n", operatorName_, "route", "add", "default", "via", kServersAddress});
}

void NamespacePair::remove() {
    // Deleting a namespace takes its end of the pair, and the other end with it.
    for (const auto& [made, name] : {std::pair{serviceMade_, serviceName_}, std::pair{operatorMade_, operatorName_}}) {
        if (made) {
            try {
                ip({"netns", "del", name});
            } catch (const NamespacesUnavailable& e) {
                std::fprintf(stderr, "network namespace %s left behind: %s\n", name.c_str(), e.what());
            }
        }
    }
    operatorMade_ = serviceMade_ = false;
}

void NamespacePair::ip(const std::vector<std::string>& arguments) {
    test::TempDir folder;
    const std::filesystem::path output = folder.path() / "ip.out";
    test::ChildProcess tool(ipTool(),
                            test::ChildOptions{.arguments = arguments, .outputFile = output, .errorsWithOutput = true});
    const std::optional<int> code = tool.waitExit();
    // An empty optional is unequal to 0 too, so a tool without an exit code counts as failed.
    if (code != 0) {
        std::string command = "ip";
        for (const std::string& word : arguments) {
            command += " " + word;
        }
        throw NamespacesUnavailable(command + " failed: " + test::fileContents(output));
    }
}

}  // namespace rurovaz::integration
