#pragma once

#include <array>
#include <optional>

#include "voice/engine/PcmWaveOut.h"
#include "voice/engine/SoundStream.h"
#include "voice/engine/SoundWire.h"

namespace rurovaz::ambrix {

// The receiving half of a sound connection, as both roles run it: one length,
// then a keep-alive, a junk length (skipped without a body, the next four
// bytes are the next length) or a packet for the player.
class PacketReceiver {
public:
    // The log texts of one role; each failure text is followed by the error's text.
    struct Texts {
        const char* lengthFailure;
        const char* lengthRead;  // after a length was read; nullptr: nothing
        const char* keepAlive;
        const char* junk;  // followed by the length
        const char* bodyFailure;
        const char* noPlayer;
        const char* playerFailure;
    };
    static const Texts kClientTexts;
    static const Texts kServerTexts;

    // `player` may be null: packets are then only logged.
    PacketReceiver(SoundStream& stream, PcmWaveOut* player, const Texts& texts)
        : stream_(stream), player_(player), texts_(texts) {}

    // Reads one length and whatever follows it; the fault of a failed read, logged, else nothing.
    std::optional<StreamFault> receiveOne();

private:
    SoundStream& stream_;
    PcmWaveOut* player_;
    const Texts& texts_;
    std::array<uint8_t, kMaxPacketLength> body_{};
};

}  // namespace rurovaz::ambrix
