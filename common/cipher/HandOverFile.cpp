/*
 * Packs an argument text into a seed header followed by one sealed record, and unpacks it again,
 * in memory or through a file. Writing runs encode, then a temporary file, then a rename; reading
 * loads a bounded number of bytes and hands them to decode. Both directions start a new cipher
 * from the same constants, so no key state carries over between calls. Failures leave through
 * fail, whose kind tells an unopenable file, a malformed one, a refused record and a failed write
 * apart.
 */
#include "common/cipher/HandOverFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>

#include "common/core/Log.h"
#include "common/core/StringStorage.h"

namespace rurovaz {

namespace {

// The deleter drops the result of fclose, which is fine for reading; writeNewFile closes by hand
// because it needs that result.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

std::string errnoText(int errorNumber) { return std::strerror(errorNumber); }

// A name beside the target that no other writer picks.
std::filesystem::path temporaryPathFor(const std::filesystem::path& target) {
    std::random_device random;
    const std::string suffix = StringStorage::format(".tmp-%08x%08x", random(), random()).str();
    // Staying in the target's directory keeps the later rename within one file system, where it
    // can replace the target in one step.
    return target.parent_path() / (target.filename().string() + suffix);
}

// Creates `path` (never an existing file) holding `bytes`; removes it again when
// writing fails. Returns the failure text, empty on success.
std::string writeNewFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    // The "x" mode makes fopen fail if the name exists, so this early return must not remove
    // anything: the file there belongs to someone else.
    FileHandle file(std::fopen(path.c_str(), "wbx"));
    if (!file) {
        return "cannot create " + path.string() + ": " + errnoText(errno);
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
    // Saved now because the fclose below may overwrite errno.
    const int writeError = errno;
    // Buffered bytes may reach the disk only at fclose, so a full disk can show up here first.
    // release() gives up ownership, so the deleter does not close the file a second time.
    const bool closed = std::fclose(file.release()) == 0;
    if (written && closed) {
        return {};
    }
    const std::string error = "cannot write " + path.string() + ": " + errnoText(written ? errno : writeError);
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    return error;
}

}  // namespace

// The base class is built first, so path is still intact for the message when path_ later moves
// from it.
HandOverFileError::HandOverFileError(Kind kind, std::filesystem::path path, const std::string& reason)
    : Exception("hand-over file " + path.string() + ": " + reason),
      kind_(kind),
      path_(std::move(path)),
      reason_(reason) {}

HandOverFile::HandOverFile(std::filesystem::path path, CipherConstants constants)
    : path_(std::move(path)), constants_(std::move(constants)) {}

void HandOverFile::fail(HandOverFileError::Kind kind, const std::string& reason) const {
    throw HandOverFileError(kind, path_, reason);
}

std::vector<uint8_t> HandOverFile::encode(const CipherSeeds& seeds, std::string_view argumentText) const {
    if (argumentText.size() > kArgumentCapacity) {
        fail(HandOverFileError::Kind::CannotWrite,
             StringStorage::format("argument text of %zu bytes exceeds the %zu-byte argument buffer",
                                   argumentText.size(), kArgumentCapacity)
                 .str());
    }
    SealedCipher cipher(constants_);
    // The header has to be made before rekey, while the cipher still has its starting keys,
    // because decode reads it with a cipher in that same state. The record is sealed after rekey.
    const SealedCipher::SeedHeader header = cipher.writeSeedHeader(seeds);
    cipher.rekey(seeds);
    const std::vector<uint8_t> record = cipher.seal(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(argumentText.data()), argumentText.size()));

    std::vector<uint8_t> bytes(header.size() + record.size());
    std::copy(header.begin(), header.end(), bytes.begin());
    std::copy(record.begin(), record.end(), bytes.begin() + static_cast<ptrdiff_t>(header.size()));
    return bytes;
}

std::string HandOverFile::decode(std::span<const uint8_t> bytes) const {
    using Kind = HandOverFileError::Kind;
    constexpr size_t kHeaderSize = SealedCipher::kSeedHeaderSize;
    if (bytes.size() < kHeaderSize) {
        fail(Kind::BadFile, StringStorage::format("%zu bytes end inside the seed header", bytes.size()).str());
    }
    SealedCipher cipher(constants_);
    const SeedHeaderStatus header = cipher.readSeedHeader(bytes.first<kHeaderSize>());
    if (header != SeedHeaderStatus::Ok) {
        // The reader goes on with the starting keys; the record check decides.
        Log::write("hand-over file %s: seed header refused (%s)", path_.c_str(), toString(header));
    }
    const std::span<const uint8_t> rest = bytes.subspan(kHeaderSize);
    if (rest.size() < 4) {
        fail(Kind::BadFile, StringStorage::format("%zu bytes end before the record length", bytes.size()).str());
    }
    // The length counts its own four bytes, since unseal below gets rest.first(length) from the
    // same starting point.
    const uint32_t length = cipher.recordLength(rest.first<4>());
    if (length < SealedCipher::kMinRecordLength) {
        fail(Kind::BadFile,
             StringStorage::format("record length %u is below %zu", length, SealedCipher::kMinRecordLength).str());
    }
    // A record that cannot fit the argument buffer, or that the file cuts short, cannot unseal: the
    // reader gets an empty text as for any other refused record, not a "bad file".
    if (length > kMaxRecordLength) {
        fail(Kind::BadRecord,
             StringStorage::format("record length %u exceeds the %zu-byte limit", length, kMaxRecordLength).str());
    }
    // With a length of 40 and only 30 bytes left, this throws BadRecord; without it,
    // rest.first(length) would run past the span.
    if (rest.size() < length) {
        fail(Kind::BadRecord,
             StringStorage::format("record of %u bytes is cut off after %zu bytes", length, rest.size()).str());
    }

    std::vector<uint8_t> text(kArgumentCapacity);
    const UnsealResult result = cipher.unseal(rest.first(length), text);
    if (!result.ok()) {
        fail(Kind::BadRecord, StringStorage::format("record refused (%s)", toString(result.error())).str());
    }
    // The explicit size cuts off the unused part of the buffer and keeps any zero bytes inside the
    // text.
    return std::string(reinterpret_cast<const char*>(text.data()), result.payloadSize());
}

std::string HandOverFile::read() const {
    FileHandle file(std::fopen(path_.c_str(), "rb"));
    if (!file) {
        fail(HandOverFileError::Kind::CannotOpen, "cannot be opened: " + errnoText(errno));
    }
    // Anything past the longest valid file is never looked at.
    std::vector<uint8_t> bytes(kMaxFileSize);
    // A short count is normal, as most files are below the limit; only ferror tells a read error
    // from the end of the file.
    const size_t size = std::fread(bytes.data(), 1, bytes.size(), file.get());
    if (std::ferror(file.get())) {
        fail(HandOverFileError::Kind::CannotOpen, "cannot be read: " + errnoText(errno));
    }
    // Without the shrink, decode would take the buffer's trailing zeros for file content and its
    // length checks would miss a truncated file. An empty file arrives as zero bytes and ends as
    // BadFile.
    bytes.resize(size);
    return decode(bytes);
}

void HandOverFile::write(const CipherSeeds& seeds, std::string_view argumentText) const {
    // Encoding comes first, so a text that is too long throws before any file is created.
    const std::vector<uint8_t> bytes = encode(seeds, argumentText);
    const std::filesystem::path temporary = temporaryPathFor(path_);
    std::string error = writeNewFile(temporary, bytes);
    if (error.empty()) {
        std::error_code renameError;
        std::filesystem::rename(temporary, path_, renameError);
        if (renameError) {
            std::error_code ignored;
            // The target keeps its earlier content when the rename fails; only the temporary file
            // is cleaned up.
            std::filesystem::remove(temporary, ignored);
            error = "cannot rename " + temporary.string() + " into place: " + renameError.message();
        }
    }
    if (!error.empty()) {
        fail(HandOverFileError::Kind::CannotWrite, error);
    }
}

}  // namespace rurovaz
