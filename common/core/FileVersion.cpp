/*
 * Finds the version text stamped into a program's bytes. readFileVersion() slides a window over
 * the file and hands it to findFileVersion(), which tries the strict parser after each marker
 * until one stamp is valid. A file that cannot be opened is logged; one without a valid stamp
 * gives an empty result silently.
 */
#include "common/core/FileVersion.h"

#include <array>
#include <cstdio>
#include <fstream>

#include "common/core/Log.h"

namespace rurovaz {
namespace {

constexpr int kVersionParts = 4;
constexpr unsigned kMaxPart = 65535;
// "65535.65535.65535.65535" and its NUL.
constexpr size_t kMaxVersionText = 24;

// The version right after a marker: four dot-separated decimal parts ended by NUL.
std::optional<std::string> parseStampedVersion(std::string_view text) {
    std::array<unsigned, kVersionParts> parts{};
    size_t at = 0;
    for (int part = 0; part < kVersionParts; ++part) {
        const size_t start = at;
        unsigned value = 0;
        // At most five digits keep the value at 99999 or less, so it cannot overflow before the
        // range check. A sixth digit then fails the separator test.
        while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - start < 5) {
            value = value * 10 + static_cast<unsigned>(text[at] - '0');
            ++at;
        }
        if (at == start || value > kMaxPart || at >= text.size()) {
            return std::nullopt;
        }
        const char expected = part + 1 < kVersionParts ? '.' : '\0';
        if (text[at] != expected) {
            return std::nullopt;
        }
        ++at;
        parts[static_cast<size_t>(part)] = value;
    }
    char out[kMaxVersionText];
    std::snprintf(out, sizeof out, "%u.%u.%u.%u", parts[0], parts[1], parts[2], parts[3]);
    return std::string(out);
}

}  // namespace

std::optional<std::string> findFileVersion(std::string_view bytes) {
    for (size_t at = bytes.find(kFileVersionMarker); at != std::string_view::npos;
         at = bytes.find(kFileVersionMarker, at + 1)) {
        if (auto version = parseStampedVersion(bytes.substr(at + kFileVersionMarker.size()))) {
            return version;
        }
    }
    return std::nullopt;
}

std::optional<std::string> readFileVersion(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        Log::write("no version: %s cannot be opened", file.c_str());
        return std::nullopt;
    }
    // Read in blocks; each block starts with the tail of the one before, so a
    // stamp that straddles two blocks is still found whole.
    constexpr size_t kBlock = 1 << 20;
    // 21 marker bytes plus 24 for the longest version and its NUL make 45, so a stamp cut off at a
    // block's end is kept from its first byte.
    constexpr size_t kOverlap = kFileVersionMarker.size() + kMaxVersionText;
    std::string window;
    std::string block(kBlock, '\0');
    while (in) {
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        // The last read usually comes up short and fails the stream, but its bytes still count.
        const size_t got = static_cast<size_t>(in.gcount());
        if (got == 0) {
            break;
        }
        window.append(block, 0, got);
        if (auto version = findFileVersion(window)) {
            return version;
        }
        if (window.size() > kOverlap) {
            window.erase(0, window.size() - kOverlap);
        }
    }
    return std::nullopt;
}

}  // namespace rurovaz
