#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

#include "common/cipher/R250.h"
#include "common/cipher/Rc4.h"
#include "common/cipher/SmallGenerator.h"
#include "common/settings/ServiceSettings.h"

namespace rurovaz {

// The five seeds that re-key a cipher object, in their wire order S1..S5.
struct CipherSeeds {
    uint32_t length = 0;         // S1: state of both length generators
    uint32_t check = 0;          // S2: state of both check generators
    uint32_t padding = 0;        // S3: state of both padding generators
    uint32_t stream = 0;         // S4: state of both stream generators
    uint32_t paddingSource = 0;  // S5: seed of a new padding source

    bool operator==(const CipherSeeds&) const = default;
};

// Why a record was refused. Callers treat every kind alike (nothing delivered);
// the kind is for logs and tests.
enum class UnsealError {
    BadCheck,         // length word XOR check word is not the check generator's value
    TooShort,         // the length word decodes below 12 (or fewer than 8 bytes were given)
    LengthMismatch,   // the bytes given are not exactly the decoded length
    BadLength,        // the decoded length leaves no room for the padding
    BadDigest,        // the digest word does not match
    PayloadTooLarge,  // the payload does not fit the destination
};

const char* toString(UnsealError error);

class UnsealResult {
public:
    static UnsealResult delivered(size_t payloadSize) { return UnsealResult(payloadSize, UnsealError{}, true); }
    static UnsealResult failed(UnsealError error) { return UnsealResult(0, error, false); }

    bool ok() const { return ok_; }
    // Bytes written to the destination; 0 when not ok().
    size_t payloadSize() const { return payloadSize_; }
    // Meaningful only when !ok().
    UnsealError error() const { return error_; }

private:
    UnsealResult(size_t payloadSize, UnsealError error, bool ok) : payloadSize_(payloadSize), error_(error), ok_(ok) {}

    size_t payloadSize_;
    UnsealError error_;
    bool ok_;
};

enum class SeedHeaderStatus {
    Ok,
    BadDigest,
    BadVersion,
};

const char* toString(SeedHeaderStatus status);

// The cipher object that seals payloads into records and unseals them again,
// and reads and writes the seed header that starts a hand-over file.
//
// A record: length word, check word, 0-7 padding bytes, payload, digest word;
// everything after the first 8 bytes is enciphered with a stream that mixes
// RC4 output (restarted for every record) with a small generator. Both ends
// hold a send set and a receive set of generators; each record advances the set
// it used, so one end's send set tracks the other end's receive set.
//
// Threads: seal() uses only the send set and the padding source; unseal(),
// recordLength() and rectangleMask() use only the receive set. Each direction
// has its own lock, so one thread may seal while another unseals. rekey() and
// readSeedHeader() take both locks. Records of one direction must still come
// from one thread at a time, in order: recordLength() then unseal() is not
// atomic.
class SealedCipher {
public:
    static constexpr size_t kKeyLength = 16;
    static constexpr size_t kMinRecordLength = 12;  // length, check and digest words
    static constexpr size_t kMaxPadding = 7;
    static constexpr uint32_t kMaxRecordLength = 0x7FFFFFFF;
    static constexpr size_t kSeedHeaderSize = 29;
    static constexpr uint8_t kSeedHeaderVersion = 2;

    using SeedHeader = std::array<uint8_t, kSeedHeaderSize>;

    // Schedules the key (the first 16 characters of the key text) and sets
    // every generator and the padding source to its constant start.
    explicit SealedCipher(const CipherConstants& constants);

    SealedCipher(const SealedCipher&) = delete;
    SealedCipher& operator=(const SealedCipher&) = delete;

    void rekey(const CipherSeeds& seeds);

    // The record for `payload`; advances the send set.
    std::vector<uint8_t> seal(std::span<const uint8_t> payload);

    // The record length announced by a record's first 4 bytes, decoded with the
    // receive set (not advanced). Below kMinRecordLength the record is invalid.
    uint32_t recordLength(std::span<const uint8_t, 4> lengthWord) const;

    // Checks and deciphers `record` (exactly the announced length) and copies
    // its payload to the start of `destination`. On success the receive set
    // advances; on any error neither the receive set nor the destination changes.
    UnsealResult unseal(std::span<const uint8_t> record, std::span<uint8_t> destination);

    // Deciphers and checks a seed header; re-keys with its seeds when it is sound.
    SeedHeaderStatus readSeedHeader(std::span<const uint8_t, kSeedHeaderSize> header);

    // The enciphered seed header that carries `seeds`. Does not re-key.
    SeedHeader writeSeedHeader(const CipherSeeds& seeds) const;

    // The low 16 bits of the receive padding generator's value (not advanced).
    uint16_t rectangleMask() const;

private:
    struct GeneratorSet {
        SmallGenerator length;
        SmallGenerator check;
        SmallGenerator padding;
        SmallGenerator stream;

        void setStates(const CipherSeeds& seeds);
        void stepAll();
    };

    void applyRecordStream(std::span<uint8_t> record, SmallGenerator& stream) const;
    void applyHeaderStream(std::span<uint8_t, kSeedHeaderSize> header) const;

    const Rc4::Permutation permutation_;

    mutable std::mutex sendMutex_;
    GeneratorSet send_;
    R250 paddingSource_;

    mutable std::mutex receiveMutex_;
    GeneratorSet receive_;
};

}  // namespace rurovaz
