#pragma once

#include <string_view>

namespace rurovaz::viewer {

// Where the clipboard and the chat send their texts: the session writes each as one whole message (ClientCutText,
// extension 1 sealed); tests record them. Called on the window thread; a failed send throws the stream's error.
class TextChannel {
public:
    virtual ~TextChannel() = default;
    // Legacy code-page bytes as they go on the wire.
    virtual void sendCutText(std::string_view bytes) = 0;
    // UTF-8; sent sealed as UTF-16LE.
    virtual void sendChat(std::string_view utf8) = 0;
    // The session has finished its start and exchanges texts.
    virtual bool sessionReady() const = 0;
};

}  // namespace rurovaz::viewer
