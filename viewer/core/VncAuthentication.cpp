/*
 * Computes the reply to a VNC password challenge with OpenSSL. The password becomes a DES key with
 * the bits of each byte mirrored, and the challenge is encrypted as two separate 8-byte blocks.
 * Any failure in OpenSSL ends in a SessionError, so no partial response is returned.
 */
#include "viewer/core/VncAuthentication.h"

#include <openssl/evp.h>

#include <algorithm>
#include <memory>

#include "viewer/core/SessionError.h"

namespace rurovaz::viewer {
namespace {

uint8_t reversedBits(uint8_t byte) {
    uint8_t result = 0;
    for (int i = 0; i < 8; ++i) {
        // Takes bits from the lowest up and pushes each in from the right, so 0x61 (01100001)
        // becomes 0x86 (10000110).
        result = static_cast<uint8_t>((result << 1) | ((byte >> i) & 1));
    }
    return result;
}

}  // namespace

std::array<uint8_t, 16> vncAuthenticationResponse(std::string_view password, const std::array<uint8_t, 16>& challenge) {
    // Triple DES with its three keys equal is single DES, and it needs no legacy provider.
    std::array<uint8_t, 24> key{};
    for (size_t i = 0; i < 8 && i < password.size(); ++i) {
        key[i] = reversedBits(static_cast<uint8_t>(password[i]));
    }
    // Triple DES encrypts, decrypts and encrypts again; with equal keys the first two steps cancel
    // out and one encryption remains.
    std::copy_n(key.begin(), 8, key.begin() + 8);
    std::copy_n(key.begin(), 8, key.begin() + 16);

    const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(),
                                                                                  EVP_CIPHER_CTX_free);
    std::array<uint8_t, 16> response{};
    int written = 0;
    // The chain stops at the first failure, a null context included. With padding off, 16 bytes in
    // give 16 bytes out, so no final call is needed.
    const bool ok = context &&
                    EVP_EncryptInit_ex(context.get(), EVP_des_ede3_ecb(), nullptr, key.data(), nullptr) == 1 &&
                    EVP_CIPHER_CTX_set_padding(context.get(), 0) == 1 &&
                    EVP_EncryptUpdate(context.get(), response.data(), &written, challenge.data(),
                                      static_cast<int>(challenge.size())) == 1 &&
                    written == static_cast<int>(response.size());
    if (!ok) {
        throw SessionError("VNC Authentication: DES is not available");
    }
    return response;
}

}  // namespace rurovaz::viewer
