#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/frame/Scrambler.h"
#include "viewer/core/TextChannel.h"

namespace rurovaz::viewer {

// The desktop's clipboard as the exchange sees it (Qt's CLIPBOARD selection in the viewer); UTF-8 text.
class LocalClipboard {
public:
    virtual ~LocalClipboard() = default;
    // The clipboard holds what this viewer put there.
    virtual bool ownedByViewer() const = 0;
    // Nothing when the clipboard holds no text.
    virtual std::optional<std::string> text() const = 0;
    // Replaces the clipboard's content with the text.
    virtual void store(const std::string& text) = 0;
};

// The shared clipboard: every change of the local clipboard goes to the agent as ClientCutText in the legacy code
// page, and the agent's ServerCutText (scrambled UTF-16LE) becomes the local clipboard's text. The two directions
// share one lock. A character the legacy code page cannot hold is sent as "?" and the count is logged, so the rest
// of the text still arrives.
class ClipboardExchange {
public:
    static constexpr size_t kMaxOutgoingBytes = 512000;

    ClipboardExchange(LocalClipboard& clipboard, TextChannel& channel, std::string scrambleKey, std::string codePage);

    // The viewer started watching the clipboard: the next notification is the watch's own first one.
    void startWatching() { firstNotification_ = true; }
    // Window thread: the local clipboard changed.
    void localChanged();
    // Session thread: ServerCutText's text as it came.
    void received(const std::vector<uint8_t>& scrambled);

private:
    LocalClipboard& clipboard_;
    TextChannel& channel_;
    const Scrambler scrambler_;
    const std::string codePage_;
    bool firstNotification_ = false;
    std::mutex lock_;
};

// What goes on the wire for a local text: the legacy bytes, cut at 512,000, without carriage returns.
std::string outgoingClipboardText(const std::string& utf8, const std::string& codePage);
// What the local clipboard gets for the agent's unscrambled text: a carriage return before each bare line feed.
std::string incomingClipboardText(const std::string& utf8);

}  // namespace rurovaz::viewer
