#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <string>

#include "viewer/core/TextChannel.h"
#include "viewer/features/ChatChime.h"
#include "viewer/ui/ChatWindow.h"

namespace rurovaz::viewer {

// The chat of one session on the window thread: opens the window (40037), sends the operator's lines, and shows
// the agent's: each arrival runs the chat command first (which tells the agent the window is open), then adds
// its line and, when the window was behind another, plays the chime. The start signal only opens the window.
class ChatController final : public QObject, public ChatInbox {
    Q_OBJECT
public:
    struct Links {
        TextChannel& channel;
        ChatChime& chime;
        std::function<void(uint32_t)> runCommand;  // the session's command path
        std::function<std::string()> desktopName;  // from the agent's server initialisation
        QWidget* view;                             // the chat sits at its bottom-right corner
        // The display's input method, kept from one chat window to the next; null where there is none.
        platform::InputMethodState* inputMethod;
    };

    ChatController(const std::filesystem::path& pictureFolder, Links links);
    ~ChatController() override;

    // 40037, after extension 0.
    void open();
    // Any thread: the agent's text; carried out on the window thread.
    void post(std::string text) override;
    // Window thread.
    void received(const std::string& text);
    // Session teardown.
    void close();

    ChatWindow* window() const { return window_; }

private:
    void create();
    void place();
    void send(const QString& text);

    const std::filesystem::path pictureFolder_;
    Links links_;
    QPointer<ChatWindow> window_;
    bool inBackground_ = false;
};

}  // namespace rurovaz::viewer
