/*
 * Computes MD5 digests through OpenSSL's one-shot call and folds them to 32 bits; a failed digest
 * throws, so word never folds a partial result.
 */
#include "common/cipher/Md5Digest.h"

#include <openssl/evp.h>

#include "common/core/Exception.h"

namespace rurovaz {

Md5Digest::Bytes Md5Digest::compute(std::span<const uint8_t> data) {
    Bytes digest{};
    unsigned int size = 0;
    // An empty span may carry a null pointer; OpenSSL wants a valid one.
    static const uint8_t kNothing = 0;
    const uint8_t* bytes = data.empty() ? &kNothing : data.data();
    if (EVP_Digest(bytes, data.size(), digest.data(), &size, EVP_md5(), nullptr) != 1 || size != digest.size()) {
        throw Exception("MD5 digest failed in OpenSSL");
    }
    return digest;
}

uint32_t Md5Digest::word(std::span<const uint8_t> data) {
    const Bytes digest = compute(data);
    uint32_t result = 0;
    for (size_t i = 0; i < digest.size(); ++i) {
        // Byte i lands in lane i % 4: bytes 1, 5, 9 and 13 all shift by 8 and XOR into bits 8 to
        // 15.
        result ^= static_cast<uint32_t>(digest[i]) << (8 * (i % 4));
    }
    return result;
}

}  // namespace rurovaz
