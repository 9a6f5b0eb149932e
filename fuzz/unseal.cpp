// Sealed records from a peer: an optional seed header, then records framed by
// their length words, unsealed into a fixed buffer. Also checks that any input
// survives a seal and unseal unchanged.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "common/cipher/SealedCipher.h"
#include "tests/common/cipher/CipherTestData.h"

using rurovaz::SealedCipher;
using rurovaz::UnsealResult;

namespace {

void unsealFramedRecords(SealedCipher& cipher, std::span<const uint8_t> input) {
    std::array<uint8_t, 2048> destination{};
    // The whole input first goes in as one record, whatever its length word says, since the loop
    // below only passes spans cut to that length. Failure is allowed, so the result is dropped.
    cipher.unseal(input, destination);
    while (input.size() >= 4) {
        const uint32_t length = cipher.recordLength(input.first<4>());
        // The upper bound keeps first(length) and subspan(length) inside the input: with 10 bytes
        // left, a length of 12 ends the walk. A record that fails to unseal does not.
        if (length < SealedCipher::kMinRecordLength || length > input.size()) {
            return;
        }
        const UnsealResult result = cipher.unseal(input.first(length), destination);
        if (result.ok() && result.payloadSize() > destination.size()) {
            __builtin_trap();
        }
        input = input.subspan(length);
    }
}

// Both ciphers start from the same constants and neither reads a seed header, so they agree from
// the first record.
void checkRoundTrip(const rurovaz::CipherConstants& constants, std::span<const uint8_t> payload) {
    SealedCipher sender(constants);
    SealedCipher receiver(constants);
    const std::vector<uint8_t> record = sender.seal(payload);
    // Exactly the payload's size, so a write even one byte past it leaves the vector's storage.
    std::vector<uint8_t> destination(payload.size());
    const UnsealResult result = receiver.unseal(record, destination);
    if (!result.ok() || result.payloadSize() != payload.size() ||
        !std::equal(payload.begin(), payload.end(), destination.begin())) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const rurovaz::CipherConstants constants = rurovaz::test::cipherTestConstants();
    const std::span<const uint8_t> input(data, size);

    SealedCipher cipher(constants);
    // The size test comes first because input[0] needs a byte to read. That byte stays part of the
    // header: 3 selects it, 2 does not.
    if (input.size() >= SealedCipher::kSeedHeaderSize && (input[0] & 1) != 0) {
        cipher.readSeedHeader(input.first<SealedCipher::kSeedHeaderSize>());
        unsealFramedRecords(cipher, input.subspan(SealedCipher::kSeedHeaderSize));
    } else {
        unsealFramedRecords(cipher, input);
    }
    checkRoundTrip(constants, input);
    return 0;
}
