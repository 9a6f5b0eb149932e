/*
 * Reads packets off one connection and routes them to the protocol object that fits the peer's
 * version. The first header that is not a keep-alive creates that object; the version of later
 * headers is not looked at until reset(). The mutex guards just the pointer, and protocol() hands
 * out a shared copy, so a request thread can use the object while the reading thread is inside a
 * long parse.
 */
#include "filetransfer/engine/PeerSession.h"

#include "common/core/Log.h"

namespace rurovaz::tobrel {

PeerSession::PeerSession(WindowSink& owner, const EngineSettings& settings, bool speedLimit)
    : owner_(owner), settings_(settings), speedLimit_(speedLimit || settings.forceSpeedLimit) {}

std::shared_ptr<TcpCommonObject> PeerSession::protocol() const {
    std::lock_guard guard(mutex_);
    return protocol_;
}

void PeerSession::choose(uint16_t version) {
    std::shared_ptr<TcpCommonObject> object = makeProtocolObject(version, owner_, settings_);
    if (!object) {
        throw VersionError("the peer speaks protocol version " + std::to_string(version));
    }
    // The limit is set before the object is published, so no other thread can get it without the
    // limit. An unknown version throws above and leaves protocol_ as it was.
    if (speedLimit_) {
        object->setSpeedLimit(true);
    }
    std::lock_guard guard(mutex_);
    protocol_ = std::move(object);
}

void PeerSession::reset() {
    std::lock_guard guard(mutex_);
    protocol_.reset();
}

bool PeerSession::handleNextPacket(Connection& connection) {
    std::array<uint8_t, kPacketHeaderSize> bytes{};
    connection.readExact(bytes.data(), bytes.size());
    const PacketHeader header = PacketHeader::decode(bytes);
    if (!header.hasMagic()) {
        Log::write("Compare %s", header.magicText().c_str());
        return false;
    }
    // Keep-alives carry Version 0 and never choose the version.
    if (header.messageType == kKeepAlive) {
        if (header.command == kPing) {
            connection.write(PacketHeader::keepAlive(kPong).encode());
        }
        return true;
    }
    std::shared_ptr<TcpCommonObject> object = protocol();
    if (!object) {
        choose(header.version);
        object = protocol();
    }
    // The parser runs on this thread and without mutex_ held; it reads the packet's body itself,
    // since just the header has been taken here.
    switch (header.messageType) {
        case kCommand:
            Log::write("Execute : COMMAND : %d", header.command);
            object->parseCommand(connection, header);
            break;
        case kResult:
            Log::write("Execute : RESULT : %d", header.command);
            object->parseResult(connection, header);
            break;
        default:
            break;
    }
    return true;
}

}  // namespace rurovaz::tobrel
