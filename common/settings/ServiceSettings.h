#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "common/core/Exception.h"

namespace rurovaz {

// service.ini is missing, unreadable, or a key is absent or malformed.
class SettingsError : public Exception {
public:
    using Exception::Exception;
};

// One small generator's constants: starting state, addend and multiplier.
struct GeneratorConstants {
    uint32_t state = 0;
    uint32_t addend = 0;
    uint32_t multiplier = 0;
};

// The constants of the sealed-record cipher that the launcher, the viewer and
// the agent must hold alike.
struct CipherConstants {
    std::string key;  // 20-character key text; its first 16 characters key RC4
    GeneratorConstants length;
    GeneratorConstants check;
    GeneratorConstants padding;
    GeneratorConstants stream;
    uint32_t paddingSeed = 0;
};

// The five relay markers. The long end marker is the end marker followed by a
// backslash and the digit zero.
struct RelayMarkers {
    std::string start;   // 20 characters; also opens every server frame
    std::string startV;  // 21 characters ending in 'V'
    std::string startS;  // 21 characters ending in 'S'
    std::string end;     // 20 characters
    std::string longEnd() const { return end + "\\0"; }
};

struct ServicePorts {
    uint16_t gateway = 0;
    uint16_t main = 0;
    uint16_t agent = 0;
    uint16_t file = 0;
    uint16_t sound = 0;
};

// Every deployment value and key of the service, from data/service.ini.
struct ServiceSettings {
    CipherConstants cipher;
    std::string scramblerKey;  // 20 characters
    RelayMarkers markers;
    std::string listenToken;  // 17 characters
    std::string gatewayServer;
    std::string webServer;
    std::string reportServer;
    ServicePorts ports;
    std::string codePage;
    // The viewer's movie encoder for WMV, looked up by name when a session starts; without it movies are AVI.
    std::string wmvEncoder;

    // Reads and checks one file; throws SettingsError naming the file and the key.
    static ServiceSettings load(const std::filesystem::path& file);
    // $RUROVAZ_SERVICE_INI, else service.ini in the given program folder.
    static std::filesystem::path locate(const std::filesystem::path& programFolder);
};

}  // namespace rurovaz
