#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// The file module's wire formats: the 16-byte packet header, the 14-byte chunk
// header, the chunk reply, and the two versions' encodings of texts and numbers.
// Pure byte functions; reading them from a connection is TcpCommonObject's job.
namespace rurovaz::tobrel {

enum MessageType : uint16_t { kCommand = 0, kResult = 1, kKeepAlive = 9999 };

enum CommandCode : uint16_t {
    kDeleteFile = 100,
    kDelete = 101,
    kGetCurrent = 102,
    kRename = 103,
    kGetFiles = 110,
    kGetFilesList = 111,
    kSendFiles = 112,
    kSendFilesList = 113,
    kMakeFolder = 115,
    kGetDrives = 201,
    kSelectedFiles = 202,
    kDisconnect = 9999,
};

// Keep-alive headers carry 0 to ask and 1 to answer in Command.
inline constexpr uint16_t kPing = 0;
inline constexpr uint16_t kPong = 1;

inline constexpr size_t kPacketHeaderSize = 16;
inline constexpr std::string_view kPacketMagic = "QORA";

struct PacketHeader {
    std::array<char, 4> magic{'Q', 'O', 'R', 'A'};
    uint16_t version = 0;
    uint16_t messageType = 0;
    uint16_t command = 0;
    uint16_t result = 0;
    int32_t dataSize = 0;

    static PacketHeader make(uint16_t command, uint16_t messageType, uint16_t version);
    static PacketHeader keepAlive(uint16_t pingOrPong);

    bool hasMagic() const { return std::string_view(magic.data(), magic.size()) == kPacketMagic; }
    std::string magicText() const { return std::string(magic.data(), magic.size()); }

    std::array<uint8_t, kPacketHeaderSize> encode() const;
    static PacketHeader decode(std::span<const uint8_t, kPacketHeaderSize> bytes);
};

inline constexpr size_t kChunkHeaderSize = 14;
inline constexpr size_t kChunkReplySize = 2;

enum ChunkState : uint16_t { kChunkNormal = 0, kChunkNothing = 1, kChunkCancelled = 2 };
enum ChunkReply : uint16_t { kReplyGoOn = 1, kReplyStop = 2 };

struct ChunkHeader {
    int32_t chunkCount = 0;
    int32_t chunkIndex = 0;
    int32_t tailSize = 0;
    uint16_t chunkState = kChunkNormal;

    std::array<uint8_t, kChunkHeaderSize> encode() const;
    static ChunkHeader decode(std::span<const uint8_t, kChunkHeaderSize> bytes);
};

std::array<uint8_t, kChunkReplySize> encodeChunkReply(uint16_t reply);
uint16_t decodeChunkReply(std::span<const uint8_t, kChunkReplySize> bytes);

// Little-endian helpers.
void putLe(uint8_t* out, uint64_t value, size_t width);
uint64_t getLe(const uint8_t* in, size_t width);

// Bounds on what a peer may make us allocate.
inline constexpr size_t kMaxBlobBytes = 64u << 20;       // one compressed blob or raw payload
inline constexpr size_t kMaxInflatedBytes = 256u << 20;  // one inflated text
inline constexpr size_t kMaxLineUnits = 1u << 20;        // one version-1 text line, in UTF-16 units

// zlib streams at level 9; inflate throws ProtocolError for a broken stream or
// one that inflates beyond `limit` bytes.
std::string deflateText(std::string_view bytes);
std::string inflateText(std::string_view stream, size_t limit = kMaxInflatedBytes);

namespace v1 {
// A text line: UTF-16LE text then CR LF in UTF-16LE.
std::string line(std::string_view utf8);
// The text of a received line (UTF-16LE up to, not including, the LF unit) with every CR removed.
std::string lineText(std::string_view utf16Units);
// Compressed text: the UTF-16LE bytes of the text as one zlib stream.
std::string compressed(std::string_view utf8);
std::string decompressed(std::string_view stream);
}  // namespace v1

namespace v2 {
inline constexpr size_t kPrefixSize = 9;
// 9 bytes: signed 64-bit value, then one byte (written 0).
std::array<uint8_t, kPrefixSize> number(int64_t value);
int64_t readNumber(std::span<const uint8_t, kPrefixSize> bytes);
// A blob prefix: length as signed 64-bit and kind 0 (UTF-8 text).
std::array<uint8_t, kPrefixSize> blobPrefix(uint64_t length);
// Prefix plus the UTF-8 text compressed.
std::string textBlob(std::string_view utf8);
// A blob's text by its kind byte: 0 UTF-8, else the legacy code page.
std::string blobText(std::string_view compressedBlob, uint8_t kind, const std::string& codePage);
}  // namespace v2

}  // namespace rurovaz::tobrel
