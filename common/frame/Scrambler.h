#pragma once

#include <span>
#include <string>
#include <string_view>

namespace rurovaz {

// The repeating-key XOR that hides server frames and the agent's clipboard
// text: byte i is XORed with key byte (i mod key length). Scrambling and
// unscrambling are the same operation, always counted from the first byte.
class Scrambler {
public:
    // Throws Exception for an empty key.
    explicit Scrambler(std::string key);

    void apply(std::span<char> bytes) const;
    std::string apply(std::string_view bytes) const;

private:
    std::string key_;
};

}  // namespace rurovaz
