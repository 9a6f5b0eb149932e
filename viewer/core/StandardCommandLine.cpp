/*
 * Turns the argument list of a standard session into a filled StandardCommandLine, or throws
 * CommandLineError with a text for the operator. The loop collects options and at most one server
 * address; the address is split into host and port only after the loop, so options may stand on
 * either side of it. Every numeric value goes through one strict range check. The password file is
 * only named during parsing; its contents are read by a separate call.
 */
#include "viewer/core/StandardCommandLine.h"

#include <charconv>
#include <fstream>
#include <map>

#include "viewer/core/UpdateDecoder.h"

namespace rurovaz::viewer {
namespace {

constexpr int kBasePort = 5900;
constexpr int kLargestDisplay = 99;

// The whole text must be one decimal number: "12x", " 5", "+5" and an empty string all throw, as
// does a value too large for an int.
int number(const std::string& text, int low, int high, const std::string& what) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < low || value > high) {
        throw CommandLineError(what + " must be a number from " + std::to_string(low) + " to " + std::to_string(high) +
                               ", not \"" + text + "\"");
    }
    return value;
}

// HOST, HOST:DISPLAY, HOST::PORT, [IPV6]:...; `url` (vnc://) takes HOST:PORT.
void parseAddress(std::string address, bool url, StandardCommandLine& line) {
    if (url && !address.empty() && address.back() == '/') {
        address.pop_back();
    }
    // Keeps whatever follows the host, with its colons: "box:1" leaves ":1", "[::1]::5901" leaves
    // "::5901", and a plain "box" leaves nothing.
    std::string rest;
    if (!address.empty() && address.front() == '[') {
        const size_t close = address.find(']');
        if (close == std::string::npos) {
            throw CommandLineError("unclosed [ in \"" + address + "\"");
        }
        line.host = address.substr(1, close - 1);
        rest = address.substr(close + 1);
    } else {
        // The first colon ends the host here, so an IPv6 address has to come in brackets.
        const size_t colon = address.find(':');
        line.host = address.substr(0, colon);
        rest = colon == std::string::npos ? std::string() : address.substr(colon);
    }
    if (line.host.empty()) {
        throw CommandLineError("no host in \"" + address + "\"");
    }
    const bool doubleColon = rest.rfind("::", 0) == 0;
    if (rest.empty()) {
        line.port = kBasePort;
    } else if (rest.front() != ':') {
        throw CommandLineError("\"" + address + "\" is not HOST, HOST:DISPLAY or HOST::PORT");
    } else if (doubleColon || url) {
        line.port = static_cast<uint16_t>(number(rest.substr(doubleColon ? 2 : 1), 1, 65535, "the port"));
    } else {
        const int value = number(rest.substr(1), 0, 65535, "the display");
        // 0 becomes 5900 and 99 becomes 5999, but 100 stays port 100 and 5901 stays 5901.
        line.port = static_cast<uint16_t>(value <= kLargestDisplay ? kBasePort + value : value);
    }
    line.options.serverAddress = line.host + ":" + std::to_string(line.port);
    line.options.serverHost = line.host;
}

}  // namespace

std::optional<StandardCommandLine> StandardCommandLine::parse(const std::vector<std::string>& arguments) {
    if (arguments.empty()) {
        return std::nullopt;
    }
    static const std::map<std::string, int32_t> kEncodings{{"tight", encoding::kTight},
                                                           {"zrle", encoding::kZrle},
                                                           {"hextile", encoding::kHextile},
                                                           {"raw", encoding::kRaw}};
    StandardCommandLine line;
    std::optional<std::string> address;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // Advances the loop's own index, so the value is not looked at again as an argument. It is
        // taken as it stands, even when it begins with "--".
        auto value = [&]() -> const std::string& {
            if (i + 1 >= arguments.size()) {
                throw CommandLineError(argument + " needs a value");
            }
            return arguments[++i];
        };
        if (argument == "--password-file") {
            line.passwordFile = value();
        } else if (argument == "--encoding") {
            const std::string& name = value();
            const auto found = kEncodings.find(name);
            if (found == kEncodings.end()) {
                throw CommandLineError("unknown encoding \"" + name + "\" (tight, zrle, hextile or raw)");
            }
            line.options.preferredEncoding = found->second;
        } else if (argument == "--quality") {
            line.options.jpegQuality = number(value(), 0, 9, "--quality");
        } else if (argument == "--compress") {
            line.options.compressLevel = number(value(), 0, 9, "--compress");
        } else if (argument == "--pixel-format") {
            // The range check lets 17 to 31 through; the test after it turns those away.
            const int bits = number(value(), 16, 32, "--pixel-format");
            if (bits != 16 && bits != 32) {
                throw CommandLineError("--pixel-format is 16 or 32");
            }
            line.options.pixelFormat = bits == 16 ? PixelFormat::Rgb565 : PixelFormat::TrueColour32;
        } else if (argument == "--ca-file") {
            line.options.authorityFile = value();
        } else if (argument == "--exclusive") {
            line.shared = false;
        } else if (argument.rfind("--", 0) == 0) {
            // Has to come after the known options and before the address, or a mistyped option
            // would be taken for a host name.
            throw CommandLineError("unknown option " + argument);
        } else if (address) {
            throw CommandLineError("one server only, not also \"" + argument + "\"");
        } else {
            address = argument;
        }
    }
    if (!address) {
        throw CommandLineError("no server given (vnc://HOST[:PORT] or HOST:DISPLAY)");
    }
    const std::string scheme = "vnc://";
    const bool url = address->rfind(scheme, 0) == 0;
    parseAddress(url ? address->substr(scheme.size()) : *address, url, line);
    return line;
}

std::string readPasswordFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string password;
    // An empty file fails here because getline extracts nothing, while a file holding just a line
    // end gives an empty password.
    if (!in || !std::getline(in, password)) {
        throw CommandLineError("the password file " + file.string() + " cannot be read");
    }
    // The file is opened in binary mode, so a line ended with CR LF still carries its CR.
    if (!password.empty() && password.back() == '\r') {
        password.pop_back();
    }
    return password;
}

}  // namespace rurovaz::viewer
