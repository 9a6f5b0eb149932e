/*
 * Plays server messages from memory into a framebuffer and counts what they drew. The constructor
 * keys the cipher and sizes the framebuffer; run() then takes each message's type byte, hands
 * updates to the decoder and, in the standard form, reads past the messages that draw nothing. The
 * byte count and the callbacks catch up only at message boundaries. writePng saves the
 * framebuffer, either from a callback or after the run.
 */
#include "tools/rfb-replay/Replay.h"

#include <QImage>
#include <QString>

#include <cstring>

#include "common/core/Exception.h"
#include "common/core/Log.h"
#include "common/core/StringStorage.h"
#include "tools/rfb-replay/MemoryStream.h"
#include "viewer/core/SessionError.h"
#include "viewer/core/StreamReader.h"
#include "viewer/core/UpdateDecoder.h"

namespace rurovaz::replay {
namespace {

constexpr uint8_t kFramebufferUpdate = 0;
constexpr uint8_t kSetColourMapEntries = 1;
constexpr uint8_t kBell = 2;
constexpr uint8_t kServerCutText = 3;

// The standard form has no masks: its cipher object only satisfies the decoder and never unseals.
CipherConstants constantsFor(const ReplayOptions& options, const CipherConstants& constants) {
    if (!options.standardForm) {
        return constants;
    }
    CipherConstants unused;
    unused.key = std::string(20, '-');
    return unused;
}

}  // namespace

Replay::Replay(const ReplayOptions& options, const CipherConstants& constants)
    : options_(options), cipher_(constantsFor(options, constants)) {
    cipher_.rekey(options.seeds);
    framebuffer_.resize(options.width, options.height);
}

ReplayResult Replay::run(std::span<const uint8_t> stream, const std::vector<uint64_t>& offsets,
                         const std::function<void(uint64_t)>& atOffset) {
    MemoryStream memory(stream);
    viewer::StreamReader reader(memory);
    // Reader and decoder are new for each run, while the cipher and the framebuffer are members
    // and carry over from one run to the next.
    viewer::UpdateDecoder decoder(reader, cipher_, framebuffer_);
    decoder.setAgentLevel(options_.level);
    decoder.setStandardForm(options_.standardForm);
    decoder.setFixedMask(options_.mask);
    decoder.setPixelFormat(options_.pixelFormat);
    if (options_.parallel) {
        decoder.setParallelPictures(*options_.parallel);
    }

    ReplayResult result;
    size_t nextOffset = 0;
    while (!memory.atEnd()) {
        try {
            const uint8_t type = reader.u8();
            if (type == kFramebufferUpdate) {
                const viewer::UpdateResult update = decoder.decode();
                ++result.updates;
                for (const viewer::Rect& rect : update.drawn) {
                    result.pixels += static_cast<uint64_t>(rect.width) * static_cast<uint64_t>(rect.height);
                }
            } else if (options_.standardForm && type == kSetColourMapEntries) {
                reader.u8();
                reader.u16();
                // Each entry is three 16-bit colour values: 256 entries are 1536 bytes.
                reader.skip(uint64_t{reader.u16()} * 6);
            } else if (options_.standardForm && type == kServerCutText) {
                // Three bytes of padding come before the 32-bit text length.
                reader.skip(3);
                reader.skip(reader.u32());
            } else if (!options_.standardForm || type != kBell) {
                throw Exception(StringStorage::format("server message %d at offset %zu is not replayed", type,
                                                      memory.position() - 1)
                                    .str());
            }
        } catch (const viewer::SessionError&) {
            throw;
        } catch (const Exception& e) {
            if (!memory.atEnd()) {
                throw;
            }
            // result.bytes still holds the end of the last whole message: after messages of 100
            // and 50 bytes, a cut in the third reports 150.
            Log::write("the stream ends inside a message after offset %llu",
                       static_cast<unsigned long long>(result.bytes));
            result.truncated = true;
            return result;
        }
        result.bytes = memory.position();
        // The offsets must ascend, since nextOffset never goes back. With messages ending at 100
        // and 250, offsets 80 and 100 are reported after the first and 180 after the second; one
        // past the last whole message is not reported.
        for (; nextOffset < offsets.size() && offsets[nextOffset] <= result.bytes; ++nextOffset) {
            if (atOffset) {
                atOffset(offsets[nextOffset]);
            }
        }
    }
    return result;
}

bool writePng(viewer::Framebuffer& framebuffer, const std::string& path) {
    // Held until the file is saved, because the QImage below uses the framebuffer's own memory and
    // makes no copy.
    viewer::AreaLock guard(framebuffer);
    // Blue, green, red, unused in memory is Qt's 32-bit RGB on little-endian machines.
    const QImage picture(framebuffer.row(0), framebuffer.width(), framebuffer.height(),
                         static_cast<qsizetype>(framebuffer.stride()), QImage::Format_RGB32);
    return picture.save(QString::fromStdString(path), "PNG");
}

}  // namespace rurovaz::replay
