/*
 * Parses the module's argument text into role, address, ID and application type. splitList cuts
 * the text at blanks, a trailing application switch is taken off, and the words left are matched
 * by their count and first word. Role, address and type change only when a form matches, so init
 * can run again on the same object after refusing a first text, as resolveStartup does.
 */
#include "filetransfer/engine/TobrelInitialize.h"

#include <algorithm>
#include <optional>

#include "common/text/PaddedId.h"
#include "filetransfer/engine/TextList.h"

namespace rurovaz::tobrel {

namespace {

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Decimal digits only, and a value a port can have.
std::optional<int> decimalPort(std::string_view text) {
    // Five digits at most keep std::stoi within int: 99999 is parsed and then refused as above
    // 65535, while 123456 is refused unparsed.
    if (text.empty() || text.size() > 5 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    const int value = std::stoi(std::string(text));
    return value <= 65535 ? std::optional<int>(value) : std::nullopt;
}

struct Address {
    std::string host;
    int port;
};

// Host and port joined by exactly one colon.
std::optional<Address> splitAddress(std::string_view text) {
    // A second colon refuses the text, so the port is always what follows the only one:
    // "host:5000" gives "host" and 5000.
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos || text.find(':', colon + 1) != std::string_view::npos) {
        return std::nullopt;
    }
    const auto port = decimalPort(text.substr(colon + 1));
    if (!port) {
        return std::nullopt;
    }
    return Address{std::string(text.substr(0, colon)), *port};
}

}  // namespace

std::string TobrelInitialize::joinArguments(const std::vector<std::string>& arguments) {
    std::string text;
    for (const std::string& argument : arguments) {
        text += " " + argument;
    }
    return text;
}

uint32_t TobrelInitialize::init(std::string_view arguments) {
    std::vector<std::string> words = splitList(arguments, ' ');
    bool appliance = false;
    bool qora = false;
    // The switch must be gone before the words are counted: "123 host:5000 /qora" has three words,
    // and only without the last does it match the two-word direct form.
    if (!words.empty() && lower(words.back()) == "/lunaroapp") {
        appliance = true;
        words.pop_back();
    } else if (!words.empty() && words.back() == "/qora") {
        qora = true;
        words.pop_back();
    }

    uint32_t result = 1;
    std::string id;
    if (words.size() == 3 && lower(words[0]) == "/relay") {
        id = words[1];
        if (const auto address = splitAddress(words[2])) {
            isRelay_ = true;
            ip_ = address->host;
            port_ = address->port;
            result = 0;
        }
    } else if ((words.size() == 2 || words.size() == 3) && lower(words[0]) == "/server") {
        if (const auto port = decimalPort(words[1])) {
            isServer_ = true;
            port_ = *port;
            result = 0;
        }
    } else if (words.size() == 2 && !words[0].starts_with('/')) {
        id = words[0];
        if (const auto address = splitAddress(words[1])) {
            ip_ = address->host;
            port_ = address->port;
            result = 0;
        }
    }
    if (result == 0 && appliance) {
        appType_ = AppType::LunaroAppliance;
    } else if (result == 0 && qora) {
        appType_ = AppType::Qora;
        isSpeedLimit_ = true;
    }
    // An ID read from a text whose address was refused is still kept; a failure without an ID
    // leaves the earlier one.
    if (result == 0 || !id.empty()) {
        id_ = id;
    }
    id_ = paddedId(id_);
    return result;
}

}  // namespace rurovaz::tobrel
