/*
 * Finds out from the gateway which servers to use for an ID, and keeps the gateway's own address
 * current. loadGatewayAddress() has to run before lookUp(), which connects to the address held at
 * that moment, sends the query and reads a length, then a payload of that length. If the gateway
 * is unreachable, lookUp() still throws, but GetGateWayServerIP() has by then tried to replace and
 * store the address, so a later lookUp() on the same object can use the new one.
 */
#include "service/GatewayLookup.h"

#include "common/core/Log.h"
#include "common/core/StringStorage.h"
#include "common/frame/FrameValue.h"
#include "platform/http/HttpClient.h"

namespace rurovaz::service {
namespace {

constexpr int kAddressQuery = 677;
constexpr int kAddressAnswer = 678;
constexpr int32_t kMaxGatewayAnswer = 1024;
constexpr size_t kListFileBytes = 64;

std::string cutAddress(std::string address) {
    if (address.size() > kMaxAddressLength) {
        address.resize(kMaxAddressLength);
    }
    return address;
}

// The list path begins with a slash, so trailing ones are dropped to avoid doubling it.
std::string listFileUrl(const std::string& webServer) {
    std::string url = webServer;
    while (!url.empty() && url.back() == '/') {
        url.pop_back();
    }
    return url + std::string(kGatewayListPath);
}

}  // namespace

// `settings` is kept by reference and must outlive this object.
GatewayLookup::GatewayLookup(const ServiceSettings& settings, platform::RegistryStore registry,
                             GatewayListReading listReading)
    : settings_(settings), registry_(std::move(registry)), listReading_(listReading) {}

void GatewayLookup::loadGatewayAddress() {
    try {
        // A stored value wins even if it is empty; the default applies only when there is none.
        const auto stored = registry_.readString(kGatewayRegistryKey, kGatewayRegistryValue);
        gatewayAddress_ = cutAddress(stored ? *stored : settings_.gatewayServer);
    } catch (const Exception& e) {
        Log::write("gateway address not readable: %s", e.what());
        gatewayAddress_.clear();
    }
}

void GatewayLookup::lookUp(ServerChannel& channel, const std::string& paddedId, ServerAddresses& addresses) {
    const uint16_t port = settings_.ports.gateway;
    try {
        channel.open(gatewayAddress_, port, "Gateway server");
    } catch (const ConnectError& e) {
        // A failure not marked unreachable does not call the address into question, so no new one
        // is fetched.
        if (!e.unreachable()) {
            throw;
        }
        // Fetch a fresh address for the next attempt; this one fails all the same.
        GetGateWayServerIP();
        channel.shutdownAndClose();
        throw;
    }
    Log::write("게이트 서버 연결 성공 (%s:%d)", gatewayAddress_.c_str(), static_cast<int>(port));

    channel.send(CommandBuffer(kAddressQuery).append("QoraCID", paddedId));
    const int32_t length = channel.receiveLength();
    // The length is signed: a header with its top bit set arrives negative and counts as an empty
    // answer, leaving `addresses` as they were.
    if (length <= 0) {
        return;
    }
    // Tested before the buffer is allocated, so the received number cannot demand more than 1024
    // bytes.
    if (length > kMaxGatewayAnswer) {
        channel.shutdownAndClose();
        throw Exception(
            StringStorage::format("Gateway answer of %d bytes exceeds %d", length, kMaxGatewayAnswer).str());
    }
    std::string payload(static_cast<size_t>(length), '\0');
    channel.receiveExactly(payload);
    const Frame frame = channel.codec().decode(payload);
    try {
        readAddressAnswer(frame, addresses);
    } catch (const Exception&) {
        channel.shutdownAndClose();
        throw;
    }
}

void GatewayLookup::readAddressAnswer(const Frame& frame, ServerAddresses& addresses) {
    if (frame.code != kAddressAnswer) {
        throw Exception("Gateway 서버에서 서버 아이피 얻어 오기 실패");
    }
    const auto mainServer = findFrameValue(frame.body, "IP");
    const auto relayServer = findFrameValue(frame.body, "RelayIP");
    // Filled in before the check below, so the log shows what came; a missing server leaves an
    // empty string.
    addresses.mainServer = cutAddress(mainServer.value_or(""));
    addresses.relayServer = cutAddress(relayServer.value_or(""));
    Log::write("IP = %s , Relay = %s", addresses.mainServer.c_str(), addresses.relayServer.c_str());
    if (!mainServer || !relayServer) {
        throw Exception("Gateway 서버에서 서버 아이피 얻어 오기 실패 IP 값이 오지 않음\n");
    }
}

std::optional<std::string> GatewayLookup::parseGatewayList(std::string_view text, GatewayListReading reading) {
    if (reading == GatewayListReading::FirstLine) {
        // The cut comes before the search, so an '=' beyond byte 64 is not found.
        // "gw=alpha\r\nbeta" gives "alpha".
        text = text.substr(0, kListFileBytes);
    }
    const size_t equals = text.find('=');
    if (equals == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view address = text.substr(equals + 1);
    if (reading == GatewayListReading::FirstLine) {
        address = address.substr(0, address.find("\r\n"));
    } else {
        // Only breaks at the very end go: "gw=alpha\nbeta\n" keeps "alpha\nbeta".
        while (!address.empty() && (address.back() == '\n' || address.back() == '\r')) {
            address.remove_suffix(1);
        }
    }
    return cutAddress(std::string(address));
}

bool GatewayLookup::GetGateWayServerIP() {
    const std::string url = listFileUrl(settings_.webServer);
    platform::HttpOptions options;
    options.userAgent = "gateWayServer";
    options.maxBodySize = 64 * 1024;
    std::string body;
    try {
        body = platform::httpGet(url, options).body;
    } catch (const platform::HttpError& e) {
        Log::write("InternetOpenUrl()  error %d\n", static_cast<int>(e.status()));
        return false;
    } catch (const platform::HttpTransferError& e) {
        Log::write("InternetOpenUrl()  error %d\n", e.curlCode());
        return false;
    }
    const auto address = parseGatewayList(body, listReading_);
    if (!address) {
        return false;
    }
    // From here the address counts as replaced; a failed store is only logged and the result stays
    // true.
    gatewayAddress_ = *address;
    storeGatewayAddress();
    return true;
}

void GatewayLookup::storeGatewayAddress() {
    try {
        registry_.writeString(kGatewayRegistryKey, kGatewayRegistryValue, gatewayAddress_);
    } catch (const Exception& e) {
        // The address is kept for this run; only the next run loses it.
        Log::write("gateway address not stored: %s", e.what());
    }
}

}  // namespace rurovaz::service
