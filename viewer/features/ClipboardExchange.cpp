/*
 * Carries clipboard text both ways between the desktop and the session. localChanged() reads the
 * clipboard, has form_ encode the text and hands it to channel_; received() decodes with the same
 * form_ and stores the result. lock_ guards only the clipboard's reading and storing, not the
 * conversion or the sending.
 */
#include "viewer/features/ClipboardExchange.h"

#include <algorithm>

#include "common/core/Log.h"
#include "common/text/CodePage.h"

namespace rurovaz::viewer {
namespace {

constexpr const char* kLatin1 = "ISO-8859-1";

}  // namespace

AgentCutText::AgentCutText(std::string scrambleKey, std::string codePage)
    : scrambler_(std::move(scrambleKey)), codePage_(std::move(codePage)) {}

std::string AgentCutText::outgoing(const std::string& utf8) const { return outgoingClipboardText(utf8, codePage_); }

// The order matters: unscrambling yields the UTF-16LE bytes, and line ends are mended only once
// the text is UTF-8.
std::string AgentCutText::incoming(std::string_view wire) const {
    return incomingClipboardText(codepage::fromUtf16le(scrambler_.apply(wire)));
}

std::string StandardCutText::outgoing(const std::string& utf8) const { return outgoingClipboardText(utf8, kLatin1); }

std::string StandardCutText::incoming(std::string_view wire) const { return codepage::fromLegacy(wire, kLatin1); }

ClipboardExchange::ClipboardExchange(LocalClipboard& clipboard, TextChannel& channel,
                                     std::unique_ptr<const CutTextForm> form)
    : clipboard_(clipboard), channel_(channel), form_(std::move(form)) {}

std::string outgoingClipboardText(const std::string& utf8, const std::string& codePage) {
    codepage::ReplacedText legacy = codepage::toLegacyReplacing(utf8, codePage);
    if (legacy.replaced > 0) {
        Log::write("clipboard: %zu characters outside %s sent as '?'", legacy.replaced, codePage.c_str());
    }
    std::string bytes = std::move(legacy.bytes);
    // The limit counts legacy bytes, carriage returns included: 600,000 bytes with 1,000 returns
    // in the first 512,000 go out as 511,000.
    if (bytes.size() > ClipboardExchange::kMaxOutgoingBytes) {
        bytes.resize(ClipboardExchange::kMaxOutgoingBytes);
    }
    std::erase(bytes, '\r');
    return bytes;
}

std::string incomingClipboardText(const std::string& utf8) {
    std::string text;
    text.reserve(utf8.size() + utf8.size() / 8);
    // Looks back in the input, not in the output: "a\nb\r\nc" becomes "a\r\nb\r\nc".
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
    // Text that received() stored must not go back to the agent as a local change. This test comes
    // first, so such a notification does not use up firstNotification_.
    if (clipboard_.ownedByViewer()) {
        return;
    }
    if (firstNotification_) {
        firstNotification_ = false;
        Log::write("First Clipboard 호출");
        return;
    }
    // Released right after the read, so that received() on the session thread need not wait for
    // the conversion and the sending.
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
    // A failed send is logged and not repeated; the exception must not reach the window's
    // notification handling.
    try {
        channel_.sendCutText(form_->outgoing(*text));
    } catch (const std::exception& e) {
        Log::write("Log : %s", "Exception while sending clipboard text");
        Log::write("clipboard send failed: %s", e.what());
    }
}

void ClipboardExchange::received(std::string_view wire) {
    Log::write("Log : %s", "Start Recv Clipboard");
    std::string text;
    // Text that cannot be decoded leaves the local clipboard as it was.
    try {
        text = form_->incoming(wire);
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
