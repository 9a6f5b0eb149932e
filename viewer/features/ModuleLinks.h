#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/core/Clock.h"
#include "common/core/WindowSink.h"
#include "platform/audio/RecordingSource.h"
#include "viewer/core/RemoteInput.h"
#include "viewer/core/SessionConfig.h"
#include "viewer/core/SessionFeatures.h"
#include "viewer/core/ViewerPipeServer.h"
#include "viewer/features/OperatorPrompts.h"
#include "viewer/features/OptionSaver.h"
#include "viewer/features/SessionModules.h"

namespace rurovaz::viewer {

namespace message {
// To the frame: a module event for ModuleLinks::handle(); wParam is the ModuleEvent.
constexpr uint32_t kModuleEvent = 0x8101;
}  // namespace message

// What reaches the module links from other threads; the agent's events carry their extension subtypes.
enum class ModuleEvent : int64_t {
    StopSound = 7,
    RemoteSoundFailed = 8,
    RemoteSoundReady = 29,
    VoiceChatReady = 30,
    StartFileTransfer = 35,
    RestartSound = 36,
    StartFileModule = 48,
    SoundModuleClosed = 1000,  // a stop thread has closed the sound module
};

// The viewer's links to the file module (Tobrel) and the sound module (Ambrix): starting them from the viewer's
// folder, the arguments the file module fetches through the viewer's pipe, closing the sound module, the sound
// commands and the agent's sound and file events. Its state lives on the window thread; the agent's events come
// from the session thread through post() and are carried out when the frame hands them to handle().
class ModuleLinks final : public SessionModules {
public:
    struct Session {
        ConnectionMode mode = ConnectionMode::Direct;
        std::string paddedId;       // the file ID and the sound ID
        std::string serverAddress;  // the agent or relay server the viewer connected to
        uint16_t filePort = 52142;
        uint16_t soundPort = 52143;
    };
    struct Links {
        RemoteInput& agent;  // extension messages; safe from any thread
        ViewerPipeServer& pipe;
        OperatorPrompts& prompts;
        OptionSaver& options;
        platform::RecordingSource& recording;
        WindowSink& frame;  // must outlive this object and every message posted to it
        Clock& clock;
        std::filesystem::path programFolder;  // where "Tobrel" and "Ambrix" lie
    };
    using StatusListener = std::function<void(const SoundStatus&)>;

    ModuleLinks(Session session, Links links, StatusListener onStatus);
    // Waits for a stop under way.
    ~ModuleLinks() override;
    ModuleLinks(const ModuleLinks&) = delete;
    ModuleLinks& operator=(const ModuleLinks&) = delete;

    // SessionModules, on the window thread.
    void fileTransfer() override;
    void toggleRemoteSound() override;
    void toggleVoiceChat() override;
    SoundStatus soundStatus() const override { return status_; }

    // Any thread: hands the event to the frame, which gives it back to handle() on its own thread.
    void post(ModuleEvent event);
    // Window thread: carries out a kModuleEvent message; false for any other message.
    bool handle(const WindowMessage& message);
    // Window thread, at session teardown: closes the sound module without telling the agent.
    void endSession() { stopSoundModule(false); }

    // The file module's arguments for this session, as the viewer pipe hands them out.
    std::string fileModuleArguments() const;
    // The sound module's seven words.
    std::vector<std::string> soundListenerWords(SoundRole role) const;
    std::vector<std::string> soundConnectorWords(SoundRole role) const;

private:
    void startFileModule();
    // A listening session asks the agent, whose 7 closes the module; the others close it and tell the agent.
    void operatorStopsSound();
    // False, with the state cleared and text 243 shown, when the listener could not start.
    bool startListenerOrTell(SoundRole role);
    bool startSoundListener(SoundRole role);
    void startSoundConnector(SoundRole role);
    bool runSoundModule(const std::vector<std::string>& words);
    void stopSoundModule(bool tellAgent);
    void closeSoundModule(bool tellAgent);
    void soundModuleClosed();
    void remoteSoundFailed();
    void restartSound();
    void clearSound();
    // Tells the listener when the status differs from what it was told last.
    void report();

    const Session session_;
    Links links_;
    StatusListener onStatus_;
    SoundStatus status_;
    SoundStatus reported_;
    bool stopping_ = false;  // a stop thread runs; the module counts as running until it is done
    std::thread stopThread_;
};

}  // namespace rurovaz::viewer
