#pragma once

#include <ctime>
#include <optional>
#include <string>

namespace rurovaz::viewer {

// The agent's chat text that only opens the window: it adds no line and plays no sound.
inline constexpr const char* kChatStartSignal = "_채팅*-*시작_";
inline constexpr const char* kChatSentLabel = "보낸 말 ";
inline constexpr const char* kChatReceivedLabel = "받은 말 ";
// Characters the input box takes, and characters of it one line sends.
inline constexpr int kChatInputLimit = 256;
inline constexpr int kChatSendLimit = 511;

// Where the session thread hands the agent's chat text; the window thread carries it out.
class ChatInbox {
public:
    virtual ~ChatInbox() = default;
    virtual void post(std::string text) = 0;
};

// One line of the history: its heading (label and time) and its text.
struct ChatLine {
    bool sent = false;  // blue when sent, black when received
    std::string heading;
    std::string text;
};

// "(hh:mm:ss) :\n" of a local time.
std::string chatTime(const std::tm& local);
// The line the operator's input makes, with its text as it goes to the agent: at most 511 characters and a line
// feed; nothing for an empty input.
std::optional<ChatLine> sentChatLine(const std::string& input, const std::tm& local);
// The line an agent's text makes; nothing for the start signal.
std::optional<ChatLine> receivedChatLine(const std::string& text, const std::tm& local);
// Now, in local time.
std::tm localNow();

}  // namespace rurovaz::viewer
