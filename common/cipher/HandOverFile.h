#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/cipher/SealedCipher.h"
#include "common/core/Exception.h"
#include "common/settings/ServiceSettings.h"

namespace rurovaz {

class HandOverFileError : public Exception {
public:
    enum class Kind {
        CannotOpen,   // missing or unreadable
        BadFile,      // too short to hold a record length, or a record length below 12
        BadRecord,    // the record does not unseal: refused, longer than the argument buffer, or cut short
        CannotWrite,  // the text does not fit, or the file could not be written
    };

    HandOverFileError(Kind kind, std::filesystem::path path, const std::string& reason);

    Kind kind() const { return kind_; }
    const std::filesystem::path& path() const { return path_; }
    const std::string& reason() const { return reason_; }

private:
    Kind kind_;
    std::filesystem::path path_;
    std::string reason_;
};

// The file in which the launcher leaves the viewer its argument text: a seed
// header, then one record sealed after re-keying with the header's seeds.
// Every read and write uses a fresh cipher object.
class HandOverFile {
public:
    // The viewer unseals into a buffer of this size.
    static constexpr size_t kArgumentCapacity = 2048;
    static constexpr size_t kMaxRecordLength =
        kArgumentCapacity + SealedCipher::kMinRecordLength + SealedCipher::kMaxPadding;
    static constexpr size_t kMaxFileSize = SealedCipher::kSeedHeaderSize + kMaxRecordLength;

    HandOverFile(std::filesystem::path path, CipherConstants constants);

    const std::filesystem::path& path() const { return path_; }

    // Writes beside the target and renames into place, so that a reader never
    // sees half a file.
    void write(const CipherSeeds& seeds, std::string_view argumentText) const;
    std::string read() const;

    // The same layout over bytes in memory; errors still name path().
    std::vector<uint8_t> encode(const CipherSeeds& seeds, std::string_view argumentText) const;
    // Bytes past the record are ignored, as a reader that stops there would.
    std::string decode(std::span<const uint8_t> bytes) const;

private:
    [[noreturn]] void fail(HandOverFileError::Kind kind, const std::string& reason) const;

    std::filesystem::path path_;
    CipherConstants constants_;
};

}  // namespace rurovaz
