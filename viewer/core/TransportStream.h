#pragma once

#include <atomic>
#include <memory>

#include "viewer/core/ByteStream.h"

namespace rurovaz::viewer {

// The session's view of its connection: the socket's stream until a standard
// server's security type puts TLS over it, then the TLS stream. The upgrade
// happens on the session thread during the hand-shake, before the window sends
// anything.
class TransportStream final : public ByteStream {
public:
    explicit TransportStream(ByteStream& plain) : current_(&plain) {}

    void sendAll(std::span<const uint8_t> bytes) override { current_.load()->sendAll(bytes); }
    void receiveExactly(std::span<uint8_t> buffer) override { current_.load()->receiveExactly(buffer); }

    // From now on everything goes through `secured`, which sits over the plain stream.
    void upgrade(std::unique_ptr<ByteStream> secured) {
        secured_ = std::move(secured);
        current_ = secured_.get();
    }

private:
    std::unique_ptr<ByteStream> secured_;
    std::atomic<ByteStream*> current_;
};

}  // namespace rurovaz::viewer
