#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace rurovaz::replay {

// A recording of a standard server (16-bit 5-6-5 pixels, the public Tight
// form, only FramebufferUpdates) as agent-sim's encoder would have sent the
// same screens: after each update, the tiles that changed, each encoded as the
// agent chooses (JPEG for many colours), once in the product form and once in
// the standard form (the same rectangles, for clients that lack the product's).
struct AgentForm {
    std::vector<uint8_t> product;   // headers masked with the given mask, level 24 and up
    std::vector<uint8_t> standard;  // the same tiles, public Tight
};

// Throws Exception on a message other than a FramebufferUpdate, SessionError where the viewer would end.
AgentForm agentFormOf(std::span<const uint8_t> standardRecording, int width, int height, uint16_t mask,
                      int jpegQuality);

}  // namespace rurovaz::replay
