/*
 * Passes each text to the wrapped channel first and notes it afterwards, so a send that throws
 * leaves no note.
 */
#include "viewer/features/NotingTextChannel.h"

namespace rurovaz::viewer {

void NotingTextChannel::sendCutText(std::string_view bytes) {
    channel_.sendCutText(bytes);
    timeline_.noteEvent(TimelineEvent::ClipboardExchange, "clipboard sent");
}

void NotingTextChannel::sendChat(std::string_view utf8) {
    channel_.sendChat(utf8);
    timeline_.noteEvent(TimelineEvent::ChatLine, "line sent");
}

}  // namespace rurovaz::viewer
