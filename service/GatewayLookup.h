#pragma once

#include <string>

#include "common/frame/FrameCodec.h"
#include "common/settings/ServiceSettings.h"
#include "platform/registry/RegistryStore.h"
#include "service/ServerChannel.h"

namespace rurovaz::service {

// Where the launcher and the updater keep the gateway's address between runs.
inline constexpr std::string_view kGatewayRegistryKey = "Software\\Brindlecom\\RUROVaz";
inline constexpr std::string_view kGatewayRegistryValue = "IP";
// The list file on the service's web server that names a fresh gateway.
inline constexpr std::string_view kGatewayListPath = "/rurovaz/bizgateserver.txt";
// Addresses are held in 32-byte fields: longer ones are cut to this.
inline constexpr size_t kMaxAddressLength = 31;

// How a list file's text names the gateway: the launcher takes the first line
// of its first 64 bytes; the updater reads the whole text and takes everything
// after the first '=' (without the line break that ends the file).
enum class GatewayListReading { FirstLine, WholeText };

// The main and relay server addresses the gateway named.
struct ServerAddresses {
    std::string mainServer;
    std::string relayServer;
};

// Asks the gateway which main and relay server serve an ID. The gateway's own
// address lives in the registry; when the gateway cannot be reached, a fresh
// address is fetched from the web server's list file for the next attempt.
class GatewayLookup {
public:
    GatewayLookup(const ServiceSettings& settings, platform::RegistryStore registry,
                  GatewayListReading listReading = GatewayListReading::FirstLine);

    // The registry value, else the settings' default gateway; empty when the
    // store cannot be read at all.
    void loadGatewayAddress();
    const std::string& gatewayAddress() const { return gatewayAddress_; }

    // One exchange on `channel` (left open: the caller closes it). Throws
    // Exception with the text to log; `addresses` keep their values when the
    // gateway answers with an empty frame.
    void lookUp(ServerChannel& channel, const std::string& paddedId, ServerAddresses& addresses);

    // The gateway's answer (678): the main and relay servers, each cut to
    // kMaxAddressLength. Throws Exception for another code, or when either is
    // missing (`addresses` then hold what was there).
    static void readAddressAnswer(const Frame& frame, ServerAddresses& addresses);

    // Fetches the list file; true when a new gateway address was stored.
    bool GetGateWayServerIP();
    void storeGatewayAddress();

    // The gateway address from a list file's text: after its first '=', up to
    // the first "\r\n", from the first 64 bytes only (FirstLine); nothing
    // without '='. Cut to kMaxAddressLength either way.
    static std::optional<std::string> parseGatewayList(std::string_view text,
                                                       GatewayListReading reading = GatewayListReading::FirstLine);

private:
    const ServiceSettings& settings_;
    platform::RegistryStore registry_;
    GatewayListReading listReading_;
    std::string gatewayAddress_;
};

}  // namespace rurovaz::service
