#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "common/cipher/SealedCipher.h"
#include "viewer/core/PixelFormat.h"

namespace rurovaz::viewer {

enum class ConnectionMode { Direct, Relay, Listening };

// The screen-transfer option (setting "Quality").
enum class QualityOption { Automatic, NetworkPriority, RefreshPriority };

// How a standard session asks its server for the picture.
struct StandardOptions {
    std::string serverAddress;  // "host:port", for the title
    std::string serverHost;     // the name or address connected to, which an X509 certificate must name
    std::string authorityFile;  // X509: the certificate authorities to trust (PEM); empty: the system's
    PixelFormat pixelFormat = PixelFormat::TrueColour32;
    int32_t preferredEncoding = 7;     // Tight
    std::optional<int> jpegQuality;    // 0..9; none: lossless pictures only
    std::optional<int> compressLevel;  // 0..9; none: the server's choice
};

// What the session needs to know from start-up.
struct SessionConfig {
    // A session with any standard VNC server instead of the product's agent: no launcher, no hand-over file, no
    // product extensions. The service-only commands are hidden for it.
    bool standard = false;
    StandardOptions standardOptions;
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
