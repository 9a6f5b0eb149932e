// The viewer's argument text comes from a file another process wrote.
// Input: one byte giving the key's length (mod 17), the key, then the text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/text/ArgumentText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    if (input.empty()) {
        return 0;
    }
    const size_t keyLength = std::min<size_t>(static_cast<uint8_t>(input[0]) % 17, input.size() - 1);
    const std::string_view key = input.substr(1, keyLength);
    const std::string_view text = input.substr(1 + keyLength);

    const auto value = rurovaz::ArgumentText::find(text, key);
    if (value && value->size() > text.size()) {
        __builtin_trap();
    }
    return 0;
}
