#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rurovaz::ambrix {

enum class ConnectionType { Server, Client };
enum class ModuleType { Record, Play };
enum class FunctionType { Chatting, RemoteSound };
enum class DisplayType { ShowDisplay, NotDisplay };

// The sound module's seven-word command line: role, side, function, display,
// CID, address and port. Every field starts at its first value, so a letter
// that is not recognised leaves that value; success() needs exactly seven
// words and a port that is an integer.
class StartupType {
public:
    static constexpr size_t kWordCount = 7;

    // The program's arguments joined with single blanks, as the viewer wrote them.
    static StartupType fromArguments(const std::vector<std::string>& arguments);
    // Split on blanks only: two blanks in a row make an empty word.
    static StartupType parse(std::string_view commandLine);

    ConnectionType connectionType() const { return connectionType_; }
    ModuleType moduleType() const { return moduleType_; }
    FunctionType functionType() const { return functionType_; }
    DisplayType displayType() const { return displayType_; }
    const std::string& qoraCid() const { return qoraCid_; }
    const std::string& connectIp() const { return connectIp_; }
    int32_t port() const { return port_; }
    bool success() const { return success_; }

private:
    ConnectionType connectionType_ = ConnectionType::Server;
    ModuleType moduleType_ = ModuleType::Record;
    FunctionType functionType_ = FunctionType::Chatting;
    DisplayType displayType_ = DisplayType::ShowDisplay;
    std::string qoraCid_;
    std::string connectIp_;
    int32_t port_ = 0;
    bool success_ = false;
};

}  // namespace rurovaz::ambrix
