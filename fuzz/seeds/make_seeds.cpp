// Writes the hand-made seeds of fuzz/corpus/TARGET/: for each target, inputs
// that reach every kind of message it reads, built with the system's own
// encoders (and the agent stand-in's rectangle encoders) so that they stay
// right when a format changes. Usage: make_fuzz_seeds PROJECT_FOLDER
// (scripts/fuzz --seeds). Inputs merged in by fuzzing sit beside them.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <numbers>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/cipher/HandOverFile.h"
#include "common/contracts/ViewerPipe.h"
#include "common/core/Log.h"
#include "common/frame/CommandBuffer.h"
#include "common/text/CodePage.h"
#include "filetransfer/engine/PeerSession.h"
#include "filetransfer/engine/Wire.h"
#include "fuzz/seeds/ByteWriter.h"
#include "fuzz/support/NullWindow.h"
#include "fuzz/support/ServiceCodec.h"
#include "fuzz/viewer/SessionHandshake.h"
#include "platform/ipc/WindowWire.h"
#include "tests/common/cipher/CipherTestData.h"
#include "tools/agent-sim/TightEncoder.h"
#include "tools/agent-sim/UpdateWriter.h"
#include "voice/engine/OpusCodec.h"
#include "voice/engine/SoundWire.h"

namespace fs = std::filesystem;
using namespace rurovaz;
using rurovaz::fuzz::Bytes;
using rurovaz::fuzz::ByteWriter;

namespace {

// Writes one file per seed, at corpus/TARGET/NAME. It keeps no record of what it wrote: a second
// seed with the same target and name replaces the first, and other files in the folder stay.
class SeedFolder {
public:
    explicit SeedFolder(fs::path corpus) : corpus_(std::move(corpus)) {}

    // Creates the target's folder when needed and truncates an existing file, so a repeated run
    // leaves no rest of a longer earlier seed.
    void write(std::string_view target, std::string_view name, const Bytes& bytes) const {
        const fs::path folder = corpus_ / target;
        fs::create_directories(folder);
        std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // Catches a failed open as well as a failed write: a stream that did not open is already
        // in its fail state, and the write then does nothing.
        if (!out) {
            throw std::runtime_error("cannot write " + (folder / name).string());
        }
    }

private:
    fs::path corpus_;
};

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

// UTF-16 little-endian text with its two-byte terminator: "ab" becomes 61 00 62 00 00 00. The
// terminator counts in size(), which matters where a length is written from it.
Bytes utf16z(std::string_view utf8) {
    Bytes out = bytesOf(codepage::toUtf16le(utf8));
    out.insert(out.end(), {0, 0});
    return out;
}

// ---- the viewer: rectangles in both forms, every server message ----

using agentsim::Area;
using agentsim::Picture565;
using agentsim::TightKind;
using agentsim::UpdateWriter;
using agentsim::WireForm;

// 16 x 16 pixels in four colour bands: a palette picture, and a gradient to the JPEG and WebP coders.
Picture565 picture() {
    Picture565 p{16, 16, {}};
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            // The column picks one of 0, 0x3000, 0x6000 and 0x9000; the row adds at most 30, which
            // stays in the five low (blue) bits and so never touches the band's value. At x = 15,
            // y = 15 the pixel is 0x901E.
            p.pixels.push_back(static_cast<uint16_t>(((x / 4) * 0x3000) | (y * 2)));
        }
    }
    return p;
}

Picture565 onePixelColour(int width, int height, uint16_t colour) {
    // The product is formed in int before the cast, so the sizes must be small and not negative,
    // as the 16 x 16, 8 x 8 and 4 x 4 used here are.
    return Picture565{width, height, std::vector<uint16_t>(static_cast<size_t>(width * height), colour)};
}

// One update per rectangle kind that the form has, each as (name, update bytes with its type byte).
std::vector<std::pair<std::string, Bytes>> updatesOfEveryKind(WireForm form, uint16_t mask, size_t threshold,
                                                              bool cursorBitmaps) {
    const Picture565 pic = picture();
    const Area area{0, 0, 16, 16};
    std::vector<std::pair<std::string, Bytes>> updates;
    // Runs build at once on a new writer with the same form and mask, so no update depends on one
    // made before it, and the callbacks may capture locals by reference.
    auto add = [&](std::string name, const std::function<void(UpdateWriter&)>& build) {
        UpdateWriter writer(form, mask);
        build(writer);
        updates.emplace_back(std::move(name), writer.take());
    };
    const std::pair<const char*, TightKind> kinds[] = {
        {"fill", TightKind::Fill},         {"copy", TightKind::Copy}, {"palette", TightKind::Palette},
        {"gradient", TightKind::Gradient}, {"jpeg", TightKind::Jpeg}, {"webp", TightKind::Webp}};
    for (const auto& entry : kinds) {
        const TightKind kind = entry.second;
        if (kind == TightKind::Webp && form == WireForm::Standard) {
            continue;  // the public form has no WebP
        }
        // A new encoder for each kind keeps every seed decodable by itself: nothing in it refers
        // to data encoded for an earlier seed.
        agentsim::TightEncoder encoder(threshold);
        // Fill carries a single colour, so it gets a picture of pure 5-6-5 red (0xF800); the other
        // kinds get the banded picture.
        const Picture565 source = kind == TightKind::Fill ? onePixelColour(16, 16, 0xF800) : pic;
        add(std::string("tight_") + entry.first,
            [&](UpdateWriter& w) { w.begin(1).tight(area, encoder.encode(source, area, kind)); });
    }
    {
        // Every stream, the explicit copy filter and the reset bits in one update.
        agentsim::TightEncoder encoder(threshold);
        // One encoder serves the four rectangles, so they must be encoded in the order in which
        // they are sent. The chain ensures this: since C++17 the object of a call is evaluated
        // before the call's arguments, so each encode() runs after the tight() before it.
        add("tight_streams", [&](UpdateWriter& w) {
            w.begin(4)
                .tight({0, 0, 16, 8}, encoder.encode(pic, {0, 0, 16, 8}, TightKind::Copy, 1))
                .tight({0, 8, 16, 8}, encoder.encode(pic, {0, 8, 16, 8}, TightKind::Palette, 2, 0x02))
                .tight({16, 0, 16, 16}, encoder.encode(pic, area, TightKind::Copy, 3, 0x0F, true))
                .tight({32, 0, 16, 16}, encoder.encode(pic, area, TightKind::Gradient, 0));
        });
    }
    const Picture565 shape = onePixelColour(4, 4, 0xFFFF);
    // One byte per row of the 4 x 4 shape, leftmost pixel in the highest bit: 0xF0 shows all four
    // pixels, 0x60 only the middle two.
    const Bytes shapeMask = {0xF0, 0xF0, 0x60, 0x60};
    add("copyrect", [&](UpdateWriter& w) { w.begin(1).copyRect({8, 8, 8, 8}, 0, 0); });
    add("cursor", [&](UpdateWriter& w) { w.begin(1).cursor(1, 1, shape, shapeMask, cursorBitmaps); });
    add("pointer", [&](UpdateWriter& w) { w.begin(1).pointer(10, 12); });
    // Announces three rectangles but writes two: the last-rectangle marker ends the update before
    // the count is reached.
    add("lastrect", [&](UpdateWriter& w) { w.begin(3).pointer(1, 1).lastRect(); });
    add("newsize", [&](UpdateWriter& w) { w.begin(1).newSize(32, 24); });
    add("empty", [&](UpdateWriter& w) { w.begin(0); });
    return updates;
}

// A record as the agent seals it as its first message after the level-26 hand-shake.
Bytes sealedFirst(const Bytes& payload) {
    fuzz::AgentRecords records;
    // The bytes that the hand-shake returns are dropped; it is run for the state it leaves in
    // records, from which seal() goes on. With new records on each call, every payload is sealed
    // as a first message, so two results cannot follow one another in one session.
    fuzz::sessionHandshake(26, records);
    return records.seal(payload);
}

// The extension messages (type 100) the viewer reads, each with what follows its subtype.
std::vector<std::pair<std::string, Bytes>> extensions() {
    std::vector<std::pair<std::string, Bytes>> out;
    auto add = [&out](int subtype, const Bytes& rest) {
        // The subtype must fit in one byte; the largest used below is 200. It also names the seed,
        // such as extension_22.
        Bytes message = {100, static_cast<uint8_t>(subtype)};
        message.insert(message.end(), rest.begin(), rest.end());
        out.emplace_back("extension_" + std::to_string(subtype), std::move(message));
    };
    add(1, sealedFirst(utf16z("안녕하세요, chat")));
    {
        const Bytes list = utf16z("explorer.exe|notepad.exe");
        // The length is that of the clear text, not of the sealed record: 24 characters and the
        // terminator, two bytes each, give 50.
        add(22, ByteWriter().u32le(static_cast<uint32_t>(list.size())).raw(sealedFirst(list)).bytes());
    }
    // Subtypes 42, 43 and 44 have a four-byte number, here 0, ahead of the sealed text; it stays
    // outside the seal.
    add(42, ByteWriter().u32(0).raw(sealedFirst(utf16z("agent text"))).bytes());
    add(43, ByteWriter().u32(0).raw(sealedFirst(utf16z("agent text"))).bytes());
    add(44, ByteWriter().u32(0).raw(sealedFirst(utf16z("operator"))).bytes());
    // These are sent as the type and subtype bytes alone, with no body.
    for (int subtype : {7, 8, 11, 12, 24, 29, 30, 32, 33, 34, 35, 36, 37, 48, 50, 59, 60, 66, 68, 200}) {
        add(subtype, {});
    }
    // This length is little-endian (06 00 00 00), while subtype 31 below has a big-endian one;
    // u32le and u32 cannot be exchanged here.
    add(26, ByteWriter().u32le(6).text("stored").bytes());
    // The length includes the closing zero byte: 10 + 1 + 12 characters and the zero make 24.
    add(31, ByteWriter().u32(24).text("C:\\Desktop|C:\\Documents").u8(0).bytes());
    add(38, ByteWriter().u32(2).raw(Bytes(32, 0)).bytes());
    add(41, ByteWriter().u32(1234).bytes());
    add(69, ByteWriter().text("coviewer@@@").raw(Bytes(19, 0)).bytes());
    add(90, ByteWriter().u32(9).text("a file.txt").bytes());
    add(92, ByteWriter().u32(10).text("other.dat").bytes());
    return out;
}

// The file commands (0xFC...) of the in-session transfer, each with its body.
std::vector<std::pair<std::string, Bytes>> fileCommands() {
    std::vector<std::pair<std::string, Bytes>> out;
    auto add = [&out](uint32_t code, const Bytes& body) {
        // The prefix has 13 characters and the code 8 hexadecimal digits, so with the closing zero
        // 22 of the 32 bytes are used.
        char name[32];
        std::snprintf(name, sizeof name, "file_command_%08X", code);
        // The code goes out big-endian, so 0xFC000107 becomes FC 00 01 07 and its first byte,
        // 0xFC, stands where other messages have their type byte.
        out.emplace_back(name, ByteWriter().u32(code).raw(body).bytes());
    };
    for (uint32_t code : {0xFC000107u, 0xFC000109u, 0xFC00010Bu, 0xFC000110u, 0xFC000001u}) {
        add(code, {});
    }
    add(0xFC00010D, {0, 0, 16, 0});
    // The chunk's length is little-endian (05 00 00 00) but the error text's length below is
    // big-endian (00 00 00 0C).
    add(0xFC00010F, ByteWriter().u32le(5).text("chunk").bytes());
    add(0xFC000119, ByteWriter().u32(12).text("access error").bytes());
    return out;
}

// The update must not be empty, or the range would start past its end. Even the update without
// rectangles has its type byte.
Bytes withoutTypeByte(const Bytes& update) { return Bytes(update.begin() + 1, update.end()); }

void viewerSeeds(const SeedFolder& seeds) {
    // fuzz_viewer_update_decode: flags byte (bit 0 public form, bit 1 level 14, bit 2 drawn cursor), then updates.
    const uint16_t freshMask = fuzz::AgentRecords().viewerMask();
    // The columns of a row belong together: the flags tell the harness how to decode, the rest how
    // the updates are encoded. The "drawn_" row encodes just as the "product_" row does and
    // differs in its flag alone. The 12 in the other rows is the size from which public Tight
    // compresses its data.
    const struct {
        const char* prefix;
        uint8_t flags;
        WireForm form;
        size_t threshold;
        bool bitmaps;
    } forms[] = {{"product_", 0, WireForm::Product, 128, true},
                 {"standard_", 1, WireForm::Standard, 12, false},
                 {"level14_", 2, WireForm::Product, 12, false},
                 {"drawn_", 4, WireForm::Product, 128, true}};
    for (const auto& f : forms) {
        for (const auto& [name, update] : updatesOfEveryKind(f.form, freshMask, f.threshold, f.bitmaps)) {
            Bytes seed = {f.flags};
            // This target takes updates without their type byte; rfb_session below takes whole
            // messages and keeps it.
            const Bytes body = withoutTypeByte(update);
            seed.insert(seed.end(), body.begin(), body.end());
            seeds.write("viewer_update_decode", f.prefix + name, seed);
        }
    }

    // fuzz_rfb_session: the first byte picks a built hand-shake (odd, level by bits 1 and 2) or none.
    const int levels[] = {26, 23, 16, 14};
    for (uint8_t index = 0; index < 4; ++index) {
        fuzz::AgentRecords records;
        // Must run before viewerMask() is read below, so that the updates are written with the
        // mask that belongs to this hand-shake.
        fuzz::sessionHandshake(levels[index], records);
        const uint8_t first = static_cast<uint8_t>(1 | (index << 1));
        const std::string level = "level" + std::to_string(levels[index]) + "_";
        // What the level decides: the threshold is 128 at level 26 and 12 at the three lower ones,
        // and cursor bitmaps are sent at 26, 23 and 16 but not at 14.
        for (const auto& [name, update] : updatesOfEveryKind(WireForm::Product, records.viewerMask(),
                                                             levels[index] >= 24 ? 128 : 12, levels[index] >= 15)) {
            // Level 26 gets every kind. The lower levels get the cursor, which depends on the
            // bitmap choice, and the Tight copy, whose encoder takes the threshold.
            if (index == 0 || name == "cursor" || name == "tight_copy") {
                Bytes seed = {first};
                seed.insert(seed.end(), update.begin(), update.end());
                seeds.write("rfb_session", level + "update_" + name, seed);
            }
        }
    }
    for (const auto& [name, message] : extensions()) {
        // 1 picks the level-26 hand-shake, the same level after which sealedFirst() seals; after
        // another hand-shake the sealed texts would not fit.
        Bytes seed = {1};
        seed.insert(seed.end(), message.begin(), message.end());
        seeds.write("rfb_session", name, seed);
    }
    for (const auto& [name, message] : fileCommands()) {
        Bytes seed = {1};
        seed.insert(seed.end(), message.begin(), message.end());
        seeds.write("rfb_session", name, seed);
    }
    // After the harness's byte: message type 3, three padding bytes, a big-endian length of 5 and
    // the five characters of the text.
    seeds.write("rfb_session", "cut_text", ByteWriter().u8(1).u8(3).raw({0, 0, 0}).u32(5).text("clip!").bytes());
    // Whole hand-shakes from the first byte, each followed by a one-colour update.
    for (int level : {26, 23, 16, 14, 11}) {
        // 0 means that the stream starts with the hand-shake itself. Level 11 is seeded only this
        // way, as the two level bits of the other form have room for just the four levels listed
        // above.
        fuzz::AgentRecords agent;
        Bytes seed = {0};
        const Bytes handshake = fuzz::sessionHandshake(level, agent);
        seed.insert(seed.end(), handshake.begin(), handshake.end());
        agentsim::TightEncoder encoder(level >= 24 ? 128 : 12);
        // The mask is read after sessionHandshake() has worked on the agent's records, so the
        // update continues this very session.
        UpdateWriter writer(WireForm::Product, agent.viewerMask());
        const Bytes update =
            writer.begin(1)
                .tight({0, 0, 8, 8}, encoder.encode(onePixelColour(8, 8, 0x07E0), {0, 0, 8, 8}, TightKind::Fill))
                .take();
        seed.insert(seed.end(), update.begin(), update.end());
        seeds.write("rfb_session", "handshake_level" + std::to_string(level), seed);
    }
}

// ---- fuzz_standard_session: a standard VNC server's hand-shakes and messages ----

// A rectangle header of the standard form: plain big-endian fields.
ByteWriter& rectangle(ByteWriter& out, uint16_t x, uint16_t y, uint16_t w, uint16_t h, int32_t encoding) {
    // The cast keeps the bits of a negative encoding number: -239 is sent as FF FF FF 11.
    // Returning the writer lets the rectangle's body be chained on.
    return out.u16(x).u16(y).u16(w).u16(h).u32(static_cast<uint32_t>(encoding));
}

// ZRLE's data: the tiles deflated on a fresh stream, with its length.
Bytes zrleData(const Bytes& tiles) {
    // All fields zero: null allocator pointers make zlib use its own, as deflateInit requires them
    // to be set beforehand.
    z_stream z{};
    deflateInit(&z, Z_DEFAULT_COMPRESSION);
    // compressBound() covers a plain deflate; the 64 extra bytes leave room for the flush marker,
    // so that a single deflate() call can take the whole input.
    Bytes packed(compressBound(static_cast<uLong>(tiles.size())) + 64);
    z.next_in = const_cast<uint8_t*>(tiles.data());
    z.avail_in = static_cast<uInt>(tiles.size());
    z.next_out = packed.data();
    z.avail_out = static_cast<uInt>(packed.size());
    // A sync flush brings all the data out to a byte boundary without ending the stream, as ZRLE
    // expects; Z_FINISH would add an end mark and a checksum.
    deflate(&z, Z_SYNC_FLUSH);
    // avail_out is the room left over, so the difference is what deflate() wrote. It is read
    // before deflateEnd() releases the stream.
    packed.resize(packed.size() - z.avail_out);
    deflateEnd(&z);
    return ByteWriter().u32(static_cast<uint32_t>(packed.size())).raw(packed).bytes();
}

void standardSessionSeeds(const SeedFolder& seeds) {
    const std::string target = "standard_session";
    // The server's init message: 64 x 48 pixels, then the 16-byte pixel format (32 bits, depth 24,
    // little-endian, true colour, three maxima of 255, shifts 16, 8 and 0, three padding bytes),
    // then the name with its length.
    const Bytes init = ByteWriter()
                           .u16(64)
                           .u16(48)
                           .raw({32, 24, 0, 1, 0, 255, 0, 255, 0, 255, 16, 8, 0, 0, 0, 0})
                           .u32(4)
                           .text("fuzz")
                           .bytes();
    // From the first byte: each version and security type, a refusal.
    seeds.write(target, "handshake_33_none", ByteWriter().u8(0).text("RFB 003.003\n").u32(1).raw(init).bytes());
    // Version 3.7 offers a counted list, here the one type 2 (VNC authentication), followed by a
    // 16-byte challenge and a result of 0. Version 3.3 above names its type as one 32-bit number
    // instead, with no result after type 1.
    seeds.write(target, "handshake_37_vnc_auth",
                ByteWriter().u8(0).text("RFB 003.007\n").u8(1).u8(2).raw(Bytes(16, 7)).u32(0).raw(init).bytes());
    // Two types are offered, 16 and 1. In version 3.8 a result follows even when no authentication
    // is chosen, hence the zero before the init message.
    seeds.write(target, "handshake_38_none",
                ByteWriter().u8(0).text("RFB 003.008\n").u8(2).u8(16).u8(1).u32(0).raw(init).bytes());
    // VeNCrypt with anonymous TLS: the server's bytes then go into the TLS hand-shake (a ServerHello's record
    // header and the start of its body).
    seeds.write(target, "handshake_38_vencrypt_tls",
                ByteWriter()
                    .u8(0)
                    .text("RFB 003.008\n")
                    .u8(1)
                    .u8(19)
                    .u8(0)
                    .u8(2)
                    .u8(0)
                    .u8(1)
                    .u32(257)
                    .u8(1)
                    .raw({0x16, 0x03, 0x03, 0x00, 0x04, 0x02, 0x00, 0x00, 0x00})
                    .bytes());
    // A count of zero security types is how the server refuses the connection; a reason text takes
    // the place of the list.
    seeds.write(target, "handshake_38_refused",
                ByteWriter().u8(0).text("RFB 003.008\n").u8(0).u32(6).text("go away").bytes());
    // The result after the challenge is 1, a failure, and version 3.8 then adds a reason: length 4
    // and "nope".
    seeds.write(
        target, "handshake_38_auth_failed",
        ByteWriter().u8(0).text("RFB 003.008\n").u8(1).u8(2).raw(Bytes(16, 1)).u32(1).u32(4).text("nope").bytes());

    // After the built hand-shake (first byte 1: 32-bit pixels, 3: 5-6-5).
    auto update = [](uint16_t rectangles) { return ByteWriter().u8(1).u8(0).u8(0).u16(rectangles); };
    // With a red shift of 16 this is full red. Pixels are written with u32le, giving 00 00 FF 00,
    // although the protocol's own numbers are big-endian.
    const uint32_t red = 0x00FF0000;
    {
        ByteWriter u = update(2);
        // A raw 2 x 2 rectangle needs exactly four pixels of four bytes; one too few would make
        // the next header be read as pixels.
        rectangle(u, 0, 0, 2, 2, 0).u32le(red).u32le(red).u32le(0).u32le(0xFF);
        // A CopyRect's body is just its source position, here 0, 0.
        rectangle(u, 10, 10, 2, 2, 1).u16(0).u16(0);
        seeds.write(target, "raw_and_copy", u.bytes());
    }
    {
        ByteWriter u = update(1);  // the CopyRect source reaches past the picture
        // The source starts at 60, 44, so the 8 x 8 block ends at 68, 52.
        rectangle(u, 0, 0, 8, 8, 1).u16(60).u16(44);
        seeds.write(target, "copy_source_outside", u.bytes());
    }
    {
        ByteWriter u = update(1);  // a raw rectangle past the picture's edge
        // Its right edge is at 60 + 8 = 68. All 256 bytes of its pixels are present, so the
        // position is what is tested, not a cut stream.
        rectangle(u, 60, 40, 8, 8, 0).raw(Bytes(8 * 8 * 4, 0x11));
        seeds.write(target, "rectangle_outside", u.bytes());
    }
    {
        ByteWriter u = update(1);  // 20 x 18: tiles with background, foreground, plain and coloured sub-rectangles, raw
        // Hextile cuts 20 x 18 into tiles of 16 x 16, 4 x 16, 16 x 2 and 4 x 2, in that order; the
        // four lines below supply one each.
        rectangle(u, 0, 0, 20, 18, 5);
        // Flags for background, foreground and sub-rectangles, then two of these. Each has a
        // position byte and a size byte that holds width and height less one: 0x00 0x11 is 2 x 2
        // at 0, 0, and 0xEE 0x33 is 4 x 4 at 14, 14, which reaches 18 in a tile of 16.
        u.u8(2 | 4 | 8).u32le(0x00808080).u32le(red).u8(2).u8(0x00).u8(0x11).u8(0xEE).u8(0x33);
        // One sub-rectangle that brings its own colour, 1 x 1 at column 1, row 0; the background
        // is carried over from the first tile.
        u.u8(8 | 16).u8(1).u32le(0xFF).u8(0x10).u8(0x00);
        // Flag 1 is a raw tile: 16 x 2 pixels of four bytes, 128 bytes.
        u.u8(1).raw(Bytes(16 * 2 * 4, 0x22));
        // No flags: the tile is just the background remembered from before.
        u.u8(0);
        seeds.write(target, "hextile", u.bytes());
    }
    {
        // 70 x 3: plain run-length and a packed palette; then palette run-length, solid and raw tiles.
        Bytes tiles = ByteWriter()
                          .u8(128)
                          .raw({0, 0, 255})
                          .u8(99)
                          .raw({0, 255, 0})
                          .u8(91)
                          .u8(2)
                          .raw({255, 0, 0})
                          .raw({128, 128, 128})
                          .u8(0x80)
                          .u8(0x40)
                          .u8(0x04)
                          .bytes();
        ByteWriter u = update(2);
        // The first tile, 64 x 3, is two runs. A run's length is its byte plus one, so 99 and 91
        // give 100 + 92 = 192 pixels, exactly the tile. The second, 6 x 3, has two palette colours
        // at one bit a pixel, each row filled up to a byte: three bytes.
        rectangle(u, 0, 0, 70, 3, 16).raw(zrleData(tiles));
        // 131 is palette run-length with 131 - 128 = 3 colours. Index 2 stands for one pixel; 0x81
        // is index 1 with a run, whose length byte 2 means three pixels. Together they fill the 4
        // x 1 tile.
        const Bytes more =
            ByteWriter().u8(131).raw({0, 0, 255}).raw({0, 255, 0}).raw({255, 0, 0}).u8(2).u8(0x81).u8(2).bytes();
        rectangle(u, 0, 10, 4, 1, 16).raw(zrleData(more));
        seeds.write(target, "zrle", u.bytes());
    }
    {
        ByteWriter u = update(1);  // a tile claiming far more data than 64 x 48 pixels can need
        // Only the length is sent, with no data behind it, so the reader must judge it before it
        // waits for or reserves that much.
        rectangle(u, 0, 0, 64, 48, 16).u32(0xFFFFFFF0);
        seeds.write(target, "zrle_huge_length", u.bytes());
    }
    {
        ByteWriter u = update(1);  // a run past its tile
        // Length bytes of 255 add up until a smaller one ends the run: 17 * 255 + 10 + 1 = 4346
        // pixels, while the tile has 64 * 48 = 3072.
        rectangle(u, 0, 0, 64, 48, 16)
            .raw(zrleData(ByteWriter().u8(128).raw({1, 2, 3}).raw(Bytes(17, 255)).u8(10).bytes()));
        seeds.write(target, "zrle_run_past_tile", u.bytes());
    }
    {
        ByteWriter u = update(3);  // Tight in three-byte pixels: fill, a two-colour palette, a gradient
        // Control byte 0x80 is a fill: one three-byte pixel and nothing else.
        rectangle(u, 0, 0, 4, 4, 7).u8(0x80).raw({0x12, 0x34, 0x56});
        // 0x40 announces a filter byte, and 1 is the palette filter; the next 1 means two colours.
        // The bits of the last 0x40 are 0, 1, 0 for the three pixels. Data under 12 bytes is sent
        // uncompressed, without a length.
        rectangle(u, 4, 0, 3, 1, 7).u8(0x40).u8(1).u8(1).raw({255, 0, 0, 0, 0, 255}).u8(0x40);
        // Filter 2 is the gradient. In a picture one pixel wide the prediction is the pixel above,
        // so 10, 20, 30 and the differences 5, 5, 5 give 15, 25, 35.
        rectangle(u, 8, 0, 1, 2, 7).u8(0x40).u8(2).raw({10, 20, 30, 5, 5, 5});
        seeds.write(target, "tight", u.bytes());
    }
    for (const uint8_t count : {uint8_t{0}, uint8_t{255}}) {
        ByteWriter u = update(1);  // palettes of 1 (refused) and 256 colours
        // The count byte holds the number of colours less one, so 0 comes with 3 palette bytes and
        // 255 with 768. The last two bytes are the data: with 256 colours, one index for each of
        // the two pixels, the first and the last colour.
        rectangle(u, 0, 0, 2, 1, 7).u8(0x40).u8(1).u8(count).raw(Bytes((count + 1) * 3, 0x40)).u8(0).u8(count);
        seeds.write(target, "tight_palette_" + std::to_string(count + 1), u.bytes());
    }
    {
        ByteWriter u = update(2);  // a 2 x 2 cursor, then one whose size overflows
        // x and y are the cursor's hot spot here. Four pixels are followed by a mask of one byte
        // per row: 0xC0 shows both pixels, 0x40 only the right one.
        rectangle(u, 1, 1, 2, 2, -239).u32le(red).u32le(red).u32le(0xFF).u32le(0xFF).u8(0xC0).u8(0x40);
        // 65535 * 65535 pixels of four bytes are 17,179,344,900 bytes, more than 32 bits can hold.
        // No data follows.
        rectangle(u, 0, 0, 65535, 65535, -239);
        seeds.write(target, "cursors", u.bytes());
    }
    {
        ByteWriter u = update(4);  // both desktop sizes, a refused one, and the last rectangle
        rectangle(u, 0, 0, 32, 16, -223);
        // In encoding -308, x and y are no position: x says who asked for the change, and y is the
        // result, 0 when it was made. The body is a screen count, three padding bytes and 16 bytes
        // for the screen: number, position, size and flags.
        rectangle(u, 1, 0, 48, 24, -308).u8(1).raw({0, 0, 0}).u32(0).u16(0).u16(0).u16(48).u16(24).u32(0);
        // Result 3 marks this change as refused, so its 9999 x 9999 is no new size.
        rectangle(u, 2, 3, 9999, 9999, -308).u8(255).raw({0, 0, 0});
        rectangle(u, 0, 0, 0, 0, -224);
        seeds.write(target, "desktop_sizes", u.bytes());
    }
    {
        ByteWriter u = update(1);
        // This encoding has no body, so a few bytes ask for a picture of more than 17 GB at four
        // bytes a pixel.
        rectangle(u, 0, 0, 65535, 65535, -223);
        seeds.write(target, "desktop_size_huge", u.bytes());
    }
    // RFB cut text is Latin-1, so \xe9 is one character in one byte and the length is 5. The
    // exclamation mark also ends the escape; a hexadecimal digit there would be taken into it.
    seeds.write(target, "cut_text", ByteWriter().u8(1).u8(3).raw({0, 0, 0}).u32(5).text("caf\xe9!").bytes());
    // The largest 32-bit length: adding even one to it, as for a closing zero, wraps to 0 in 32
    // bits.
    seeds.write(target, "cut_text_length_wrap",
                ByteWriter().u8(1).u8(3).raw({0, 0, 0}).u32(0xFFFFFFFF).text("x").bytes());
    // Message type 2, the bell, is a single byte. Type 1 then sets two colours from entry 0, each
    // with three 16-bit parts: 12 bytes.
    seeds.write(target, "bell_and_colour_map",
                ByteWriter().u8(1).u8(2).u8(1).u8(0).u16(0).u16(2).raw(Bytes(12, 9)).bytes());
    {
        // Written out because the update lambda would start the seed with 1, the choice of 32-bit
        // pixels.
        ByteWriter u = ByteWriter().u8(3).u8(0).u8(0).u16(2);  // 5-6-5: raw and a hextile tile
        // Two little-endian pixels, 0xF800 (red) and 0x001F (blue).
        rectangle(u, 0, 0, 2, 1, 0).raw({0x00, 0xF8, 0x1F, 0x00});
        // A green background (0x07E0), a red foreground (0xF800) and one 2 x 2 sub-rectangle in
        // the corner, with two-byte pixels.
        rectangle(u, 0, 2, 4, 4, 5).u8(2 | 4 | 8).raw({0xE0, 0x07, 0x00, 0xF8}).u8(1).u8(0x00).u8(0x11);
        seeds.write(target, "rgb565", u.bytes());
    }
}

// ---- the file module: every handled packet in both versions, made by the protocol objects ----

class LoopbackPair {
public:
    // A connected pair of local sockets: a real connection for the protocol objects without any
    // network.
    LoopbackPair() {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds_) != 0) {
            throw std::runtime_error("socketpair failed");
        }
    }
    // Closes the peer end alone. The other end is handed to a UniqueFd, which owns and closes it;
    // closing it here too could hit a descriptor number already used again.
    ~LoopbackPair() { ::close(fds_[1]); }
    int ours() const { return fds_[0]; }
    int peer() const { return fds_[1]; }
    // Everything the peer end can read until `ours` is closed.
    Bytes drain() const {
        // Blocks while the other end is open, since read() returns 0 only once that end is closed
        // and its data used up. Call it after the Connection that owns `ours` is gone.
        Bytes out;
        uint8_t buffer[4096];
        ssize_t got = 0;
        while ((got = ::read(fds_[1], buffer, sizeof buffer)) > 0) {
            out.insert(out.end(), buffer, buffer + got);
        }
        return out;
    }

private:
    int fds_[2];
};

using tobrel::Connection;
using tobrel::TcpCommonObject;

// What a protocol object of `version` writes for `request`.
Bytes sent(uint16_t version, const std::function<void(TcpCommonObject&, Connection&)>& request) {
    // Nobody reads the peer end while the request is being written, so what it writes must fit in
    // the socket's buffer.
    LoopbackPair pair;
    fuzz::NullWindow window;
    const tobrel::EngineSettings settings;
    {
        // Takes over `ours`. The end of this block closes it, and drain() below relies on that to
        // come to an end.
        Connection connection{platform::UniqueFd(pair.ours())};
        tobrel::PeerSession session(window, settings, false);
        // The version must be chosen before protocol() is asked for the object that speaks it.
        session.choose(version);
        request(*session.protocol(), connection);
    }
    return pair.drain();
}

// What the serving side answers to `command`.
Bytes answered(const Bytes& command) {
    // Works like sent() with the roles turned: the command is already in the socket when the
    // session starts, and the answer is collected once the session's end is closed.
    LoopbackPair pair;
    if (::write(pair.peer(), command.data(), command.size()) != static_cast<ssize_t>(command.size())) {
        throw std::runtime_error("write failed");
    }
    ::shutdown(pair.peer(), SHUT_WR);
    // With the writing side shut down, a read beyond the command finds the end of the stream
    // instead of waiting; the other direction stays open for the answer.
    fuzz::NullWindow window;
    const tobrel::EngineSettings settings;
    {
        Connection connection{platform::UniqueFd(pair.ours())};
        tobrel::PeerSession session(window, settings, false);
        session.handleNextPacket(connection);
    }
    return pair.drain();
}

Bytes header(uint16_t command, uint16_t type, uint16_t version, uint16_t result) {
    // make() is not given a result, so it is set afterwards, before encoding. The outcome is a
    // header with no body behind it.
    tobrel::PacketHeader h = tobrel::PacketHeader::make(command, type, version);
    h.result = result;
    const auto encoded = h.encode();
    return Bytes(encoded.begin(), encoded.end());
}

void fileModuleSeeds(const SeedFolder& seeds, const fs::path& listedFolder) {
    using namespace tobrel;
    for (const uint16_t version : {uint16_t{1}, uint16_t{2}}) {
        const std::string v = "v" + std::to_string(version) + "_";
        auto write = [&](const std::string& name, const Bytes& bytes) {
            seeds.write("tobrel_packets", v + name, bytes);
        };
        // Used twice: saved as a seed of its own and played to answered() below to get the reply.
        const Bytes getDrives = sent(version, [](TcpCommonObject& o, Connection& c) { o.remoteGetDrives(c); });
        // Serves only as input for answered(); it is not saved as a seed. The folder it names must
        // still exist when the answer is made.
        const Bytes getCurrent = sent(
            version, [&](TcpCommonObject& o, Connection& c) { o.remoteGetCurrentFileList(c, listedFolder.string()); });
        write("command_get_drives", getDrives);
        write("command_selected_files", sent(version, [](TcpCommonObject& o, Connection& c) {
                  o.remoteSelectedFiles(c, {"C:\\a.txt", "C:\\폴더\\b.txt"});
              }));
        write("command_disconnect", sent(version, [](TcpCommonObject& o, Connection& c) { o.disconnectSocket(c); }));
        write("answer_get_drives", answered(getDrives));
        write("answer_get_current", answered(getCurrent));
        // Every command here gets an answer with result 0 and one with result 1. The first entry
        // spells out the pair type, from which the type of the list is deduced; the shorter
        // entries could not supply it.
        for (const auto& [name, command] : {std::pair<const char*, uint16_t>{"delete", kDelete},
                                            {"delete_file", kDeleteFile},
                                            {"rename", kRename},
                                            {"make_folder", kMakeFolder},
                                            {"get_files", kGetFiles},
                                            {"send_files_list", kSendFilesList},
                                            {"disconnect", kDisconnect}}) {
            write(std::string("answer_") + name, header(command, kResult, version, 0));
            write(std::string("answer_") + name + "_failed", header(command, kResult, version, 1));
        }
        write("keep_alive_ping", header(kPing, kKeepAlive, version, 0));
        write("keep_alive_pong", header(kPong, kKeepAlive, version, 0));
    }
    // The pure parsers: version-1 lines and compressed texts, version-2 blobs, lists and command lines.
    seeds.write("tobrel_parsers", "v1_line", bytesOf(v1::line("C:\\폴더\\파일.txt")));
    // Entries end with | and their fields are split by *: name, size and a mark that is 1 for the
    // folder. The same list is packed the version-2 way below, so both readers see equal content.
    seeds.write("tobrel_parsers", "v1_compressed", bytesOf(v1::compressed("a.txt*12*0|폴더*0*1|")));
    seeds.write("tobrel_parsers", "v2_blob", bytesOf(v2::textBlob("a.txt*12*0|폴더*0*1|")));
    seeds.write("tobrel_parsers", "command_line", bytesOf(" /relay abc 10.0.0.1:5900 /lunaroapp"));
    seeds.write("tobrel_parsers", "download_target", bytesOf("C:\\remote\\base\nC:\\remote\\base\\sub\\f.txt"));
}

// ---- frames: every main-server command, the gateway's and the updater's answers ----

Bytes frame(const CommandBuffer& command) { return bytesOf(fuzz::serviceFrameCodec().encode(command)); }

void frameSeeds(const SeedFolder& seeds) {
    // Starts a command frame: code 664 with the name under CMD, to which further fields can be
    // appended.
    auto command = [](std::string_view name) { return CommandBuffer(664).append("CMD", name); };
    const std::pair<const char*, CommandBuffer> frames[] = {
        {"gateway_answer", CommandBuffer(678).append("IP", "192.0.2.1").append("RelayIP", "192.0.2.2")},
        {"login_accepted", CommandBuffer(671).append("OUTERIP", "198.51.100.7").append("IP", "192.168.0.9")},
        {"login_accepted_late", CommandBuffer(673).append("OUTERIP", "192.0.2.10").append("IP", "192.0.2.11")},
        {"login_refused_password", CommandBuffer(672).append("MSG", "PW_FAIL")},
        {"login_refused_in_use", CommandBuffer(672).append("MSG", "EXISTS_FAIL")},
        {"login_refused_user", CommandBuffer(672).append("MSG", "USER_FAIL")},
        {"login_refused_text", CommandBuffer(672).append("MSG", "서비스 기간이 끝났습니다")},
        {"exec_relay", command("ExecRelay")},
        {"exec_viewer", command("ExecViewer")},
        {"another", command("ANOTHER")},
        {"connect_me", command("ConnectMe")},
        {"connect_me_outer", command("ConnectMe").append("OUTERIP", "203.0.113.9")},
        {"client_another", command("CLIENT_ANOTHER")},
        {"process_list", command("ProcessList").append("count", "2").append("p0", "a.exe").append("p1", "b.exe")},
        {"kill_process", command("KillProcess")},
        {"exec_file", command("ExecFile")},
        {"unknown_code", CommandBuffer(999).append("CMD", "ExecRelay")},
    };
    Bytes session;
    for (const auto& [name, body] : frames) {
        const Bytes bytes = frame(body);
        seeds.write("server_frames", name, bytes);
        // The same frames, in table order, also form one long stream, so later commands meet the
        // state that earlier ones left.
        session.insert(session.end(), bytes.begin(), bytes.end());
    }
    seeds.write("server_frames", "whole_session", session);
    // fuzz_frame_parse: key length byte, key, then frames.
    seeds.write("frame_parse", "ping", ByteWriter().u8(3).text("CMD").raw(frame(command("Ping"))).bytes());
    seeds.write("frame_parse", "two_frames",
                ByteWriter()
                    .u8(2)
                    .text("IP")
                    .raw(Bytes{0, 0, 0, 0})
                    .raw(frame(CommandBuffer(678).append("IP", "1.2.3.4")))
                    .bytes());
    // fuzz_updater_texts: the first byte picks the answer's code (685 + byte % 3), the rest is its body.
    const std::string answer = "UpdateURL=h.test/up|!#!|ClientVer=2.0.0.0|!#!|";
    // First bytes 0, 1 and 2 give codes 685, 686 and 687. The body for 685 is used again under
    // 687, so that the code alone makes the difference.
    seeds.write("updater_texts", "answer_update", ByteWriter().u8(0).text(answer).bytes());
    seeds.write("updater_texts", "answer_no_update", ByteWriter().u8(1).text("ClientVer=1.0.0.0|!#!|").bytes());
    seeds.write("updater_texts", "answer_other", ByteWriter().u8(2).text(answer).bytes());
}

// ---- sealed records and hand-over files ----

void cipherSeeds(const SeedFolder& seeds) {
    const CipherConstants constants = test::cipherTestConstants();
    SealedCipher sender(constants);
    // fuzz_unseal: bit 0 of the first byte says a seed header comes first.
    Bytes withHeader;
    // The header comes ahead of the records because it carries the seeds with which their reader
    // has to be keyed.
    const auto seedHeader = sender.writeSeedHeader(test::kTestSeeds);
    withHeader.assign(seedHeader.begin(), seedHeader.end());
    // Keys the sender with the seeds just written, before anything is sealed; records sealed
    // earlier would not match the header.
    sender.rekey(test::kTestSeeds);
    // Both records come from the same cipher, one after the other, so they must stand in the file
    // in the order in which they were sealed.
    for (const Bytes& payload : {bytesOf("first record"), bytesOf("second, longer record of the stream")}) {
        const Bytes record = sender.seal(payload);
        withHeader.insert(withHeader.end(), record.begin(), record.end());
    }
    seeds.write("unseal", "header_and_two_records", withHeader);
    // A cipher that never gets seeds: its record is sealed in the state that the constants alone
    // give.
    SealedCipher plain(constants);
    seeds.write("unseal", "record_without_header", plain.seal(bytesOf("no header")));

    // fuzz_handover_read: first byte 0 the raw file, 1 seeds then the record.
    const HandOverFile file("seed", constants);
    const std::string text = "qoraid=ab12<br>pipe=7<br>ip=127.0.0.1<br>port=52141";
    const Bytes encoded = file.encode(test::kTestSeeds, text);
    seeds.write("handover_read", "raw_file", ByteWriter().u8(0).raw(encoded).bytes());
    // The same record after the five seed words from which the harness builds the header.
    const CipherSeeds& s = test::kTestSeeds;
    ByteWriter seeded;
    seeded.u8(1);
    // The order of the words and their little-endian form are the harness's input format: 20 bytes
    // after the leading 1.
    for (uint32_t word : {s.length, s.check, s.padding, s.stream, s.paddingSource}) {
        seeded.u32le(word);
    }
    // Leaves out the header at the front of the encoded file, since the harness makes its own from
    // the words above; otherwise the record would start with a second header.
    seeded.raw(Bytes(encoded.begin() + SealedCipher::kSeedHeaderSize, encoded.end()));
    seeds.write("handover_read", "seeds_and_record", seeded.bytes());
}

// ---- the sound stream, the log records and the service settings ----

void soundSeeds(const SeedFolder& seeds) {
    // One encoder makes the three packets, because Opus carries state from one frame to the next
    // and a decoder follows it in the same order.
    ambrix::FrameEncoder encoder;
    std::vector<int16_t> pcm(ambrix::kFrameSamples * ambrix::kChannels);
    ByteWriter stream;
    for (int frameIndex = 0; frameIndex < 3; ++frameIndex) {
        for (size_t i = 0; i < ambrix::kFrameSamples; ++i) {
            const auto value =
                static_cast<int16_t>(8000 * std::sin((frameIndex * 480 + i) * 2 * std::numbers::pi * 440 / 48000));
            // Samples are interleaved, so position i * 2 and the one after it are the two
            // channels; both get the same value.
            pcm[i * 2] = value;
            pcm[i * 2 + 1] = value;
        }
        uint8_t packet[ambrix::kMaxPacketLength];
        const int length = encoder.encode(pcm.data(), packet, sizeof packet);
        // Each packet follows its length as four little-endian bytes; only the bytes that encode()
        // reported are copied, not the whole buffer.
        stream.u32le(static_cast<uint32_t>(length)).raw(Bytes(packet, packet + length));
    }
    seeds.write("sound_stream", "three_packets", stream.bytes());
    // Lengths 0, 513 and 0xFFFFFFFF stand without data, then a length of 3 comes with its three
    // bytes.
    seeds.write("sound_stream", "keep_alive_and_junk",
                ByteWriter().u32le(0).u32le(513).u32le(0xFFFFFFFF).u32le(3).raw({0xFC, 0xFF, 0xFE}).bytes());
    // Promises 100 bytes but holds three, so the stream ends inside a packet.
    seeds.write("sound_stream", "cut_packet", ByteWriter().u32le(100).raw({1, 2, 3}).bytes());
    seeds.write("sound_stream", "command_line", bytesOf("S P M H ABCDEFGHIJK 0.0.0.0 52143"));

    const Bytes record = utf16z("2026-12-15 10:00:00:Tobrel 시작\r\n");
    Bytes padded = record;
    padded.resize(512, 0);
    // A stray byte far behind the text's terminator: the decoded text must end at the first NUL
    // whatever follows it.
    padded.back() = 'x';
    seeds.write("log_record", "record", record);
    seeds.write("log_record", "record_with_padding", padded);
    // A single byte is half a UTF-16 unit.
    seeds.write("log_record", "odd_length", ByteWriter().text("a").bytes());
}

// fuzz_window_wire: one request of each kind, and replies.
void windowSeeds(const SeedFolder& seeds) {
    using namespace platform::window_wire;
    // The last number of a header is the length of the data: 12 for copy_data, whose text is 11
    // characters and a zero byte. The length is given to string_view as well, which would
    // otherwise stop before that zero.
    const struct {
        const char* name;
        RequestHeader header;
        std::string_view data;
    } requests[] = {
        {"query", {Kind::Query, false, 0, 0, 0}, ""},
        {"command_sent", {Kind::Command, false, 1031, 0, 0}, ""},
        {"user_message_posted", {Kind::UserMessage, true, 6024, 1, 0}, ""},
        {"copy_data", {Kind::CopyData, false, 0, 0, 12}, std::string_view("close_sound\0", 12)},
        {"bring_to_front", {Kind::BringToFront, false, 0, 0, 0}, ""},
        {"close", {Kind::Close, true, 0, 0, 0}, ""},
    };
    for (const auto& r : requests) {
        seeds.write("window_wire", std::string("request_") + r.name, encodeRequest(r.header, bytesOf(r.data)));
    }
    // One reply that carries a title, and one refusal with a negative result and no text.
    seeds.write("window_wire", "reply_title", encodeReply(Status::Done, 0, "Ambrix"));
    seeds.write("window_wire", "reply_refused", encodeReply(Status::BadRequest, -1, ""));
}

// fuzz_pipe_texts: the file module's two blocks, as one write and as small pieces; the viewer's reply.
void pipeSeeds(const SeedFolder& seeds) {
    const std::string both =
        viewer_pipe::moduleBlock(viewer_pipe::kAskArguments) + viewer_pipe::moduleBlock(viewer_pipe::kArgumentsTaken);
    // The harness cuts pieces of the first byte plus one: 255 gives 256 bytes, the 6 below gives 7
    // and the 15 of the reply gives 16. The same two blocks are used twice, so only the cutting
    // differs.
    seeds.write("pipe_texts", "module_blocks_at_once", ByteWriter().u8(255).text(both).bytes());
    seeds.write("pipe_texts", "module_blocks_in_pieces", ByteWriter().u8(6).text(both).bytes());
    seeds.write("pipe_texts", "viewer_reply",
                ByteWriter().u8(15).text(viewer_pipe::argumentsReply("/relay 1.2.3.4:5900 ABCDEF")).bytes());
}

void settingsSeeds(const SeedFolder& seeds, const fs::path& project) {
    // Binary mode keeps the line ends of the file as they are.
    std::ifstream in(project / "data" / "service.ini", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that cannot be opened reads as empty, so this one check covers a missing and an empty
    // file.
    if (text.empty()) {
        throw std::runtime_error("data/service.ini not found under " + project.string());
    }
    seeds.write("service_settings", "service", bytesOf(text));
    std::string badPort = text;
    const size_t port = badPort.find("gateway=5");
    if (port != std::string::npos) {
        // Replaces the nine characters found, the port's first digit among them, and keeps the
        // rest: gateway=5901 would become gateway=0x1901. If the text is not found, the seed is
        // written unchanged.
        badPort.replace(port, 9, "gateway=0x1");
    }
    seeds.write("service_settings", "hex_port", bytesOf(badPort));
}

// fuzz_login_settings: qora.ini as the launcher writes it, with line ends of both kinds, and a damaged count.
void loginSettingsSeeds(const SeedFolder& seeds) {
    seeds.write("login_settings", "two_ids",
                bytesOf("[option]\nIDCount=2\nID0=operator1\nID1=상담원\nlast=operator1\nusedriver=0\n"));
    // Section and key names in other letter case than above, so the reader's handling of case is
    // exercised along with the comment line.
    seeds.write("login_settings", "crlf_and_comment",
                bytesOf("; kept\r\n[OPTION]\r\nidcount=1\r\nid0=abc\r\nLAST=abc\r\nusedriver=1\r\n"));
    // The count is far above the 1000 IDs the harness allows, ID0 is empty, ID1 and ID2 are absent
    // and the last log-in is not in the list.
    seeds.write("login_settings", "count_beyond_the_ids",
                bytesOf("[option]\nIDCount=99999\nID3=gap\nID0=\nlast=none\nusedriver=0x1\n"));
}

// fuzz_window_settings: each of the window's files as text.
void windowSettingsSeeds(const SeedFolder& seeds, const fs::path& project) {
    // The byte order mark is a literal of its own because \x takes every hexadecimal digit that
    // follows: the b of btnClose would be read into \xBF. The damaged list claims 9999999 files
    // but names two, one of them empty.
    const std::pair<const char*, const char*> texts[] = {
        {"gui",
         "[Size]\nwidth=800\nheight=600\n[Pos]\nx=10\ny=-20\n[columnC]\npos1=150\npos2=80\npos3=100\n"
         "[columnR]\npos1=0x40\n[CENTER]\nLEFT=400\n[LEFT]\nTOP=200\n[RIGHT]\nTOP=210\n"},
        {"drop_files", "[dropfiles]\nfilecount=2\nfolder=/home/operator/문서/\nfile1=a.txt\nfile2=b c.txt\n"},
        {"drop_files_crlf", "[dropfiles]\r\nfilecount=1\r\nfolder=C:\\Users\\op\\\r\nfile1=x.doc\r\n"},
        {"drop_files_damaged_count", "[dropfiles]\nfilecount=9999999\nfolder=/\nfile1=\nfile3=c\n"},
        {"last_folder", "[basic]\npath=/home/operator/폴더\n"},
        {"language_with_bom",
         "\xEF\xBB\xBF"
         "btnClose=닫기\r\nbtnOK = 확인\n"},
    };
    for (const auto& [name, text] : texts) {
        seeds.write("window_settings", name, bytesOf(text));
    }
    // The program's own language files serve as seeds unchanged; one that is missing or empty
    // stops the run instead of leaving a useless seed.
    for (const char* name : {"RemoteE.txt", "RemoteK.txt", "RemoteJ.txt"}) {
        std::ifstream in(project / "data" / "languages" / name, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (text.empty()) {
            throw std::runtime_error(std::string("data/languages/") + name + " not found");
        }
        seeds.write("window_settings", std::string("language_") + name, bytesOf(text));
    }
}

// fuzz_sound_settings: sound.ini with sane, hexadecimal and out-of-range values.
void soundSettingsSeeds(const SeedFolder& seeds) {
    seeds.write("sound_settings", "sane", bytesOf("[setup]\npacket_size=3840\nhdr_max_size=3\n"));
    // 0x1e1 is 481, written in hexadecimal under a section name in capitals.
    seeds.write("sound_settings", "hex", bytesOf("[SETUP]\r\npacket_size=0x1e1\r\n"));
    // The first value is the smallest signed 64-bit number, which has no positive counterpart in
    // that type; the second, with 20 digits, is too large even for an unsigned one.
    seeds.write("sound_settings", "out_of_range",
                bytesOf("[setup]\npacket_size=-9223372036854775808\nhdr_max_size=99999999999999999999\n"));
}

}  // namespace

// Returns 0 when every seed is written, 1 when a step fails and 2 for a wrong call. A failure
// leaves the seeds written before it in place.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s PROJECT_FOLDER\n", argv[0]);
        return 2;
    }
    const fs::path project = argv[1];
    const SeedFolder seeds(project / "fuzz" / "corpus");
    Log::setConsoleOutput(false);
    // The same bytes on every machine: a fixed home for the drive list, fixed times for the listing.
    ::setenv("HOME", "/home/operator", 1);
    ::unsetenv("XDG_CONFIG_HOME");
    const fs::path listed = fs::temp_directory_path() / "make_fuzz_seeds";
    fs::create_directories(listed / "폴더");
    // The temporary stream is closed at the end of the statement, so the content is in the file
    // before its time is set. Its 12 characters give the size shown in the listing.
    std::ofstream(listed / "a.txt") << "twelve bytes";
    // The access time and the modification time, in the order utimensat() expects. They are set
    // after the file is written, since writing would renew them.
    const timespec newYear[2] = {{1767225600, 0}, {1767225600, 0}};  // 2026-01-01 00:00 UTC
    for (const fs::path& entry : {listed / "폴더", listed / "a.txt"}) {
        ::utimensat(AT_FDCWD, entry.c_str(), newYear, 0);
    }
    try {
        viewerSeeds(seeds);
        standardSessionSeeds(seeds);
        // Needs the listed folder, so it has to run before the folder is removed below.
        fileModuleSeeds(seeds, listed);
        frameSeeds(seeds);
        cipherSeeds(seeds);
        soundSeeds(seeds);
        windowSeeds(seeds);
        pipeSeeds(seeds);
        settingsSeeds(seeds, project);
        loginSettingsSeeds(seeds);
        windowSettingsSeeds(seeds, project);
        soundSettingsSeeds(seeds);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_fuzz_seeds: %s\n", e.what());
        // The temporary folder is removed on this path too, as the return skips the removal below.
        fs::remove_all(listed);
        return 1;
    }
    fs::remove_all(listed);
    return 0;
}
