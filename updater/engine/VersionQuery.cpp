/*
 * Sends the installed version to the gateway and turns the reply into one of three outcomes: up to
 * date, an update with its address and version, or unavailable. ask() connects, with one more try
 * after a fresh address lookup, and exchange() sends the request, reads a length and then that
 * many bytes, and passes the decoded frame to readVersionAnswer(). A failed connect and an
 * Exception during the exchange both end as Unavailable, the kind an answer has until the code
 * sets another.
 */
#include "updater/engine/VersionQuery.h"

#include <thread>

#include "common/core/Log.h"
#include "common/frame/CommandBuffer.h"
#include "service/ServerChannel.h"

namespace rurovaz::updater {
namespace {

constexpr int kConnectAttempts = 2;

std::string cut(std::string text, size_t limit) {
    if (text.size() > limit) {
        text.resize(limit);
    }
    return text;
}

}  // namespace

CommandBuffer versionRequest(std::string_view installedVersion) {
    CommandBuffer request(kVersionRequest);
    request.append("ClientVer", installedVersion).appendText("\r\n");
    return request;
}

std::optional<std::string> findAnswerValue(std::string_view body, std::string_view key) {
    const size_t keyAt = body.find(key);
    if (keyAt == std::string_view::npos) {
        return std::nullopt;
    }
    // The search starts behind the key, so an '=' before it is passed over. In "x=1 ClientVer=2.0"
    // the key is at 4, the search starts at 13 and the value at 14.
    const size_t equals = body.find('=', keyAt + key.size());
    if (equals == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view value = body.substr(equals + 1);
    const size_t separator = value.find(kFrameItemSeparator);
    value = value.substr(0, separator != std::string_view::npos ? separator : value.find("\r\n"));
    return std::string(value);
}

std::string completeUpdateUrl(std::string url) {
    if (url.find("http://") == std::string::npos) {
        url.insert(0, "http://");
    }
    if (url.back() != '/') {
        url.push_back('/');
    }
    return url;
}

VersionAnswer readVersionAnswer(const Frame& frame, std::string_view installedVersion) {
    VersionAnswer answer;
    if (frame.code == kNoUpdateAnswer) {
        answer.kind = VersionAnswer::Kind::UpToDate;
        return answer;
    }
    if (frame.code != kUpdateAnswer) {
        Log::write("version answer with code %d", frame.code);
        return answer;
    }
    const auto url = findAnswerValue(frame.body, "UpdateURL");
    const auto version = findAnswerValue(frame.body, "ClientVer");
    // Compared before cut(), so the full version text counts, and before the address is checked,
    // since an answer that names the installed version needs no address.
    if (version && *version == installedVersion) {
        answer.kind = VersionAnswer::Kind::UpToDate;
        return answer;
    }
    if (!url || url->empty() || !version || version->empty()) {
        Log::write("version answer without update address or version");
        return answer;
    }
    answer.kind = VersionAnswer::Kind::Update;
    // The address is cut before it is completed, so the result can reach 7 + 127 + 1 = 135
    // characters.
    answer.updateUrl = completeUpdateUrl(cut(*url, kMaxUpdateUrl));
    answer.newVersion = cut(*version, kMaxNewVersion);
    Log::write("new version %s at %s", answer.newVersion.c_str(), answer.updateUrl.c_str());
    return answer;
}

VersionQuery::VersionQuery(const ServiceSettings& settings, service::GatewayLookup& gateway, Clock& clock)
    : settings_(settings), gateway_(gateway), clock_(clock) {}

VersionAnswer VersionQuery::ask(std::string_view installedVersion) {
    service::ServerChannel channel{FrameCodec(settings_), clock_};
    // Each pass reads the gateway address anew, so the second attempt uses what the lookup left
    // after the first failure.
    for (int attempt = 1;; ++attempt) {
        try {
            channel.open(gateway_.gatewayAddress(), settings_.ports.gateway, "Gateway server", kGatewayConnectLimit);
            break;
        } catch (const service::ConnectError& e) {
            Log::write("Error = %d", e.errorNumber());
            gateway_.GetGateWayServerIP();
            Log::write("Server = %s\n", gateway_.gatewayAddress().c_str());
            if (attempt == kConnectAttempts) {
                return VersionAnswer{};
            }
        }
    }
    // Reached only with an open connection, so a failed connect never leads to a store.
    gateway_.storeGatewayAddress();
    try {
        return exchange(channel, installedVersion);
    } catch (const Exception& e) {
        Log::write("version query failed: %s", e.what());
        return VersionAnswer{};
    }
}

VersionAnswer VersionQuery::exchange(service::ServerChannel& channel, std::string_view installedVersion) {
    // A silent gateway would block the receive for good: closing the socket
    // at the deadline ends it with an error.
    Event answered(Event::Reset::Manual, clock_);
    // One deadline covers the send, both receives and the decoding. When the event is set in time,
    // wait() returns true and the channel is left alone.
    std::thread watchdog([&] {
        if (!answered.wait(kGatewayAnswerLimit)) {
            Log::write("no answer from the gateway within %lld s", static_cast<long long>(kGatewayAnswerLimit.count()));
            channel.shutdownAndClose();
        }
    });
    // Declared after the event and the thread, so it is destroyed before them, on a return as well
    // as on an exception. Destroying a std::thread that is still joinable would terminate the
    // program.
    struct StopWatchdog {
        Event& answered;
        std::thread& watchdog;
        ~StopWatchdog() {
            answered.set();
            watchdog.join();
        }
    } stopWatchdog{answered, watchdog};
    channel.send(versionRequest(installedVersion));
    const int32_t length = channel.receiveLength();
    // The length comes from the other side and is signed, so it is checked before the cast: -1
    // would become a huge size. 1 to 1024 bytes pass.
    if (length <= 0 || length > kMaxVersionAnswer) {
        Log::write("version answer of %d bytes", length);
        return VersionAnswer{};
    }
    std::string payload(static_cast<size_t>(length), '\0');
    channel.receiveExactly(payload);
    return readVersionAnswer(channel.codec().decode(payload), installedVersion);
}

}  // namespace rurovaz::updater
