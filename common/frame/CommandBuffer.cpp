/*
 * Builds a frame's code and body under the size limit of the frame format. Each check runs before
 * the body is touched, so a refused append throws and leaves it as it was.
 */
#include "common/frame/CommandBuffer.h"

namespace rurovaz {

CommandBuffer::CommandBuffer(int code) : code_(code) {
    // A code of 1000 would print as four digits and shift the body by one byte.
    if (code < 0 || code > 999) {
        throw FrameError("message code " + std::to_string(code) + " does not fit three digits");
    }
}

CommandBuffer& CommandBuffer::append(std::string_view key, std::string_view value) {
    const size_t itemLength = key.size() + 1 + value.size() + kFrameItemSeparator.size();
    // The body never exceeds 4096 - 31 = 4065 bytes, so the subtraction cannot wrap around. Key
    // "A" with value "1" needs 1 + 1 + 1 + 5 = 8 of them.
    if (itemLength > kMaxBodyLength - body_.size()) {
        throw FrameError("item " + std::string(key) + " does not fit the body of message " + std::to_string(code_) +
                         " (" + std::to_string(body_.size()) + " + " + std::to_string(itemLength) + " > " +
                         std::to_string(kMaxBodyLength) + " bytes)");
    }
    body_.append(key).append("=").append(value).append(kFrameItemSeparator);
    return *this;
}

CommandBuffer& CommandBuffer::appendText(std::string_view text) {
    if (text.size() > kMaxBodyLength - body_.size()) {
        throw FrameError("text of " + std::to_string(text.size()) + " bytes does not fit the body of message " +
                         std::to_string(code_));
    }
    body_.append(text);
    return *this;
}

}  // namespace rurovaz
