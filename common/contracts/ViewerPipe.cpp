/*
 * Frames the texts exchanged on the viewer's pipe and splits incoming bytes back into texts,
 * however the reads divide them.
 */
#include "common/contracts/ViewerPipe.h"

namespace rurovaz::viewer_pipe {

std::string moduleBlock(std::string_view legacyText) {
    // Keeping at most 1,023 bytes guarantees a zero byte at the end of the block.
    std::string block(legacyText.substr(0, kBlockSize - 1));
    block.resize(kBlockSize, '\0');
    return block;
}

std::string argumentsReply(std::string_view arguments) {
    std::string reply(arguments.substr(0, kArgumentLimit));
    reply.push_back('\0');
    return reply;
}

Request parseRequest(std::string_view text) {
    if (text.find(kAskArguments) != std::string_view::npos) {
        return Request::AskArguments;
    }
    if (text.find(kArgumentsTaken) != std::string_view::npos) {
        return Request::ArgumentsTaken;
    }
    return Request::None;
}

// An unfinished text waits in partial_ for the next call: "abc", a zero byte and "de" return "abc"
// and keep "de".
std::vector<std::string> TextSplitter::feed(std::string_view bytes) {
    std::vector<std::string> texts;
    for (const char byte : bytes) {
        if (byte == '\0') {
            if (!partial_.empty()) {
                texts.push_back(std::move(partial_));
                // A moved-from string has unspecified contents, so it is cleared before reuse.
                partial_.clear();
            }
            continue;
        }
        partial_.push_back(byte);
        if (partial_.size() == kBlockSize) {
            texts.push_back(std::move(partial_));
            partial_.clear();
        }
    }
    return texts;
}

}  // namespace rurovaz::viewer_pipe
