#include "viewer/features/ClipboardExchange.h"

#include <algorithm>

#include "common/core/Log.h"
#include "common/text/CodePage.h"

namespace rurovaz::viewer {

ClipboardExchange::ClipboardExchange(LocalClipboard& clipboard, TextChannel& channel, std::string scrambleKey,
                                     std::string codePage)
    : clipboard_(clipboard), channel_(channel), scrambler_(std::move(scrambleKey)), codePage_(std::move(codePage)) {}

std::string outgoingClipboardText(const std::string& utf8, const std::string& codePage) {
    codepage::ReplacedText legacy = codepage::toLegacyReplacing(utf8, codePage);
    if (legacy.replaced > 0) {
        Log::write("clipboard: %zu characters outside %s sent as '?'", legacy.replaced, codePage.c_str());
    }
    std::string bytes = std::move(legacy.bytes);
    if (bytes.size() > ClipboardExchange::kMaxOutgoingBytes) {
        bytes.resize(ClipboardExchange::kMaxOutgoingBytes);
    }
    std::erase(bytes, '\r');
    return bytes;
}

std::string incomingClipboardText(const std::string& utf8) {
    std::string text;
    text.reserve(utf8.size() + utf8.size() / 8);
    for (size_t i = 0; i < utf8.size(); ++i) {
        // A line feed that already has its carriage return keeps one.
        if (utf8[i] == '\n' && (i == 0 || utf8[i - 1] != '\r')) {
            text.push_back('\r');
        }
        text.push_back(utf8[i]);
    }
    return text;
}

void ClipboardExchange::localChanged() {
    if (clipboard_.ownedByViewer()) {
        return;
    }
    if (firstNotification_) {
        firstNotification_ = false;
        Log::write("First Clipboard 호출");
        return;
    }
    std::unique_lock<std::mutex> guard(lock_);
    const std::optional<std::string> text = clipboard_.text();
    guard.unlock();
    if (!text || text->empty()) {
        return;
    }
    if (!channel_.sessionReady()) {
        Log::write("초기화가 안끝났는데 클립보드 명령이 오네");
        return;
    }
    try {
        channel_.sendCutText(outgoingClipboardText(*text, codePage_));
    } catch (const std::exception& e) {
        Log::write("Log : %s", "Exception while sending clipboard text");
        Log::write("clipboard send failed: %s", e.what());
    }
}

void ClipboardExchange::received(const std::vector<uint8_t>& scrambled) {
    Log::write("Log : %s", "Start Recv Clipboard");
    const std::string bytes =
        scrambler_.apply(std::string_view(reinterpret_cast<const char*>(scrambled.data()), scrambled.size()));
    std::string text;
    try {
        text = incomingClipboardText(codepage::fromUtf16le(bytes));
    } catch (const CodePageError& e) {
        Log::write("clipboard text from the agent dropped: %s", e.what());
        return;
    }
    {
        std::lock_guard<std::mutex> guard(lock_);
        clipboard_.store(text);
    }
    Log::write("Log : %s", "End Recv Clipboard");
}

}  // namespace rurovaz::viewer
