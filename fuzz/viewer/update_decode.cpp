// FramebufferUpdates straight into the rectangle decoders (see UpdateDecodeInput.h for how an input is read).

#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz/viewer/UpdateDecodeInput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    rurovaz::viewer::Framebuffer framebuffer(rurovaz::fuzz::kPixelBudget);
    rurovaz::fuzz::decodeUpdateInput(std::span<const uint8_t>(data, size), framebuffer);
    return 0;
}
