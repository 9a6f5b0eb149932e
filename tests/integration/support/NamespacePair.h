#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace rurovaz::integration {

// The machine does not let the suite make network namespaces (no root, no ip tool, a kernel without them).
class NamespacesUnavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Two network namespaces of their own, joined by a veth pair: the operator's PC on one end, the service (relay and
// servers) and the remote PC on the other, each with its loopback and its addresses on the pair, the operator's
// default route pointing at the servers. Both go when the object goes. The machine's own network is never
// touched.
class NamespacePair {
public:
    // Throws NamespacesUnavailable, with what failed, when they cannot be made.
    NamespacePair();
    ~NamespacePair();
    NamespacePair(const NamespacePair&) = delete;
    NamespacePair& operator=(const NamespacePair&) = delete;

    // For ChildOptions::networkNamespace.
    std::filesystem::path operatorNamespace() const { return "/run/netns/" + operatorName_; }
    std::filesystem::path serviceNamespace() const { return "/run/netns/" + serviceName_; }
    // The service's side holds two addresses, as the remote PC and the servers are machines of their own.
    static constexpr const char* kOperatorAddress = "10.231.0.1";
    static constexpr const char* kAgentAddress = "10.231.0.2";
    static constexpr const char* kServersAddress = "10.231.0.3";

private:
    void build();
    void remove();
    // Runs ip with these arguments; throws NamespacesUnavailable with its complaint when it fails.
    void ip(const std::vector<std::string>& arguments);

    std::string operatorName_;
    std::string serviceName_;
    bool operatorMade_ = false;
    bool serviceMade_ = false;
};

}  // namespace rurovaz::integration
