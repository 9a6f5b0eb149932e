#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/core/Exception.h"
#include "viewer/core/SessionConfig.h"

namespace rurovaz::viewer {

// A command line that asks for a standard session and does not make sense; its text says why.
class CommandLineError : public Exception {
public:
    using Exception::Exception;
};

// A standard session as the command line asks for it:
//   Veskor [options] vnc://HOST[:PORT] | HOST[:DISPLAY] | HOST::PORT
// A display below 100 is port 5900 + display, as VNC users write it; larger
// numbers are ports. Options: --password-file FILE, --encoding
// tight|zrle|hextile|raw, --quality 0..9 (JPEG), --compress 0..9,
// --pixel-format 16|32, --ca-file FILE (the authorities an X509 server's
// certificate must chain to; else the system's), --exclusive (ask the server
// to drop other viewers).
struct StandardCommandLine {
    std::string host;
    uint16_t port = 5900;
    std::optional<std::filesystem::path> passwordFile;
    bool shared = true;
    StandardOptions options;

    // Nothing when there are no arguments (the launcher's start-up with its hand-over file).
    static std::optional<StandardCommandLine> parse(const std::vector<std::string>& arguments);
};

// The first line of a password file, without its line end. Throws CommandLineError when it cannot be read.
std::string readPasswordFile(const std::filesystem::path& file);

}  // namespace rurovaz::viewer
