/*
 * Builds the viewer's check-in text and interprets the messages and replies that cross the
 * launcher's pipe.
 */
#include "common/contracts/LauncherPipe.h"

#include <algorithm>
#include <cstdio>

namespace rurovaz::launcher_pipe {

std::string pipeName(std::string_view pipeId) { return "master" + std::string(pipeId); }

std::string checkInMessage(std::string_view sessionId) {
    std::string message(kCheckClient);
    message += sessionId;
    // Leaves 127 bytes before the zero byte; the prefix takes 12, so an ID longer than 115 is cut.
    message.resize(std::min(message.size(), kCheckInBuffer - 1));
    message.push_back('\0');
    return message;
}

Request parseRequest(std::string_view text) {
    Request request;
    // A check-in wins when both markers appear. "checkClient:abc@x" yields the ID "abc".
    if (text.find(kCheckClient) != std::string_view::npos) {
        std::string_view id = text.substr(text.find(':') + 1);
        id = id.substr(0, id.find('@')).substr(0, kMaxIdLength);
        request.kind = Request::Kind::CheckIn;
        request.id = std::string(id);
        return request;
    }
    const size_t message = text.find(kPostCommand);
    if (message != std::string_view::npos) {
        request.kind = Request::Kind::PostCommand;
        // sscanf needs a terminated string, which a string_view does not promise.
        const std::string rest(text.substr(message));
        if (std::sscanf(rest.c_str(), "MyMsg %d", &request.command) != 1) {
            request.command = 0;
        }
    }
    return request;
}

bool isRefusal(std::string_view reply) {
    // Drops the zero byte stored in kRefuse, so a reply already cut at its terminator still
    // matches.
    const std::string_view refusal = kRefuse.substr(0, kRefuse.size() - 1);
    return reply.find(refusal) != std::string_view::npos;
}

}  // namespace rurovaz::launcher_pipe
