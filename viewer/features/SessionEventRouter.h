#pragma once

#include <atomic>

#include "viewer/core/SessionFeatures.h"
#include "viewer/features/ChatTexts.h"
#include "viewer/features/ClipboardExchange.h"
#include "viewer/features/FileTransfer.h"
#include "viewer/features/ModuleLinks.h"
#include "viewer/features/SessionTimeline.h"
#include "viewer/features/SessionTools.h"

namespace rurovaz::viewer {

// What the session thread hands to the features, sent on to where each is carried out: the sound and file
// events to the module links (which take them to the window thread), the screen-hiding toggle and the toolbar
// refresh to the frame, chat and clipboard texts to theirs, the file names and file commands to the file transfer,
// the process list, drawing and usage-report events to the session tools. Events before their receiver is set are
// logged and dropped. It is also the session's timeline for the features built
// before the recording: what they note goes to the recording's timeline while one is set.
class SessionEventRouter final : public SessionFeatures, public SessionTimeline {
public:
    // Before the session thread starts; the links must outlive it.
    void setModuleLinks(ModuleLinks* links) { modules_ = links; }
    void setFrame(WindowSink* frame) { frame_ = frame; }
    void setTools(SessionTools* tools) { tools_ = tools; }
    void setChat(ChatInbox* chat) { chat_ = chat; }
    void setClipboard(ClipboardExchange* clipboard) { clipboard_ = clipboard; }
    void setFileTransfer(FileTransfer* transfer) { transfer_ = transfer; }
    // Chat lines and clipboard texts from the agent are noted there (that they came, never their words), and
    // whatever is noted here.
    void setTimeline(SessionTimeline* timeline) { timeline_ = timeline; }
    void noteEvent(TimelineEvent kind, std::string_view detail) override;

    void stopSound() override { toModules(ModuleEvent::StopSound); }
    void remoteSoundFailed() override { toModules(ModuleEvent::RemoteSoundFailed); }
    void startSound(SoundRole role) override {
        toModules(role == SoundRole::VoiceChat ? ModuleEvent::VoiceChatReady : ModuleEvent::RemoteSoundReady);
    }
    void restartSound() override { toModules(ModuleEvent::RestartSound); }
    void startFileTransfer() override { toModules(ModuleEvent::StartFileTransfer); }
    void startFileModule() override { toModules(ModuleEvent::StartFileModule); }

    void chatReceived(const std::string& text) override;
    void toggleDrawing() override;
    void drawingEnded() override;
    void processList(const std::string& entries) override;
    void toggleScreenHiding() override;
    void toolbarChanged() override;
    void usageReport(uint32_t index) override;
    void remoteFileName(bool upload, const std::string& name) override;
    void clipboardReceived(const std::vector<uint8_t>& scrambled) override;
    void plainClipboardReceived(const std::string& latin1) override;
    void fileCommand(uint32_t code, const std::vector<uint8_t>& body) override;

private:
    void toModules(ModuleEvent event);
    void toFrame(uint32_t id, const char* what);
    // Both session kinds' cut text: the exchange reads it in its session's form.
    bool toClipboard(std::string_view wire);

    std::atomic<ModuleLinks*> modules_{nullptr};
    std::atomic<WindowSink*> frame_{nullptr};
    std::atomic<SessionTools*> tools_{nullptr};
    std::atomic<ChatInbox*> chat_{nullptr};
    std::atomic<ClipboardExchange*> clipboard_{nullptr};
    std::atomic<FileTransfer*> transfer_{nullptr};
    std::atomic<SessionTimeline*> timeline_{nullptr};
    LoggingFeatures unreceived_;
};

}  // namespace rurovaz::viewer
