#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/cipher/SealedCipher.h"
#include "viewer/core/Framebuffer.h"
#include "viewer/core/PixelFormat.h"
#include "viewer/core/TightDecoder.h"

namespace rurovaz::replay {

struct ReplayOptions {
    // The public Tight form (no masks, kind 3 as basic compression, cursor
    // shapes without bitmaps, and RFC 6143's other server messages passed
    // over) instead of the product's.
    bool standardForm = false;
    // The pixel format the recorded session asked for (standard servers: 5-6-5 or 32-bit true colour).
    viewer::PixelFormat pixelFormat = viewer::PixelFormat::Rgb565;
    int level = 26;
    CipherSeeds seeds;  // product form: the seeds the session was keyed with, which give the rectangle mask
    // Product form: the rectangle mask when the recording begins after sealed records (the hand-shake's) that
    // moved it on from the seeds; it stays until a sealed record, and recordings of updates carry none.
    std::optional<uint16_t> mask;
    int width = 0;
    int height = 0;
    // Which JPEG pictures helper threads decode; empty: as the viewer does on this machine.
    std::optional<viewer::ParallelPictures> parallel;
};

struct ReplayResult {
    uint64_t updates = 0;
    uint64_t pixels = 0;     // area of the rectangles drawn
    uint64_t bytes = 0;      // bytes of whole messages read
    bool truncated = false;  // the stream ended inside a message
};

// Plays a recorded stream of server messages (the bytes after the
// hand-shake) into a framebuffer, without a window and without a socket.
class Replay {
public:
    Replay(const ReplayOptions& options, const CipherConstants& constants);

    // Reads every message. `atOffset` is called with each offset of `offsets`
    // (ascending) once the message that reaches it has been drawn. Throws
    // SessionError where the viewer would end the session, Exception on a
    // server message the chosen form does not have.
    ReplayResult run(std::span<const uint8_t> stream, const std::vector<uint64_t>& offsets = {},
                     const std::function<void(uint64_t)>& atOffset = {});

    viewer::Framebuffer& framebuffer() { return framebuffer_; }

private:
    ReplayOptions options_;
    SealedCipher cipher_;
    viewer::Framebuffer framebuffer_;
};

// Writes the picture as a PNG; false when the file cannot be written.
bool writePng(viewer::Framebuffer& framebuffer, const std::string& path);

}  // namespace rurovaz::replay
