#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "viewer/core/PixelFormat.h"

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

// RGB 5-6-5 (the product's fixed format) or 32-bit true colour, both little-endian.
std::vector<uint8_t> setPixelFormat(PixelFormat format = PixelFormat::Rgb565);
// The product's fixed list of eight encodings.
std::vector<uint8_t> setEncodings();
// Any list, in order of preference.
std::vector<uint8_t> setEncodings(std::span<const int32_t> encodings);
// The standard ClientInit: the shared flag alone.
std::vector<uint8_t> sharedFlag(bool shared);
std::vector<uint8_t> qualityMode(uint8_t value);
std::vector<uint8_t> updateRequest(bool incremental, uint16_t width, uint16_t height);

// Down flag, two zero bytes, the symbol's low 16 bits in a 32-bit field.
std::vector<uint8_t> keyEvent(uint32_t symbol, bool down);
// The standard KeyEvent: the whole 32-bit symbol.
std::vector<uint8_t> fullKeyEvent(uint32_t symbol, bool down);
std::vector<uint8_t> pointerEvent(uint8_t mask, uint16_t x, uint16_t y);
// ClientCutText: three padding bytes, the 32-bit length, the text's bytes as given (the session's encoding: the
// legacy code page to the agent, ISO 8859-1 to a standard server), no terminator.
std::vector<uint8_t> cutText(std::string_view bytes);

std::vector<uint8_t> extension(uint8_t subtype);
std::vector<uint8_t> extensionWithByte(uint8_t subtype, uint8_t argument);
// The ID field: 32-bit LE length 11, then the padded ID.
std::vector<uint8_t> extensionWithId(uint8_t subtype, std::string_view paddedId);
// A 32-bit LE byte length, then the bytes.
std::vector<uint8_t> extensionWithBytes(uint8_t subtype, std::string_view bytes);

// The file commands: a 32-bit big-endian code whose first byte is the message type 0xFC, then the body.
constexpr uint8_t kUploadName = 89;
constexpr uint32_t kUploadStart = 0xFC000106;
constexpr uint32_t kUploadData = 0xFC000108;
constexpr uint32_t kUploadEnd = 0xFC00010A;
constexpr uint32_t kDownloadStart = 0xFC00010C;
constexpr uint32_t kDownloadDataRequest = 0xFC00010E;
// The agent's replies.
constexpr uint32_t kUploadStartAccepted = 0xFC000107;
constexpr uint32_t kUploadDataReceived = 0xFC000109;
constexpr uint32_t kUploadEndAccepted = 0xFC00010B;
constexpr uint32_t kDownloadStartAccepted = 0xFC00010D;
constexpr uint32_t kDownloadData = 0xFC00010F;
constexpr uint32_t kDownloadEnd = 0xFC000110;
constexpr uint32_t kFileError = 0xFC000119;
// Both directions move the file in pieces of this size; the agent sends no more in one reply.
constexpr uint32_t kFileChunkSize = 8192;

// Extension 89: the bare name of the file to upload, in UTF-16LE.
std::vector<uint8_t> uploadName(std::string_view bareNameUtf8);
// The remote path's byte length, the path in UTF-8, the byte 1, eight zero bytes.
std::vector<uint8_t> uploadStart(std::string_view remotePathUtf8);
// A zero byte, the size twice, the data.
std::vector<uint8_t> uploadData(std::span<const uint8_t> data);
// Two zero bytes, the time in milliseconds since 1970 as 64 bits.
std::vector<uint8_t> uploadEnd(int64_t unixMilliseconds);
// The remote path's byte length, the path, eight zero bytes.
std::vector<uint8_t> downloadStart(std::string_view remotePathUtf8);
// A zero byte, then the size asked for: one chunk.
std::vector<uint8_t> downloadDataRequest();
// A 32-bit LE payload length, then the payload's sealed record as made by the cipher.
std::vector<uint8_t> extensionWithRecord(uint8_t subtype, uint32_t payloadLength, std::span<const uint8_t> record);

// Extension 1: the chat line as one sealed record.
std::vector<uint8_t> chatLine(std::span<const uint8_t> sealedRecord);

// The relay hand-shake: start marker, padded ID, end marker; no terminator.
std::vector<uint8_t> relayHandshake(std::string_view startMarker, std::string_view paddedId,
                                    std::string_view endMarker);

}  // namespace client
}  // namespace rurovaz::viewer
