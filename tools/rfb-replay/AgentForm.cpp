/*
 * Decodes a recorded standard stream message by message and, after each update, encodes the
 * changed tiles twice, into two separate byte streams. The framebuffer, the 5-6-5 picture and both
 * encoders live through the whole recording, because each update builds on what the earlier ones
 * left. The writers are made anew for each message, and their bytes are appended in the
 * recording's order.
 */
#include "tools/rfb-replay/AgentForm.h"

#include <string>

#include "common/cipher/SealedCipher.h"
#include "common/core/Exception.h"
#include "tools/agent-sim/ScreenTiles.h"
#include "tools/agent-sim/TightEncoder.h"
#include "tools/agent-sim/UpdateWriter.h"
#include "tools/rfb-replay/MemoryStream.h"
#include "viewer/core/StreamReader.h"
#include "viewer/core/UpdateDecoder.h"

namespace rurovaz::replay {
namespace {

void append(std::vector<uint8_t>& to, const std::vector<uint8_t>& bytes) {
    to.insert(to.end(), bytes.begin(), bytes.end());
}

}  // namespace

AgentForm agentFormOf(std::span<const uint8_t> standardRecording, int width, int height, uint16_t mask,
                      int jpegQuality) {
    MemoryStream stream(standardRecording);
    viewer::StreamReader reader(stream);
    // The standard form has no masks: this cipher object only satisfies the decoder.
    CipherConstants unused;
    unused.key = std::string(20, '-');
    SealedCipher cipher(unused);
    viewer::Framebuffer screen;
    screen.resize(width, height);
    viewer::UpdateDecoder decoder(reader, cipher, screen);
    decoder.setStandardForm(true);
    // One 16-bit word per pixel, zero at first; width is widened before the multiplication, so
    // 1920 x 1080 gives 2073600 words without passing through int.
    agentsim::Picture565 picture{width, height, std::vector<uint16_t>(static_cast<size_t>(width) * height)};
    agentsim::TightEncoder productEncoder(128);
    agentsim::TightEncoder standardEncoder(12);
    productEncoder.setJpegQuality(jpegQuality);
    standardEncoder.setJpegQuality(jpegQuality);
    AgentForm form;
    // The end is looked for only between messages: a recording cut inside one leaves by
    // MemoryStream's exception, and no form is returned.
    while (!stream.atEnd()) {
        // The type byte is taken here because decode() starts after it.
        if (reader.u8() != 0) {
            throw Exception("only FramebufferUpdates are encoded again");
        }
        const viewer::UpdateResult update = decoder.decode();
        std::vector<agentsim::Area> hints;
        for (const viewer::Rect& r : update.drawn) {
            hints.push_back(agentsim::Area{r.x, r.y, r.width, r.height});
        }
        // The framebuffer's BGRX bytes are the screen's 0x..RRGGBB words on this little-endian machine.
        const std::vector<agentsim::Area> tiles = agentsim::refreshTiles(
            picture,
            agentsim::ScreenPixels{reinterpret_cast<const uint32_t*>(screen.row(0)), static_cast<size_t>(width)},
            hints);
        // An update that changed no tile adds no message, so the outputs can hold fewer updates
        // than the recording.
        if (tiles.empty()) {
            continue;
        }
        agentsim::UpdateWriter product(agentsim::WireForm::Product, mask);
        agentsim::UpdateWriter standard(agentsim::WireForm::Standard, 0);
        product.begin(static_cast<uint16_t>(tiles.size()));
        standard.begin(static_cast<uint16_t>(tiles.size()));
        for (const agentsim::Area& tile : tiles) {
            // Chosen once per tile, so that both forms carry the same rectangle in the same kind.
            const agentsim::TightKind kind = agentsim::TightEncoder::choose(picture, tile, true);
            product.tight(tile, productEncoder.encode(picture, tile, kind));
            standard.tight(tile, standardEncoder.encode(picture, tile, kind));
        }
        append(form.product, product.take());
        append(form.standard, standard.take());
    }
    return form;
}

}  // namespace rurovaz::replay
