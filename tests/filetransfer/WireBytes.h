#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Expected wire bytes, built by hand from the layouts (never by the code under test).
namespace rurovaz::tobrel::test {

inline std::string le(uint64_t value, int width) {
    std::string bytes;
    for (int i = 0; i < width; ++i) {
        bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    return bytes;
}

// "QORA", version, message type, command, result (16 bits each), data size (32 bits).
inline std::string header(uint16_t version, uint16_t type, uint16_t command, uint16_t result = 0,
                          int32_t dataSize = 0) {
    return std::string("QORA") + le(version, 2) + le(type, 2) + le(command, 2) + le(result, 2) +
           le(static_cast<uint32_t>(dataSize), 4);
}

// An ASCII text as a version-1 line: each character then a zero byte, then CR LF likewise.
inline std::string asciiLine(std::string_view text) {
    std::string bytes;
    for (char c : text) {
        bytes += c;
        bytes += '\0';
    }
    return bytes + std::string("\r\0\n\0", 4);
}

// A version-2 number: 8 bytes little-endian and one zero byte.
inline std::string v2Number(int64_t value) { return le(static_cast<uint64_t>(value), 8) + std::string(1, '\0'); }

inline uint32_t adler32Of(std::string_view data) {
    uint32_t a = 1, b = 0;
    for (unsigned char c : data) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    return b << 16 | a;
}

// A zlib stream holding `data` in one stored (uncompressed) block: header 78 01,
// block 01 LEN NLEN, the data, then the Adler-32 big-endian. Any inflater reads it.
inline std::string storedZlib(std::string_view data) {
    std::string bytes("\x78\x01\x01", 3);
    bytes += le(data.size(), 2);
    bytes += le(~data.size() & 0xFFFF, 2);
    bytes += data;
    const uint32_t adler = adler32Of(data);
    for (int shift = 24; shift >= 0; shift -= 8) {
        bytes += static_cast<char>((adler >> shift) & 0xFF);
    }
    return bytes;
}

// A version-2 text blob of an ASCII/UTF-8 text, stored uncompressed.
inline std::string v2Blob(std::string_view utf8, uint8_t kind = 0) {
    const std::string stream = storedZlib(utf8);
    return le(stream.size(), 8) + std::string(1, static_cast<char>(kind)) + stream;
}

// UTF-16LE of an ASCII text.
inline std::string asciiUtf16(std::string_view text) {
    std::string bytes;
    for (char c : text) {
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

}  // namespace rurovaz::tobrel::test
