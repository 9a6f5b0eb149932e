#pragma once

#include <string>

#include "common/settings/ServiceSettings.h"

namespace rurovaz::tobrel {

// The 51 bytes the file module writes first to a relay server: start marker,
// connection ID (11 characters in the legacy code page) and end marker, cut to
// 51 bytes. The appliance kind uses the kind-V start marker and the long end
// marker, so its cut drops the end marker's last three characters.
inline constexpr size_t kRelayHandshakeSize = 51;

std::string relayHandshake(const RelayMarkers& markers, bool applianceKind, const std::string& id,
                           const std::string& codePage);

}  // namespace rurovaz::tobrel
