#pragma once

#include <chrono>
#include <string>

#include "common/cipher/SealedCipher.h"

namespace rurovaz::viewer {

enum class ConnectionMode { Direct, Relay, Listening };

// The screen-transfer option (setting "Quality").
enum class QualityOption { Automatic, NetworkPriority, RefreshPriority };

// What the session needs to know from start-up.
struct SessionConfig {
    ConnectionMode mode = ConnectionMode::Direct;
    bool subMonitor = false;
    bool shared = false;       // argument "shareviewer"
    std::string outerAddress;  // argument "outerip"
    std::string localAddress;
    std::string computerName;   // UTF-8; goes out in UTF-16LE
    std::string user;           // argument "user"
    std::string sessionId;      // the full ID, at most 63 characters
    std::string paddedId;       // 11 characters
    CipherSeeds argumentSeeds;  // arguments id1..id5
    QualityOption quality = QualityOption::Automatic;
    bool showTypedKeys = false;
    std::chrono::milliseconds startDelay{100};  // before the first full update request
    std::chrono::milliseconds keepAlivePeriod{120000};
};

}  // namespace rurovaz::viewer
