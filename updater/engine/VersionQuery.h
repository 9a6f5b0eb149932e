#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "common/core/Clock.h"
#include "common/frame/FrameCodec.h"
#include "common/settings/ServiceSettings.h"
#include "service/GatewayLookup.h"

namespace rurovaz::updater {

inline constexpr int kVersionRequest = 684;
inline constexpr int kUpdateAnswer = 685;
inline constexpr int kNoUpdateAnswer = 686;
inline constexpr int32_t kMaxVersionAnswer = 1024;
inline constexpr size_t kMaxUpdateUrl = 127;
inline constexpr size_t kMaxNewVersion = 63;
// A gateway that takes longer than this to accept counts as unreachable.
inline constexpr std::chrono::milliseconds kGatewayConnectLimit{5100};
// A gateway that accepted but does not answer within this is given up, so the
// launcher still starts.
inline constexpr std::chrono::seconds kGatewayAnswerLimit{30};

// What the gateway said about the installed version.
struct VersionAnswer {
    enum class Kind {
        UpToDate,
        Update,       // updateUrl and newVersion are set
        Unavailable,  // no gateway, or an answer that names no update address
    };
    Kind kind = Kind::Unavailable;
    std::string updateUrl;
    std::string newVersion;
};

// 684 with "ClientVer" and the "\r\n" the gateway expects after the last item.
CommandBuffer versionRequest(std::string_view installedVersion);

// A value of the gateway's answer: the first occurrence of the key's text
// anywhere in the body, then the first '=' after it; the value ends at the
// item separator, else at "\r\n", else at the end.
std::optional<std::string> findAnswerValue(std::string_view body, std::string_view key);

// "http://" in front unless the address holds it, '/' at the end unless it has one.
std::string completeUpdateUrl(std::string url);

// Reads a decoded answer (685 / 686 / anything else).
VersionAnswer readVersionAnswer(const Frame& frame, std::string_view installedVersion);

// Asks the gateway whether the installed version is the newest. An
// unreachable gateway makes the lookup fetch a fresh address from the web
// server; the connect is tried twice in all.
class VersionQuery {
public:
    VersionQuery(const ServiceSettings& settings, service::GatewayLookup& gateway, Clock& clock = Clock::system());

    VersionAnswer ask(std::string_view installedVersion);

private:
    VersionAnswer exchange(service::ServerChannel& channel, std::string_view installedVersion);

    const ServiceSettings& settings_;
    service::GatewayLookup& gateway_;
    Clock& clock_;
};

}  // namespace rurovaz::updater
