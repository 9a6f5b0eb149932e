/*
 * Turns a key into RC4's starting permutation by swapping through an identity table.
 */
#include "common/cipher/Rc4.h"

#include "common/core/Exception.h"

namespace rurovaz {

Rc4::Permutation Rc4::schedule(std::span<const uint8_t> key) {
    // An empty key would make the modulo below divide by zero; bytes past the 256th would go
    // unread.
    if (key.empty() || key.size() > 256) {
        throw Exception("RC4 key must hold 1 to 256 bytes");
    }
    Permutation s;
    for (size_t i = 0; i < s.size(); ++i) {
        s[i] = static_cast<uint8_t>(i);
    }
    uint8_t j = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        j = static_cast<uint8_t>(j + s[i] + key[i % key.size()]);
        const uint8_t si = s[i];
        s[i] = s[j];
        s[j] = si;
    }
    return s;
}

}  // namespace rurovaz
