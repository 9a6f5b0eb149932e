#pragma once

#include "viewer/core/TextChannel.h"
#include "viewer/features/SessionTimeline.h"

namespace rurovaz::viewer {

// The operator's own texts on their way to the agent: each chat line and clipboard text is noted on the session's
// timeline once it was sent (that it went, never its words). The chat and the clipboard send through it.
class NotingTextChannel final : public TextChannel {
public:
    NotingTextChannel(TextChannel& channel, SessionTimeline& timeline) : channel_(channel), timeline_(timeline) {}

    void sendCutText(std::string_view bytes) override;
    void sendChat(std::string_view utf8) override;
    bool sessionReady() const override { return channel_.sessionReady(); }

private:
    TextChannel& channel_;
    SessionTimeline& timeline_;
};

}  // namespace rurovaz::viewer
