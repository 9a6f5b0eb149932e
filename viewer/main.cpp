// Veskor, the viewer: one remote-control session, started by the launcher.
// Takes no command-line arguments: they come in the hand-over file.
#include <QApplication>
#include <memory>
#include <optional>

#include "common/contracts/WindowNames.h"
#include "common/core/Log.h"
#include "common/settings/ServiceSettings.h"
#include "common/text/PaddedId.h"
#include "platform/ipc/WindowEndpoint.h"
#include "platform/system/Folders.h"
#include "platform/system/LocalAddress.h"
#include "platform/system/ProgramFolder.h"
#include "viewer/core/HandOver.h"
#include "viewer/core/LauncherLink.h"
#include "viewer/core/SessionFeatures.h"
#include "viewer/core/TcpConnection.h"
#include "viewer/core/ViewerArguments.h"
#include "viewer/core/ViewerSession.h"
#include "viewer/features/CommandDispatcher.h"
#include "viewer/features/FeatureCommands.h"
#include "viewer/features/ModuleLinks.h"
#include "viewer/features/RemoteSettings.h"
#include "viewer/features/SessionEventRouter.h"
#include "viewer/features/SettingsFolder.h"
#include "viewer/ui/ChatController.h"
#include "viewer/ui/ClipboardWatcher.h"
#include "viewer/ui/MessageBoxPrompts.h"
#include "viewer/ui/SessionWindow.h"
#include "voice/devices/SystemSoundDevices.h"
#include "voice/engine/OpusCodec.h"

namespace {

using namespace rurovaz;
using namespace rurovaz::viewer;

// The settings file in its folder, with an older file moved over it first.
std::filesystem::path settingsFile() {
    SettingsFolder folder([] { return platform::commonAppDataFolder(); }, platform::programFolder());
    const std::filesystem::path file = folder.await() / RemoteSettings::kFileName;
    moveOlderSettings(platform::userFolder(platform::UserFolder::AppData), file);
    return file;
}

SessionConfig sessionConfig(const StartupPlan& plan, const RemoteSettings& options) {
    SessionConfig config;
    config.mode = plan.mode;
    config.subMonitor = plan.arguments.subMonitor;
    config.shared = plan.arguments.shareViewer;
    config.outerAddress = plan.arguments.outerIp;
    config.localAddress = platform::localAddress();
    config.computerName = platform::hostName();
    config.user = plan.arguments.user;
    config.sessionId = plan.sessionId;
    config.paddedId = paddedId(plan.sessionId);
    config.argumentSeeds = plan.arguments.seeds;
    config.quality = transferOption(options.get(option::kQuality));
    config.showTypedKeys = options.isOn(option::kViewInputChar);
    return config;
}

// A viewer started for a second monitor: the modules belong to the main viewer, so their commands do nothing here.
class SubMonitorModules final : public SessionModules {
public:
    void fileTransfer() override { Log::write("file transfer belongs to the main viewer"); }
    void toggleRemoteSound() override { Log::write("remote sound belongs to the main viewer"); }
    void toggleVoiceChat() override { Log::write("voice chat belongs to the main viewer"); }
    SoundStatus soundStatus() const override { return {}; }
};

// The feature commands with the chat's: 40037 opens the chat window.
class ChatFeatureCommands final : public LoggingFeatureCommands {
public:
    explicit ChatFeatureCommands(ChatController& chat) : chat_(chat) {}
    void openChat() override { chat_.open(); }

private:
    ChatController& chat_;
};

// The hidden listening window: only there so the launcher can find this viewer;
// closing it ends the process.
class ListeningWindow : public platform::WindowHandler {
public:
    void onCommand(uint32_t) override {}
    void onUserMessage(uint32_t, int64_t) override {}
    int64_t onCopyData(uint32_t, std::span<const uint8_t>) override { return 0; }
    void onBringToFront() override {}
    void onClose() override {
        Log::write("Listening End\n");
        QMetaObject::invokeMethod(
            qApp, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
    }
};

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    Log::setPrefix("Remote Viewer : ", 2048);

    std::optional<ServiceSettings> settings;
    try {
        settings = ServiceSettings::load(ServiceSettings::locate(platform::programFolder()));
    } catch (const Exception& e) {
        Log::write("%s", e.what());
        return 0;
    }
    const std::optional<std::string> text = takeHandOverText(handOverPath(), settings->cipher);
    if (!text) {
        return 0;
    }
    auto launcherPipe = std::make_unique<LauncherPipe>();
    std::optional<StartupPlan> plan;
    try {
        plan = planStartup(*text, *launcherPipe);
    } catch (const StartupFailure& e) {
        Log::write("%s", e.what());
        return 0;
    }

    RemoteSettings options(settingsFile());
    SessionEventRouter features;
    platform::PulseRecordingSource recordingSource;
    LauncherWindow launcher;
    SessionWindow window;
    MessageBoxPrompts prompts(&window);
    auto session = std::make_unique<ViewerSession>(
        sessionConfig(*plan, options), settings->cipher,
        ViewerSession::Links{launcher, plan->arguments.subMonitor ? nullptr : launcherPipe.get(), features, window,
                             Clock::system()});
    // The chime is played on the sound stack's output (the viewer captures nothing through it).
    ambrix::SystemSoundDevices soundDevices(ambrix::kFrameBytes, "Veskor");
    ChatChime chime(soundDevices, platform::programFolder() / "viewer" / "chat_chime.wav");
    ChatController chat(
        platform::programFolder() / "viewer",
        ChatController::Links{session->rfb(), chime, [&window](uint32_t id) { window.runCommand(id); },
                              [&session] { return session->rfb().state().desktopName; }, window.view()});
    ChatFeatureCommands featureCommands(chat);
    QtLocalClipboard localClipboard;
    ClipboardExchange clipboard(localClipboard, session->rfb(), settings->cipher.key, settings->codePage);
    ClipboardWatcher clipboardWatcher(clipboard);
    features.setChat(&chat);
    features.setClipboard(&clipboard);
    // A sub-monitor viewer has no pipe of its own, and no module links: its main viewer holds them.
    std::unique_ptr<ModuleLinks> modules;
    SubMonitorModules noModules;
    if (ViewerPipeServer* pipe = session->pipeServer()) {
        modules =
            std::make_unique<ModuleLinks>(ModuleLinks::Session{plan->mode, paddedId(plan->sessionId), plan->host,
                                                               settings->ports.file, settings->ports.sound},
                                          ModuleLinks::Links{session->rfb(), *pipe, prompts, options, recordingSource,
                                                             window, Clock::system(), platform::programFolder()},
                                          [&window](const SoundStatus& status) { window.soundStatusChanged(status); });
        features.setModuleLinks(modules.get());
    }
    features.setFrame(&window);
    window.attach(*session,
                  SessionCommandLinks{
                      options, prompts, modules ? static_cast<SessionModules&>(*modules) : noModules, featureCommands,
                      SessionRights{!plan->arguments.disableFile, !plan->arguments.disableCapture}, true,
                      [&modules](const WindowMessage& message) { return modules && modules->handle(message); }});

    ListeningWindow listeningHandler;
    std::unique_ptr<platform::WindowEndpoint> listeningWindow;
    std::unique_ptr<Listener> listener;
    if (plan->mode == ConnectionMode::Listening) {
        try {
            listeningWindow = std::make_unique<platform::WindowEndpoint>(
                window_name::kViewerListeningClass, window_name::kViewerListeningClass, listeningHandler);
            listener = std::make_unique<Listener>(plan->port, [&session, &window](platform::UniqueFd socket) {
                session->adopt(std::move(socket));
                window.registerEndpoint();
                session->resume();
            });
        } catch (const Exception& e) {
            Log::write("%s", e.what());
            return 0;
        }
        listener->resume();
    } else {
        try {
            session->connect(plan->host, plan->port, settings->markers);
        } catch (const Exception& e) {
            Log::write("connect error = %s", e.what());
            return 0;
        }
        window.registerEndpoint();
        session->resume();
    }

    const int result = application.exec();
    if (modules) {
        modules->endSession();
    }
    listener.reset();
    listeningWindow.reset();
    Log::write("MainThread End");
    window.detach();
    features.setModuleLinks(nullptr);
    features.setFrame(nullptr);
    features.setChat(nullptr);
    features.setClipboard(nullptr);
    chat.close();
    modules.reset();
    session.reset();
    Log::write("Viewer Thread End");
    return result;
}
