/*
 * Builds each outgoing message as a new byte vector; nothing here sends, and no function keeps
 * state, so calls need no order among themselves. Two byte orders meet in this code: put16() and
 * put32() append the high byte first, while the extension messages write their lengths low byte
 * first in loops of their own. Fixed-size records start zero-filled and are written at offsets;
 * the other messages grow by appending. The file commands all begin with fileCommand(), and their
 * paths go through putPath().
 */
#include "viewer/core/ClientMessages.h"

#include <algorithm>
#include <cstdio>

#include "common/text/CodePage.h"

namespace rurovaz::viewer::client {
namespace {

void put16(std::vector<uint8_t>& out, uint16_t value) {
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}

// The shift runs 24, 16, 8, 0 and each cast keeps the low byte, so 8192 (0x2000) goes out as 00 00
// 20 00.
void put32(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<uint8_t>(value >> shift));
    }
}

// Copies at most field - 1 bytes, so the field always keeps its terminating zero.
void putZeroEnded(std::vector<uint8_t>& out, size_t offset, size_t field, std::string_view text) {
    // The vector must already be zero-filled and reach past the field, because no terminator is
    // written here. In a 64-byte field a 70-character address is cut to 63 bytes. `field` must be
    // at least 1, or the subtraction wraps round.
    const size_t count = std::min(text.size(), field - 1);
    std::copy_n(text.begin(), count, out.begin() + static_cast<std::ptrdiff_t>(offset));
}

}  // namespace

std::vector<uint8_t> version(int major, int minor) {
    char text[32];
    std::snprintf(text, sizeof text, "RFB %03d.%03d\n", major, minor);
    // Twelve bytes without the terminating zero: version(3, 8) gives "RFB 003.008\n". Both numbers
    // must lie in 0..999, since a fourth digit would push the newline past the cut.
    return std::vector<uint8_t>(text, text + 12);
}

std::vector<uint8_t> peerInfo(const PeerInfo& info) {
    // Zero-filling gives the unset bytes their value: without addresses, bytes 0 to 128 all stay
    // zero.
    std::vector<uint8_t> record(kPeerInfoSize, 0);
    if (info.withAddresses) {
        putZeroEnded(record, 1, kPeerInfoAddressField, info.outerAddress);
        putZeroEnded(record, 1 + kPeerInfoAddressField, kPeerInfoAddressField, info.localAddress);
    }
    // The first byte after the two address fields: 1 + 64 + 64 = 129.
    record[129] = info.shared ? 1 : 0;
    record[130] = info.subMonitor ? 1 : 0;
    return record;
}

std::vector<uint8_t> clientInit(std::string_view computerNameUtf8) {
    std::vector<uint8_t> record(kClientInitSize, 0);
    record[0] = 1;
    const std::string name = codepage::toUtf16le(computerNameUtf8);
    // The limit counts bytes, not characters: 127 bytes hold 63 whole UTF-16 units and one byte of
    // the next. A shorter name is followed by the record's zeros.
    std::copy_n(name.begin(), std::min(name.size(), kClientInitSize - 1), record.begin() + 1);
    return record;
}

std::vector<uint8_t> setPixelFormat(PixelFormat format) {
    // Any format other than TrueColour32 takes the 16-bit values. Either way the message is 20
    // bytes long.
    const bool wide = format == PixelFormat::TrueColour32;
    std::vector<uint8_t> out{kSetPixelFormat, 0, 0, 0};
    out.push_back(wide ? 32 : 16);  // bits per pixel
    out.push_back(wide ? 24 : 16);  // depth
    out.push_back(0);               // little-endian pixels
    out.push_back(1);               // true colour
    // The largest red, green and blue values, in that order; their shifts follow in the same
    // order.
    put16(out, wide ? 255 : 31);
    put16(out, wide ? 255 : 63);
    put16(out, wide ? 255 : 31);
    // With shifts 16, 8 and 0 in little-endian order a 32-bit pixel arrives as blue, green, red,
    // unused, which is the framebuffer's own layout.
    out.push_back(wide ? 16 : 11);
    out.push_back(wide ? 8 : 5);
    out.push_back(0);
    out.insert(out.end(), 3, 0);
    return out;
}

std::vector<uint8_t> setEncodings() {
    static constexpr int32_t kEncodings[] = {7, -250, -240, -239, -232, -26, -224, -223};
    return setEncodings(kEncodings);
}

std::vector<uint8_t> setEncodings(std::span<const int32_t> encodings) {
    std::vector<uint8_t> out{kSetEncodings, 0};
    // The count field has 16 bits, so a list may hold at most 65535 entries.
    put16(out, static_cast<uint16_t>(encodings.size()));
    for (int32_t encoding : encodings) {
        // The cast keeps the two's complement bits of a negative number: -239 goes out as FF FF FF
        // 11.
        put32(out, static_cast<uint32_t>(encoding));
    }
    return out;
}

std::vector<uint8_t> sharedFlag(bool shared) { return {static_cast<uint8_t>(shared ? 1 : 0)}; }

std::vector<uint8_t> qualityMode(uint8_t value) { return {kQualityMode, value}; }

std::vector<uint8_t> updateRequest(bool incremental, uint16_t width, uint16_t height) {
    // The four zeros are the x and y position, so the requested area starts at the top left
    // corner.
    std::vector<uint8_t> out{kFramebufferUpdateRequest, static_cast<uint8_t>(incremental ? 1 : 0), 0, 0, 0, 0};
    put16(out, width);
    put16(out, height);
    return out;
}

std::vector<uint8_t> keyEvent(uint32_t symbol, bool down) {
    std::vector<uint8_t> out{kKeyEvent, static_cast<uint8_t>(down ? 1 : 0), 0, 0};
    // The upper half is dropped: 0x0100AC00 goes out as 00 00 AC 00, where fullKeyEvent() would
    // keep the leading 01.
    put32(out, symbol & 0xFFFF);
    return out;
}

std::vector<uint8_t> fullKeyEvent(uint32_t symbol, bool down) {
    std::vector<uint8_t> out{kKeyEvent, static_cast<uint8_t>(down ? 1 : 0), 0, 0};
    put32(out, symbol);
    return out;
}

std::vector<uint8_t> cutText(std::string_view bytes) {
    std::vector<uint8_t> out{kClientCutText, 0, 0, 0};
    put32(out, static_cast<uint32_t>(bytes.size()));
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

std::vector<uint8_t> pointerEvent(uint8_t mask, uint16_t x, uint16_t y) {
    std::vector<uint8_t> out{kPointerEvent, mask};
    put16(out, x);
    put16(out, y);
    return out;
}

std::vector<uint8_t> extension(uint8_t subtype) { return {kExtension, subtype}; }

std::vector<uint8_t> extensionWithByte(uint8_t subtype, uint8_t argument) { return {kExtension, subtype, argument}; }

std::vector<uint8_t> chatLine(std::span<const uint8_t> sealedRecord) {
    // Unlike in extensionWithRecord(), no length stands in front of the record.
    std::vector<uint8_t> out(2 + sealedRecord.size());
    out[0] = kExtension;
    out[1] = 1;
    std::copy(sealedRecord.begin(), sealedRecord.end(), out.begin() + 2);
    return out;
}

std::vector<uint8_t> extensionWithBytes(uint8_t subtype, std::string_view bytes) {
    std::vector<uint8_t> out{kExtension, subtype};
    const uint32_t length = static_cast<uint32_t>(bytes.size());
    // Low byte first, the reverse of put32(): a length of 11 becomes 0B 00 00 00.
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<uint8_t>(length >> shift));
    }
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

std::vector<uint8_t> extensionWithId(uint8_t subtype, std::string_view paddedId) {
    // Nothing is padded here. The length field is the size of what arrives, so it is 11 only when
    // the caller has padded the ID to 11 bytes.
    return extensionWithBytes(subtype, paddedId);
}

std::vector<uint8_t> uploadName(std::string_view bareNameUtf8) {
    // Converting first makes the length count UTF-16LE bytes rather than the characters of the
    // name.
    return extensionWithBytes(kUploadName, codepage::toUtf16le(bareNameUtf8));
}

namespace {

std::vector<uint8_t> fileCommand(uint32_t code) {
    std::vector<uint8_t> out;
    put32(out, code);
    return out;
}

void putPath(std::vector<uint8_t>& out, std::string_view remotePathUtf8) {
    // The size of the UTF-8 text in bytes, high byte first, unlike the lengths of the extension
    // messages.
    put32(out, static_cast<uint32_t>(remotePathUtf8.size()));
    out.insert(out.end(), remotePathUtf8.begin(), remotePathUtf8.end());
}

}  // namespace

std::vector<uint8_t> uploadStart(std::string_view remotePathUtf8) {
    std::vector<uint8_t> out = fileCommand(kUploadStart);
    putPath(out, remotePathUtf8);
    out.push_back(1);
    out.insert(out.end(), 8, 0);
    return out;
}

std::vector<uint8_t> uploadData(std::span<const uint8_t> data) {
    std::vector<uint8_t> out = fileCommand(kUploadData);
    // The 9 is one zero byte plus two 4-byte sizes; a full chunk makes a message of 4 + 9 + 8192 =
    // 8205 bytes.
    out.reserve(out.size() + 9 + data.size());
    out.push_back(0);
    put32(out, static_cast<uint32_t>(data.size()));
    put32(out, static_cast<uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

std::vector<uint8_t> uploadEnd(int64_t unixMilliseconds) {
    std::vector<uint8_t> out = fileCommand(kUploadEnd);
    out.insert(out.end(), 2, 0);
    // High half first, shifted as an unsigned value. 1000000000000 ms is 0xE8D4A51000, so the
    // halves are 000000E8 and D4A51000.
    put32(out, static_cast<uint32_t>(static_cast<uint64_t>(unixMilliseconds) >> 32));
    put32(out, static_cast<uint32_t>(unixMilliseconds));
    return out;
}

std::vector<uint8_t> downloadStart(std::string_view remotePathUtf8) {
    std::vector<uint8_t> out = fileCommand(kDownloadStart);
    putPath(out, remotePathUtf8);
    out.insert(out.end(), 8, 0);
    return out;
}

std::vector<uint8_t> downloadDataRequest() {
    std::vector<uint8_t> out = fileCommand(kDownloadDataRequest);
    out.push_back(0);
    put32(out, kFileChunkSize);
    return out;
}

std::vector<uint8_t> extensionWithRecord(uint8_t subtype, uint32_t payloadLength, std::span<const uint8_t> record) {
    std::vector<uint8_t> out{kExtension, subtype};
    // The length is the caller's figure and is not compared with record.size(), because it
    // describes the payload and not its sealed form.
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<uint8_t>(payloadLength >> shift));
    }
    out.insert(out.end(), record.begin(), record.end());
    return out;
}

std::vector<uint8_t> relayHandshake(std::string_view startMarker, std::string_view paddedId,
                                    std::string_view endMarker) {
    std::vector<uint8_t> out(startMarker.begin(), startMarker.end());
    out.insert(out.end(), paddedId.begin(), paddedId.end());
    out.insert(out.end(), endMarker.begin(), endMarker.end());
    return out;
}

}  // namespace rurovaz::viewer::client
