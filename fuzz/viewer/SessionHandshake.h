#pragma once

#include <cstdint>
#include <vector>

#include "common/cipher/SealedCipher.h"

namespace rurovaz::fuzz {

// The agent's records of one session with the test cipher constants and seeds:
// sealed as the agent seals them and unsealed by a copy of the viewer's
// cipher, so the rectangle mask the viewer holds is known at every point.
class AgentRecords {
public:
    AgentRecords();

    std::vector<uint8_t> seal(const std::vector<uint8_t>& payload);
    uint16_t viewerMask() const { return viewer_.rectangleMask(); }

private:
    SealedCipher agent_;
    SealedCipher viewer_;
};

// What an agent at `level` sends through a whole hand-shake: the greeting, the
// peer-info reply (carrying the test seeds, which below level 16 the viewer
// takes from its arguments instead), the sealed ServerInit of a 64 x 48 desktop
// named "P" with two addresses, the capture-driver byte and, below level 26,
// an empty capability block.
std::vector<uint8_t> sessionHandshake(int level, AgentRecords& records);

}  // namespace rurovaz::fuzz
