#include "viewer/core/StreamReader.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "common/cipher/SealedCipher.h"
#include "common/core/Log.h"
#include "common/text/CodePage.h"
#include "viewer/core/SessionError.h"

namespace rurovaz::viewer {

uint8_t StreamReader::u8() {
    uint8_t value = 0;
    read({&value, 1});
    return value;
}

uint16_t StreamReader::u16() {
    std::array<uint8_t, 2> b{};
    read(b);
    return static_cast<uint16_t>((b[0] << 8) | b[1]);
}

uint32_t StreamReader::u32() {
    std::array<uint8_t, 4> b{};
    read(b);
    return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
}

uint32_t StreamReader::u32le() {
    std::array<uint8_t, 4> b{};
    read(b);
    return (uint32_t{b[3]} << 24) | (uint32_t{b[2]} << 16) | (uint32_t{b[1]} << 8) | b[0];
}

std::vector<uint8_t> StreamReader::bytes(size_t count) {
    // Grown as the bytes arrive: a length the stream never backs costs no large buffer.
    constexpr size_t kPortion = 64 * 1024;
    std::vector<uint8_t> result;
    while (result.size() < count) {
        const size_t start = result.size();
        const size_t portion = std::min(count - start, kPortion);
        result.resize(start + portion);
        read({result.data() + start, portion});
    }
    return result;
}

void StreamReader::skip(uint64_t count) {
    std::array<uint8_t, 4096> scratch{};
    while (count > 0) {
        const size_t portion = static_cast<size_t>(std::min<uint64_t>(count, scratch.size()));
        read({scratch.data(), portion});
        count -= portion;
    }
}

std::vector<uint8_t> StreamReader::sealed(SealedCipher& cipher, size_t capacity) {
    std::array<uint8_t, 4> lengthWord{};
    read(lengthWord);
    const uint32_t length = cipher.recordLength(lengthWord);
    if (length < SealedCipher::kMinRecordLength) {
        throw SessionError("암호화 메시지 수신에러");
    }
    std::vector<uint8_t> destination(capacity, 0);
    if (length > kMaxSealedCapacity) {
        // Not worth holding: keep the stream in step and deliver nothing.
        Log::write("sealed record of %u bytes does not fit %zu bytes; dropped", length, capacity);
        skip(length - 4);
        return destination;
    }
    std::vector<uint8_t> record(length);
    std::memcpy(record.data(), lengthWord.data(), lengthWord.size());
    read({record.data() + 4, record.size() - 4});
    // A sound record too long for its destination is opened all the same, so that the receive set stays in step
    // with the agent's send set and the records after it can still be read; its payload is not delivered.
    std::vector<uint8_t> opened(std::max<size_t>(capacity, length), 0);
    const UnsealResult result = cipher.unseal(record, opened);
    if (!result.ok()) {
        Log::write("sealed record refused: %s", toString(result.error()));
    } else if (result.payloadSize() > capacity) {
        Log::write("sealed record of %u bytes does not fit %zu bytes; dropped", length, capacity);
    } else {
        std::copy_n(opened.begin(), capacity, destination.begin());
    }
    return destination;
}

std::string utf16Text(const std::vector<uint8_t>& bytes) {
    try {
        return codepage::fromUtf16le({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
    } catch (const CodePageError& e) {
        Log::write("text from the agent dropped: %s", e.what());
        return {};
    }
}

std::string zeroEndedText(const std::vector<uint8_t>& bytes) {
    const auto end = std::find(bytes.begin(), bytes.end(), uint8_t{0});
    return std::string(bytes.begin(), end);
}

}  // namespace rurovaz::viewer
