#include "filetransfer/engine/RelayHandshake.h"

#include "common/text/CodePage.h"

namespace rurovaz::tobrel {

std::string relayHandshake(const RelayMarkers& markers, bool applianceKind, const std::string& id,
                           const std::string& codePage) {
    // Built in a zero-filled buffer as the text is, so a short ID still gives 51 bytes.
    std::string text = applianceKind ? markers.startV : markers.start;
    text += codepage::toLegacy(id, codePage);
    text += applianceKind ? markers.longEnd() : markers.end;
    text.resize(kRelayHandshakeSize, '\0');
    return text;
}

}  // namespace rurovaz::tobrel
