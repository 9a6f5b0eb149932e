#pragma once

#include <string>

#include "common/settings/ServiceSettings.h"
#include "voice/engine/SoundSettings.h"

namespace rurovaz::ambrix {

// What the network roles need beyond the command line.
struct SoundConfig {
    RelayMarkers markers;
    std::string codePage;
    SoundSettings sound;
};

}  // namespace rurovaz::ambrix
