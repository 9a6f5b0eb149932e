#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace rurovaz::viewer {

// VNC Authentication's answer to the server's 16-byte challenge: the challenge
// encrypted with DES, keyed with the first eight bytes of the password (zero
// padded), each key byte's bits in reverse order.
std::array<uint8_t, 16> vncAuthenticationResponse(std::string_view password, const std::array<uint8_t, 16>& challenge);

}  // namespace rurovaz::viewer
