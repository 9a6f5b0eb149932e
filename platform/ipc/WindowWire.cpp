/*
 * Builds and parses the messages laid out in WindowWire.h. encodeRequest() and encodeReply()
 * produce whole messages, while the two decoders read only the fixed-size header, whose size field
 * tells the caller how many bytes follow. put() and get() fix the byte order of the numbers, and
 * checkRequest() applies one set of rules to requests both when written and when read.
 */
#include "platform/ipc/WindowWire.h"

#include <type_traits>

#include "common/core/Exception.h"
#include "common/core/StringStorage.h"

namespace rurovaz::platform::window_wire {
namespace {

template <typename T>
void put(std::vector<uint8_t>& out, T value) {
    // Shifting the unsigned form puts the lowest byte first whatever the host's byte order: a
    // uint32_t of 65536 goes out as 00 00 01 00.
    const auto bits = static_cast<std::make_unsigned_t<T>>(value);
    for (size_t i = 0; i < sizeof(T); ++i) {
        out.push_back(static_cast<uint8_t>(bits >> (8 * i)));
    }
}

// There is no bounds check here: offset + sizeof(T) must lie within bytes, as it does for the
// fixed-size headers decoded below.
template <typename T>
T get(std::span<const uint8_t> bytes, size_t offset) {
    std::make_unsigned_t<T> bits = 0;
    for (size_t i = 0; i < sizeof(T); ++i) {
        // Each byte is widened before the shift; as a plain int it could not be shifted by the 56
        // bits that the top byte of an int64_t needs.
        bits |= static_cast<std::make_unsigned_t<T>>(bytes[offset + i]) << (8 * i);
    }
    return static_cast<T>(bits);
}

// Query and CopyData are left out because their replies carry a title or a handler's result, which
// a reply sent on delivery could not have yet.
bool mayBePosted(Kind kind) {
    return kind == Kind::Command || kind == Kind::UserMessage || kind == Kind::BringToFront || kind == Kind::Close;
}

void checkRequest(const RequestHeader& header) {
    const auto kind = static_cast<uint8_t>(header.kind);
    // The decoder casts a raw byte to Kind, so the value may be none of the enumerators and is
    // compared as a number.
    if (kind < static_cast<uint8_t>(Kind::Query) || kind > static_cast<uint8_t>(Kind::Close)) {
        throw ProtocolError(StringStorage::format("window request of unknown kind %u", kind).str());
    }
    if (header.post && !mayBePosted(header.kind)) {
        throw ProtocolError(StringStorage::format("window request of kind %u cannot be posted", kind).str());
    }
    // Copy-data may be empty or hold up to 65,536 bytes; a command with even one byte is refused.
    if (header.kind == Kind::CopyData ? header.size > kMaxCopyDataSize : header.size != 0) {
        throw ProtocolError(
            StringStorage::format("window request of kind %u with %u bytes of data", kind, header.size).str());
    }
}

}  // namespace

std::vector<uint8_t> encodeRequest(const RequestHeader& header, std::span<const uint8_t> data) {
    if (data.size() != header.size) {
        throw ProtocolError("window request data does not match its stated size");
    }
    checkRequest(header);
    std::vector<uint8_t> out;
    out.reserve(kRequestHeaderSize + data.size());
    // The order of these calls sets the offsets: 1 + 1 + 2 + 4 + 8 + 4 bytes make the 20-byte
    // header.
    put(out, static_cast<uint8_t>(header.kind));
    put(out, header.post ? kPostFlag : uint8_t{0});
    put(out, uint16_t{0});
    put(out, header.code);
    put(out, header.parameter);
    put(out, header.size);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

RequestHeader decodeRequestHeader(std::span<const uint8_t, kRequestHeaderSize> bytes) {
    const auto flags = get<uint8_t>(bytes, 1);
    // Flags of 0x03 leave 0x02 after the mask and are refused.
    if ((flags & ~kPostFlag) != 0 || get<uint16_t>(bytes, 2) != 0) {
        throw ProtocolError(
            StringStorage::format("window request with unknown flags %02x or reserved bits", flags).str());
    }
    RequestHeader header;
    header.kind = static_cast<Kind>(get<uint8_t>(bytes, 0));
    header.post = (flags & kPostFlag) != 0;
    header.code = get<uint32_t>(bytes, 4);
    header.parameter = get<int64_t>(bytes, 8);
    header.size = get<uint32_t>(bytes, 16);
    checkRequest(header);
    return header;
}

std::vector<uint8_t> encodeReply(Status status, int64_t result, std::string_view text) {
    text = text.substr(0, kMaxTitleSize);
    std::vector<uint8_t> out;
    out.reserve(kReplyHeaderSize + text.size());
    put(out, static_cast<uint8_t>(status));
    out.insert(out.end(), 3, uint8_t{0});
    put(out, result);
    put(out, static_cast<uint32_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
    return out;
}

ReplyHeader decodeReplyHeader(std::span<const uint8_t, kReplyHeaderSize> bytes) {
    ReplyHeader header;
    const auto status = get<uint8_t>(bytes, 0);
    if (status > static_cast<uint8_t>(Status::HandlerFailed) || bytes[1] != 0 || bytes[2] != 0 || bytes[3] != 0) {
        throw ProtocolError(StringStorage::format("window reply with unknown status %u", status).str());
    }
    header.status = static_cast<Status>(status);
    header.result = get<int64_t>(bytes, 4);
    header.size = get<uint32_t>(bytes, 12);
    // The limit matches the cut in encodeReply(), so a text of 4,096 bytes passes and 4,097
    // throws.
    if (header.size > kMaxTitleSize) {
        throw ProtocolError(StringStorage::format("window reply with %u bytes of text", header.size).str());
    }
    return header;
}

}  // namespace rurovaz::platform::window_wire
