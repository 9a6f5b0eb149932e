/*
 * Seals payloads into enciphered records, unseals them, and carries new seeds in an enciphered
 * header. The generators supply the length mask, check value, padding count and stream start of
 * the next record, so both ends must process one direction's records in the same order without a
 * gap. seal() takes the digest over plain bytes and enciphers last. unseal() tests the two leading
 * words first, deciphers a copy, and advances its generators only after the digest and destination
 * size pass. Re-keying replaces generator states and the padding source but keeps the key
 * permutation.
 */
#include "common/cipher/SealedCipher.h"

#include <algorithm>

#include "common/cipher/Md5Digest.h"
#include "common/core/Exception.h"
#include "common/core/StringStorage.h"

namespace rurovaz {

namespace {

constexpr size_t kPlainPrefix = 8;  // length and check words travel as they are
constexpr size_t kDigestSize = 4;

// Each byte is widened before its shift, because a byte of 0x80 or more shifted by 24 as an int
// would reach the sign bit.
uint32_t loadLe32(const uint8_t* bytes) {
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
           static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

void storeLe32(uint8_t* bytes, uint32_t value) {
    bytes[0] = static_cast<uint8_t>(value);
    bytes[1] = static_cast<uint8_t>(value >> 8);
    bytes[2] = static_cast<uint8_t>(value >> 16);
    bytes[3] = static_cast<uint8_t>(value >> 24);
}

// Gives 0 to 7 from the low three bits: 6 gives 7, and 7 wraps to 0. Both ends derive the count,
// so the record does not store it.
size_t paddingLength(const SmallGenerator& padding) { return (padding.value() + 1) & 7u; }

// Bit 31 of the word is cleared. Length 20 with generator value 5 gives 0x7FFFFFEE, which
// decodeLength() turns back into 20 with the same value.
uint32_t encodeLength(uint32_t length, const SmallGenerator& lengthGenerator) {
    return (~length ^ lengthGenerator.value()) & SealedCipher::kMaxRecordLength;
}

uint32_t decodeLength(uint32_t lengthWord, const SmallGenerator& lengthGenerator) {
    return (~lengthGenerator.value() ^ lengthWord) & SealedCipher::kMaxRecordLength;
}

Rc4::Permutation scheduleKeyText(const std::string& keyText) {
    if (keyText.size() < SealedCipher::kKeyLength) {
        throw Exception(StringStorage::format("cipher key text holds %zu characters, at least %zu are needed",
                                              keyText.size(), SealedCipher::kKeyLength)
                            .str());
    }
    const auto* key = reinterpret_cast<const uint8_t*>(keyText.data());
    return Rc4::schedule(std::span<const uint8_t>(key, SealedCipher::kKeyLength));
}

}  // namespace

const char* toString(UnsealError error) {
    switch (error) {
        case UnsealError::BadCheck:
            return "bad check";
        case UnsealError::TooShort:
            return "too short";
        case UnsealError::LengthMismatch:
            return "length mismatch";
        case UnsealError::BadLength:
            return "bad length";
        case UnsealError::BadDigest:
            return "bad digest";
        case UnsealError::PayloadTooLarge:
            return "payload too large";
    }
    return "unknown";
}

const char* toString(SeedHeaderStatus status) {
    switch (status) {
        case SeedHeaderStatus::Ok:
            return "ok";
        case SeedHeaderStatus::BadDigest:
            return "bad digest";
        case SeedHeaderStatus::BadVersion:
            return "bad version";
    }
    return "unknown";
}

// Replaces states only; the addends and multipliers set at construction stay.
void SealedCipher::GeneratorSet::setStates(const CipherSeeds& seeds) {
    length.setState(seeds.length);
    check.setState(seeds.check);
    padding.setState(seeds.padding);
    stream.setState(seeds.stream);
}

void SealedCipher::GeneratorSet::stepAll() {
    length.step();
    check.step();
    padding.step();
    stream.step();
}

// receive_ is copied from send_, so send_ must stay declared before it in the class.
SealedCipher::SealedCipher(const CipherConstants& constants)
    : permutation_(scheduleKeyText(constants.key)),
      send_{SmallGenerator(constants.length), SmallGenerator(constants.check), SmallGenerator(constants.padding),
            SmallGenerator(constants.stream)},
      paddingSource_(constants.paddingSeed),
      receive_(send_) {}

void SealedCipher::rekey(const CipherSeeds& seeds) {
    // Holding both locks keeps a record from being processed while only one direction has its new
    // seeds.
    std::scoped_lock lock(sendMutex_, receiveMutex_);
    send_.setStates(seeds);
    receive_.setStates(seeds);
    paddingSource_ = R250(seeds.paddingSource);
}

// Enciphering and deciphering are the same walk: RC4 restarts from the key
// permutation, and every 4 bytes the stream generator reseeds the accumulator
// that the RC4 output bytes are summed into.
void SealedCipher::applyRecordStream(std::span<uint8_t> record, SmallGenerator& stream) const {
    Rc4 rc4(permutation_);
    uint32_t accumulator = 0;
    for (size_t p = 0; p < record.size(); ++p) {
        const uint8_t output = rc4.next();
        // The generator steps once per started group of 4, the plain first 8 bytes included, so a
        // 20-byte record steps it 5 times. Byte 10 is XORed with bits 16 to 23 of the third value
        // plus the RC4 outputs for bytes 8, 9 and 10.
        if (p % 4 == 0) {
            stream.step();
            accumulator = stream.value();
        }
        if (p >= kPlainPrefix) {
            accumulator += output;
            record[p] ^= static_cast<uint8_t>(accumulator >> (8 * (p % 4)));
        }
    }
}

// Only the bytes at multiples of 4 change: the RC4 byte is XORed in as the low
// byte of a 32-bit word, whose upper bytes are zero.
void SealedCipher::applyHeaderStream(std::span<uint8_t, kSeedHeaderSize> header) const {
    Rc4 rc4(permutation_);
    // The first RC4 byte goes to the version at offset 4 and the fifth to offset 8; those between
    // are drawn only to keep that spacing. The size word in front stays plain.
    for (size_t p = 4; p < header.size(); ++p) {
        const uint8_t output = rc4.next();
        if (p % 4 == 0) {
            header[p] ^= output;
        }
    }
}

std::vector<uint8_t> SealedCipher::seal(std::span<const uint8_t> payload) {
    // Leaves room for the largest padding, so the length fits in 31 bits whatever the generator
    // gives.
    if (payload.size() > kMaxRecordLength - kMinRecordLength - kMaxPadding) {
        throw Exception(StringStorage::format("payload of %zu bytes is too long to seal", payload.size()).str());
    }
    std::lock_guard<std::mutex> lock(sendMutex_);
    const size_t padding = paddingLength(send_.padding);
    const size_t length = payload.size() + padding + kMinRecordLength;

    // Allocated before anything advances, so running out of memory here leaves the send set
    // unmoved.
    std::vector<uint8_t> record(length);
    const uint32_t lengthWord = encodeLength(static_cast<uint32_t>(length), send_.length);
    storeLe32(&record[0], lengthWord);
    storeLe32(&record[4], send_.check.value() ^ lengthWord);
    for (size_t i = 0; i < padding; ++i) {
        record[kPlainPrefix + i] = static_cast<uint8_t>(paddingSource_.next());
    }
    std::copy(payload.begin(), payload.end(), record.begin() + static_cast<ptrdiff_t>(kPlainPrefix + padding));
    const size_t digestOffset = length - kDigestSize;
    storeLe32(&record[digestOffset], Md5Digest::word(std::span<const uint8_t>(record.data(), digestOffset)));

    // Runs once the digest is in place, so the digest is enciphered too. The stream generator
    // advances here and once more in stepAll(); unseal() must repeat both.
    applyRecordStream(record, send_.stream);
    send_.stepAll();
    return record;
}

// Gives the right length only for the next expected record, once unseal() has accepted the one
// before it.
uint32_t SealedCipher::recordLength(std::span<const uint8_t, 4> lengthWord) const {
    std::lock_guard<std::mutex> lock(receiveMutex_);
    return decodeLength(loadLe32(lengthWord.data()), receive_.length);
}

UnsealResult SealedCipher::unseal(std::span<const uint8_t> record, std::span<uint8_t> destination) {
    if (record.size() < kPlainPrefix) {
        return UnsealResult::failed(UnsealError::TooShort);
    }
    std::lock_guard<std::mutex> lock(receiveMutex_);
    const uint32_t lengthWord = loadLe32(&record[0]);
    const uint32_t checkWord = loadLe32(&record[4]);
    if ((lengthWord ^ checkWord) != receive_.check.value()) {
        return UnsealResult::failed(UnsealError::BadCheck);
    }
    const size_t length = decodeLength(lengthWord, receive_.length);
    if (length < kMinRecordLength) {
        return UnsealResult::failed(UnsealError::TooShort);
    }
    if (record.size() != length) {
        return UnsealResult::failed(UnsealError::LengthMismatch);
    }
    const size_t padding = paddingLength(receive_.padding);
    // Keeps the unsigned payload size below from wrapping: with padding 5, a 16-byte record is
    // refused because 17 are needed.
    if (length < padding + kMinRecordLength) {
        return UnsealResult::failed(UnsealError::BadLength);
    }

    // Work on copies, so that a refused record leaves the receive set as it was.
    std::vector<uint8_t> plain(record.begin(), record.end());
    SmallGenerator stream = receive_.stream;
    applyRecordStream(plain, stream);
    const size_t digestOffset = length - kDigestSize;
    if (Md5Digest::word(std::span<const uint8_t>(plain.data(), digestOffset)) != loadLe32(&plain[digestOffset])) {
        return UnsealResult::failed(UnsealError::BadDigest);
    }
    const size_t payloadSize = length - padding - kMinRecordLength;
    // Tested before the copy and before any generator moves, so the same record can be unsealed
    // again into a larger destination.
    if (payloadSize > destination.size()) {
        return UnsealResult::failed(UnsealError::PayloadTooLarge);
    }

    std::copy_n(plain.begin() + static_cast<ptrdiff_t>(kPlainPrefix + padding), payloadSize, destination.begin());
    receive_.stream = stream;
    receive_.stepAll();
    return UnsealResult::delivered(payloadSize);
}

SeedHeaderStatus SealedCipher::readSeedHeader(std::span<const uint8_t, kSeedHeaderSize> header) {
    SeedHeader plain;
    std::copy(header.begin(), header.end(), plain.begin());
    // The header stream is a plain XOR, so the call that enciphers also deciphers.
    applyHeaderStream(plain);
    const size_t digestOffset = kSeedHeaderSize - kDigestSize;
    if (Md5Digest::word(std::span<const uint8_t>(plain.data(), digestOffset)) != loadLe32(&plain[digestOffset])) {
        return SeedHeaderStatus::BadDigest;
    }
    if (plain[4] != kSeedHeaderVersion) {
        return SeedHeaderStatus::BadVersion;
    }
    rekey(CipherSeeds{loadLe32(&plain[5]), loadLe32(&plain[9]), loadLe32(&plain[13]), loadLe32(&plain[17]),
                      loadLe32(&plain[21])});
    return SeedHeaderStatus::Ok;
}

// The size word is at offset 0, the version at 4, the seeds at 5 to 24 and the digest at 25, 29
// bytes in all. The digest covers the bytes before enciphering.
SealedCipher::SeedHeader SealedCipher::writeSeedHeader(const CipherSeeds& seeds) const {
    SeedHeader header{};
    storeLe32(&header[0], kSeedHeaderSize);
    header[4] = kSeedHeaderVersion;
    storeLe32(&header[5], seeds.length);
    storeLe32(&header[9], seeds.check);
    storeLe32(&header[13], seeds.padding);
    storeLe32(&header[17], seeds.stream);
    storeLe32(&header[21], seeds.paddingSource);
    const size_t digestOffset = kSeedHeaderSize - kDigestSize;
    storeLe32(&header[digestOffset], Md5Digest::word(std::span<const uint8_t>(header.data(), digestOffset)));
    applyHeaderStream(header);
    return header;
}

uint16_t SealedCipher::rectangleMask() const {
    std::lock_guard<std::mutex> lock(receiveMutex_);
    return static_cast<uint16_t>(receive_.padding.value());
}

}  // namespace rurovaz
