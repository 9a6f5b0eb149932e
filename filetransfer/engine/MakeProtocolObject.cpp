/*
 * Picks the protocol class for a version number and binds it to the given window and settings.
 * Versions other than 1 and 2 give null, so callers must test the result.
 */
#include "filetransfer/engine/TcpObjectVer1.h"
#include "filetransfer/engine/TcpObjectVer2.h"

namespace rurovaz::tobrel {

std::unique_ptr<TcpCommonObject> makeProtocolObject(uint16_t version, WindowSink& owner,
                                                    const EngineSettings& settings) {
    switch (version) {
        case 1:
            return std::make_unique<TcpObjectVer1>(owner, settings);
        case 2:
            return std::make_unique<TcpObjectVer2>(owner, settings);
        default:
            return nullptr;
    }
}

}  // namespace rurovaz::tobrel
