#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include "common/core/Clock.h"

namespace rurovaz::tobrel {

// The application type the command line selects; it sets the speed limit's value.
enum class AppType { Qora, Lunaro, LunaroAppliance, Zoz };

// What every protocol object and connection of one module shares.
struct EngineSettings {
    Clock* clock = &Clock::system();
    AppType appType = AppType::Lunaro;
    // Where a received file goes when the peer's path has no folder part (TobrelFile).
    std::filesystem::path receiveFolder;
    // The legacy code page of version-2 blobs of a non-zero kind and of the relay ID.
    std::string codePage = "CP949";
    Clock::Duration readTimeout = std::chrono::seconds(240);
    // The version a direct client's first header carries; a peer answers in the
    // version it is asked in. Tools may ask for 1.
    uint16_t askVersion = 2;
    // The speed limit on for every connection, not only relayed ones (a tool's choice).
    bool forceSpeedLimit = false;
};

}  // namespace rurovaz::tobrel
