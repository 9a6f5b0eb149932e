#pragma once

#include <cstdint>

#include "platform/ipc/UnixSocket.h"

namespace rurovaz::test {

// A socket listening on a free port of 127.0.0.1, for the far side of a test.
struct LoopbackListener {
    platform::UniqueFd socket;
    uint16_t port = 0;
};

// Throws platform::TcpError when no port can be had.
LoopbackListener listenOnLoopback(int backlog = 1);

// A port of 127.0.0.1 that was free when asked: nobody listens there.
uint16_t freeLoopbackPort();

}  // namespace rurovaz::test
