#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "filetransfer/engine/EngineSettings.h"

namespace rurovaz::tobrel {

// What the command line selects: the role (relay client, listening server or
// direct client), the peer's host and port, the connection ID and the
// application type. One instance lives as long as the module.
class TobrelInitialize {
public:
    static constexpr size_t kIdLength = 11;

    // The module's arguments, each preceded by one blank.
    static std::string joinArguments(const std::vector<std::string>& arguments);

    // 0 when the text is one of the known forms, 1 when it is not (for instance a
    // pipe name alone). The ID is normalised to 11 characters either way.
    uint32_t init(std::string_view arguments);

    AppType appType() const { return appType_; }
    void setAppType(AppType type) { appType_ = type; }
    const std::string& id() const { return id_; }
    const std::string& ip() const { return ip_; }
    int port() const { return port_; }
    bool isRelay() const { return isRelay_; }
    bool isServer() const { return isServer_; }
    bool isSpeedLimit() const { return isSpeedLimit_; }

private:
    AppType appType_ = AppType::Lunaro;
    bool isSpeedLimit_ = false;
    bool isRelay_ = false;
    std::string id_;
    int port_ = 0;
    bool isServer_ = false;
    std::string ip_;
};

}  // namespace rurovaz::tobrel
