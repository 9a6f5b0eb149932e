#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "common/settings/ServiceSettings.h"

// What the sound module puts on its TCP connection: a hand-shake from the
// connecting side, then in both directions 4-byte little-endian lengths, each
// followed by one Opus packet; a length of 0 is a keep-alive without body.
namespace rurovaz::ambrix {

inline constexpr size_t kLengthSize = 4;
inline constexpr int32_t kMaxPacketLength = 512;

// Kind-S start marker, CID and long end marker in the legacy code page, less
// the text's last three bytes: 21 + CID length + 19 bytes, nothing around it.
std::string soundHandshake(const RelayMarkers& markers, const std::string& cid, const std::string& codePage);

std::array<uint8_t, kLengthSize> encodeLength(int32_t length);
int32_t decodeLength(const std::array<uint8_t, kLengthSize>& bytes);

// Lengths outside 1 to 512 (and not 0) are junk: logged, skipped without a body.
inline bool isPacketLength(int32_t length) { return length >= 1 && length <= kMaxPacketLength; }

}  // namespace rurovaz::ambrix
