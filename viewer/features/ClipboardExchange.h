#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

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

// How one kind of session writes cut text: everything that differs between the agent and a standard server.
class CutTextForm {
public:
    virtual ~CutTextForm() = default;
    // ClientCutText's bytes for the local clipboard's UTF-8 text.
    virtual std::string outgoing(const std::string& utf8) const = 0;
    // The local clipboard's UTF-8 text for ServerCutText's bytes as they came; throws CodePageError.
    virtual std::string incoming(std::string_view wire) const = 0;
};

// The agent's: the legacy code page out; scrambled UTF-16LE in, each bare line feed given its carriage return.
class AgentCutText final : public CutTextForm {
public:
    AgentCutText(std::string scrambleKey, std::string codePage);
    std::string outgoing(const std::string& utf8) const override;
    std::string incoming(std::string_view wire) const override;

private:
    const Scrambler scrambler_;
    const std::string codePage_;
};

// A standard server's: ISO 8859-1 both ways, unscrambled; its line ends are line feeds, kept as they are.
class StandardCutText final : public CutTextForm {
public:
    std::string outgoing(const std::string& utf8) const override;
    std::string incoming(std::string_view wire) const override;
};

// The shared clipboard: every change of the local clipboard goes out as ClientCutText, and ServerCutText becomes
// the local clipboard's text, both in the session kind's form. The two directions share one lock.
class ClipboardExchange {
public:
    static constexpr size_t kMaxOutgoingBytes = 512000;

    ClipboardExchange(LocalClipboard& clipboard, TextChannel& channel, std::unique_ptr<const CutTextForm> form);

    // The viewer started watching the clipboard: the next notification is the watch's own first one.
    void startWatching() { firstNotification_ = true; }
    // Window thread: the local clipboard changed.
    void localChanged();
    // Session thread: ServerCutText's text as it came.
    void received(std::string_view wire);

private:
    LocalClipboard& clipboard_;
    TextChannel& channel_;
    const std::unique_ptr<const CutTextForm> form_;
    bool firstNotification_ = false;
    std::mutex lock_;
};

// What goes on the wire for a local text in a code page: its bytes, cut at 512,000, without carriage returns. A
// character the code page cannot hold is sent as "?" and the count is logged, so the rest of the text still arrives.
std::string outgoingClipboardText(const std::string& utf8, const std::string& codePage);
// What the local clipboard gets for the agent's unscrambled text: a carriage return before each bare line feed.
std::string incomingClipboardText(const std::string& utf8);

}  // namespace rurovaz::viewer
