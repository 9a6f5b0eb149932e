/*
 * Builds the chat history's lines for both directions, each a heading of label and time followed
 * by the text. The caller passes the time in, usually from localNow(), so the builders depend only
 * on their arguments.
 */
#include "viewer/features/ChatTexts.h"

#include <chrono>
#include <cstdio>

namespace rurovaz::viewer {
namespace {

// The byte length of the first `characters` UTF-8 characters of `text`.
size_t prefixOfCharacters(const std::string& text, size_t characters) {
    // Each round passes one lead byte and then its continuation bytes (10xxxxxx): for "a채b" and 2
    // characters, i goes 1, then 4, and the Hangul syllable stays whole.
    size_t i = 0;
    for (size_t counted = 0; i < text.size() && counted < characters; ++counted) {
        do {
            ++i;
        } while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80);
    }
    return i;
}

}  // namespace

std::string chatTime(const std::tm& local) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "(%02d:%02d:%02d) :\n", local.tm_hour, local.tm_min, local.tm_sec);
    return buffer;
}

std::optional<ChatLine> sentChatLine(const std::string& input, const std::tm& local) {
    if (input.empty()) {
        return std::nullopt;
    }
    return ChatLine{true, kChatSentLabel + chatTime(local),
                    input.substr(0, prefixOfCharacters(input, kChatSendLimit)) + "\n"};
}

std::optional<ChatLine> receivedChatLine(const std::string& text, const std::tm& local) {
    // Only an exact match is the signal; text that merely contains it is shown.
    if (text == kChatStartSignal) {
        return std::nullopt;
    }
    return ChatLine{false, kChatReceivedLabel + chatTime(local), text};
}

std::tm localNow() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

}  // namespace rurovaz::viewer
