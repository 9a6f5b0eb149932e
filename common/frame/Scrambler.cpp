/*
 * XORs bytes with a repeating key, either in place or on a copy that the in-place overload then
 * processes.
 */
#include "common/frame/Scrambler.h"

#include "common/core/Exception.h"

namespace rurovaz {

Scrambler::Scrambler(std::string key) : key_(std::move(key)) {
    // apply() takes the index modulo the key length, which would divide by zero here.
    if (key_.empty()) {
        throw Exception("the scrambler key is empty");
    }
}

void Scrambler::apply(std::span<char> bytes) const {
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>(bytes[i] ^ key_[i % key_.size()]);
    }
}

std::string Scrambler::apply(std::string_view bytes) const {
    std::string result(bytes);
    apply(std::span<char>(result));
    return result;
}

}  // namespace rurovaz
