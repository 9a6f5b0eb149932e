#pragma once

#include <cstdint>
#include <span>

namespace rurovaz::viewer {

// Extension messages that carry a sealed record: the 32-bit LE length of the payload, then the payload sealed.
// Any thread; the record is sealed and sent under one lock, so records leave in the order of the send set.
class AgentRecords {
public:
    virtual ~AgentRecords() = default;
    virtual void sendSealedExtension(uint8_t subtype, std::span<const uint8_t> payload) = 0;
};

}  // namespace rurovaz::viewer
