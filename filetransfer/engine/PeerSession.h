#pragma once

#include <memory>
#include <mutex>

#include "common/core/WindowSink.h"
#include "filetransfer/engine/Connection.h"
#include "filetransfer/engine/EngineSettings.h"
#include "filetransfer/engine/TcpCommonObject.h"

namespace rurovaz::tobrel {

// The peer speaks a version this module does not know.
class VersionError : public ProtocolError {
public:
    using ProtocolError::ProtocolError;
};

// What the reading thread of one connection does with each packet: learns the
// peer's version from its first header (creating the protocol object), then
// dispatches commands and answers and answers keep-alives. Shared by the
// client and the server roles.
class PeerSession {
public:
    // `speedLimit`: switch the limit on for every protocol object made here (relay role).
    PeerSession(WindowSink& owner, const EngineSettings& settings, bool speedLimit);

    // Reads one header and handles it. False when the header does not begin with
    // "QORA" (logged as "Compare %s"). Throws ConnectionError, ProtocolError and
    // VersionError (a first header of a version other than 1 and 2).
    bool handleNextPacket(Connection& connection);

    // The protocol object, or nothing before the peer's version is known.
    std::shared_ptr<TcpCommonObject> protocol() const;
    // Creates the object for `version` now (the relay hand-shake knows it is 2).
    void choose(uint16_t version);
    // Forgets the version; the next first header chooses again.
    void reset();

private:
    WindowSink& owner_;
    const EngineSettings settings_;
    const bool speedLimit_;
    mutable std::mutex mutex_;
    std::shared_ptr<TcpCommonObject> protocol_;
};

}  // namespace rurovaz::tobrel
