/*
 * Converts headers, numbers and texts to and from their wire bytes. All integers go through putLe
 * and getLe, so the layout depends on neither the host's byte order nor struct padding. Version 1
 * texts are UTF-16LE, as lines or compressed; version 2 texts are compressed blobs behind a
 * nine-byte prefix, and both versions share deflateText and inflateText. Decoding a header only
 * unpacks fields, while broken compressed text throws.
 */
#include "filetransfer/engine/Wire.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "common/core/Exception.h"
#include "common/text/CodePage.h"

namespace rurovaz::tobrel {

// Writes the lowest byte first and drops what does not fit: 0x1234 at width 2 becomes 34 12. The
// width must not exceed 8, as a shift by 64 bits is undefined.
void putLe(uint8_t* out, uint64_t value, size_t width) {
    for (size_t i = 0; i < width; ++i) {
        out[i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

uint64_t getLe(const uint8_t* in, size_t width) {
    uint64_t value = 0;
    for (size_t i = 0; i < width; ++i) {
        // The cast comes before the shift: a plain uint8_t would be promoted to int, too narrow
        // for the upper bytes of a 64-bit value.
        value |= static_cast<uint64_t>(in[i]) << (8 * i);
    }
    return value;
}

// result and dataSize stay 0, so a packet with a payload needs its size set before encode().
PacketHeader PacketHeader::make(uint16_t command, uint16_t messageType, uint16_t version) {
    PacketHeader header;
    header.command = command;
    header.messageType = messageType;
    header.version = version;
    return header;
}

PacketHeader PacketHeader::keepAlive(uint16_t pingOrPong) { return make(pingOrPong, kKeepAlive, 0); }

// The offsets are the wire layout and must match decode(): four bytes of magic, four 16-bit
// fields, then the 32-bit size, 16 in all.
std::array<uint8_t, kPacketHeaderSize> PacketHeader::encode() const {
    std::array<uint8_t, kPacketHeaderSize> bytes{};
    std::memcpy(bytes.data(), magic.data(), magic.size());
    putLe(&bytes[4], version, 2);
    putLe(&bytes[6], messageType, 2);
    putLe(&bytes[8], command, 2);
    putLe(&bytes[10], result, 2);
    putLe(&bytes[12], static_cast<uint32_t>(dataSize), 4);
    return bytes;
}

// Nothing is checked here. The magic is copied as received for hasMagic() to judge, and dataSize
// may come out negative: FF FF FF FF reads as -1.
PacketHeader PacketHeader::decode(std::span<const uint8_t, kPacketHeaderSize> bytes) {
    PacketHeader header;
    std::memcpy(header.magic.data(), bytes.data(), header.magic.size());
    header.version = static_cast<uint16_t>(getLe(&bytes[4], 2));
    header.messageType = static_cast<uint16_t>(getLe(&bytes[6], 2));
    header.command = static_cast<uint16_t>(getLe(&bytes[8], 2));
    header.result = static_cast<uint16_t>(getLe(&bytes[10], 2));
    header.dataSize = static_cast<int32_t>(static_cast<uint32_t>(getLe(&bytes[12], 4)));
    return header;
}

// Packed field by field because the struct itself is padded: its fields take 14 bytes, but its
// int32_t alignment rounds the size up to 16.
std::array<uint8_t, kChunkHeaderSize> ChunkHeader::encode() const {
    std::array<uint8_t, kChunkHeaderSize> bytes{};
    putLe(&bytes[0], static_cast<uint32_t>(chunkCount), 4);
    putLe(&bytes[4], static_cast<uint32_t>(chunkIndex), 4);
    putLe(&bytes[8], static_cast<uint32_t>(tailSize), 4);
    putLe(&bytes[12], chunkState, 2);
    return bytes;
}

// The three counts are signed and unchecked, so a caller must test their ranges before using them
// as sizes or indexes.
ChunkHeader ChunkHeader::decode(std::span<const uint8_t, kChunkHeaderSize> bytes) {
    ChunkHeader header;
    header.chunkCount = static_cast<int32_t>(static_cast<uint32_t>(getLe(&bytes[0], 4)));
    header.chunkIndex = static_cast<int32_t>(static_cast<uint32_t>(getLe(&bytes[4], 4)));
    header.tailSize = static_cast<int32_t>(static_cast<uint32_t>(getLe(&bytes[8], 4)));
    header.chunkState = static_cast<uint16_t>(getLe(&bytes[12], 2));
    return header;
}

std::array<uint8_t, kChunkReplySize> encodeChunkReply(uint16_t reply) {
    std::array<uint8_t, kChunkReplySize> bytes{};
    putLe(bytes.data(), reply, 2);
    return bytes;
}

uint16_t decodeChunkReply(std::span<const uint8_t, kChunkReplySize> bytes) {
    return static_cast<uint16_t>(getLe(bytes.data(), 2));
}

std::string deflateText(std::string_view bytes) {
    // compressBound gives the worst-case size. The variable enters compress2 as the room available
    // and comes back as the bytes written, hence the resize below.
    uLongf bound = compressBound(static_cast<uLong>(bytes.size()));
    std::string out(bound, '\0');
    const int status = compress2(reinterpret_cast<Bytef*>(out.data()), &bound,
                                 reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uLong>(bytes.size()), 9);
    if (status != Z_OK) {
        throw Exception("cannot compress " + std::to_string(bytes.size()) + " bytes (zlib " + std::to_string(status) +
                        ")");
    }
    out.resize(bound);
    return out;
}

// Inflates through a fixed buffer, since the stream does not tell its inflated size beforehand.
// The loop ends only at the stream's own end mark, so empty or truncated input throws instead of
// returning partial text.
std::string inflateText(std::string_view stream, size_t limit) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) {
        throw Exception("cannot start inflating");
    }
    std::string out;
    char buffer[16384];
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
    z.avail_in = static_cast<uInt>(stream.size());
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof(buffer);
        status = inflate(&z, Z_NO_FLUSH);
        const size_t produced = sizeof(buffer) - z.avail_out;
        // Z_OK with no output and no input left means the stream was cut short. inflateEnd must
        // come before each throw, because z_stream does not free its state by itself.
        if ((status != Z_OK && status != Z_STREAM_END) || (status == Z_OK && produced == 0 && z.avail_in == 0)) {
            inflateEnd(&z);
            throw ProtocolError("compressed text of " + std::to_string(stream.size()) +
                                " bytes is not a whole zlib stream (zlib " + std::to_string(status) + ")");
        }
        // Tested before the append, so the result never grows past the limit, not even by one
        // buffer.
        if (out.size() + produced > limit) {
            inflateEnd(&z);
            throw ProtocolError("compressed text inflates beyond " + std::to_string(limit) + " bytes");
        }
        out.append(buffer, produced);
    }
    inflateEnd(&z);
    return out;
}

namespace v1 {

std::string line(std::string_view utf8) {
    std::string bytes = codepage::toUtf16le(utf8);
    // The length is given because the literal holds NULs; without it the append would stop after
    // the first byte.
    bytes.append("\r\0\n\0", 4);
    return bytes;
}

// Goes through the bytes in pairs and drops a single byte left at the end. Both bytes are
// compared, so U+010D, stored as 0D 01, is not taken for a CR.
std::string lineText(std::string_view utf16Units) {
    std::string kept;
    kept.reserve(utf16Units.size());
    for (size_t i = 0; i + 1 < utf16Units.size(); i += 2) {
        if (utf16Units[i] == '\r' && utf16Units[i + 1] == '\0') {
            continue;
        }
        kept.append(utf16Units.substr(i, 2));
    }
    // A NUL stays in the text, so that a name holding one is refused as in version 2, not cut short.
    return codepage::fromUtf16leWhole(kept);
}

std::string compressed(std::string_view utf8) { return deflateText(codepage::toUtf16le(utf8)); }

std::string decompressed(std::string_view stream) {
    const std::string units = inflateText(stream);
    // An odd count would leave half a UTF-16 unit at the end.
    if (units.size() % 2 != 0) {
        throw ProtocolError("compressed text has an odd number of UTF-16 bytes: " + std::to_string(units.size()));
    }
    return codepage::fromUtf16leWhole(units);
}

}  // namespace v1

namespace v2 {

// The value fills eight bytes and the ninth keeps its initial 0: 258 becomes 02 01 and seven
// zeros.
std::array<uint8_t, kPrefixSize> number(int64_t value) {
    std::array<uint8_t, kPrefixSize> bytes{};
    putLe(bytes.data(), static_cast<uint64_t>(value), 8);
    return bytes;
}

int64_t readNumber(std::span<const uint8_t, kPrefixSize> bytes) { return static_cast<int64_t>(getLe(bytes.data(), 8)); }

// Uses number() because its ninth byte, always 0, is also the kind for UTF-8.
std::array<uint8_t, kPrefixSize> blobPrefix(uint64_t length) { return number(static_cast<int64_t>(length)); }

// The prefix counts the compressed bytes, not the text's, so a reader knows how much to take
// before inflating.
std::string textBlob(std::string_view utf8) {
    const std::string packed = deflateText(utf8);
    const auto prefix = blobPrefix(packed.size());
    std::string out(reinterpret_cast<const char*>(prefix.data()), prefix.size());
    out += packed;
    return out;
}

// Expects the blob without its prefix, whose ninth byte is passed as the kind.
std::string blobText(std::string_view compressedBlob, uint8_t kind, const std::string& codePage) {
    const std::string text = inflateText(compressedBlob);
    return kind == 0 ? text : codepage::fromLegacy(text, codePage);
}

}  // namespace v2

}  // namespace rurovaz::tobrel
