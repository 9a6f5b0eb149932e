#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace rurovaz::viewer {

// The connection as the session sees it: whole messages out, exact byte counts
// in. Both throw on failure; a message passed to sendAll() goes out unbroken
// even when two threads send at once.
class ByteStream {
public:
    virtual ~ByteStream() = default;

    virtual void sendAll(std::span<const uint8_t> bytes) = 0;
    virtual void receiveExactly(std::span<uint8_t> buffer) = 0;

    void send(const std::vector<uint8_t>& bytes) { sendAll(bytes); }
};

}  // namespace rurovaz::viewer
