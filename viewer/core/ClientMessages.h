#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace rurovaz::viewer {

// What the viewer sends to the agent, byte for byte. Numbers are big-endian
// except where the layout says little-endian.
namespace client {

constexpr uint8_t kSetPixelFormat = 0;
constexpr uint8_t kSetEncodings = 2;
constexpr uint8_t kFramebufferUpdateRequest = 3;
constexpr uint8_t kKeyEvent = 4;
constexpr uint8_t kPointerEvent = 5;
constexpr uint8_t kClientCutText = 6;
constexpr uint8_t kExtension = 100;
constexpr uint8_t kQualityMode = 101;

constexpr size_t kPeerInfoSize = 256;
constexpr size_t kClientInitSize = 128;
// Addresses take bytes 1..64 and 65..128 of the peer-info record, zero-ended.
constexpr size_t kPeerInfoAddressField = 64;

// "RFB %03d.%03d\n"
std::vector<uint8_t> version(int major, int minor);

struct PeerInfo {
    bool withAddresses = false;  // agent level 12 or more
    std::string outerAddress;
    std::string localAddress;
    bool shared = false;
    bool subMonitor = false;
};
std::vector<uint8_t> peerInfo(const PeerInfo& info);

// Byte 0 = 1 (shared), then the first 127 bytes of the name in UTF-16LE.
std::vector<uint8_t> clientInit(std::string_view computerNameUtf8);

// The fixed RGB 5-6-5 format.
std::vector<uint8_t> setPixelFormat();
// The fixed list of eight encodings.
std::vector<uint8_t> setEncodings();
std::vector<uint8_t> qualityMode(uint8_t value);
std::vector<uint8_t> updateRequest(bool incremental, uint16_t width, uint16_t height);

// Down flag, two zero bytes, the symbol's low 16 bits in a 32-bit field.
std::vector<uint8_t> keyEvent(uint32_t symbol, bool down);
std::vector<uint8_t> pointerEvent(uint8_t mask, uint16_t x, uint16_t y);

std::vector<uint8_t> extension(uint8_t subtype);
std::vector<uint8_t> extensionWithByte(uint8_t subtype, uint8_t argument);
// The ID field: 32-bit LE length 11, then the padded ID.
std::vector<uint8_t> extensionWithId(uint8_t subtype, std::string_view paddedId);

// ClientCutText: type, three zero bytes, the 32-bit length, the text without terminator.
std::vector<uint8_t> cutText(std::string_view text);
// Extension 1: the chat line as one sealed record.
std::vector<uint8_t> chatLine(std::span<const uint8_t> sealedRecord);

// The relay hand-shake: start marker, padded ID, end marker; no terminator.
std::vector<uint8_t> relayHandshake(std::string_view startMarker, std::string_view paddedId,
                                    std::string_view endMarker);

}  // namespace client
}  // namespace rurovaz::viewer
