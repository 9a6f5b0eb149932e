// Veskor, the viewer: one remote-control session. Started by the launcher it
// takes no command-line arguments (they come in the hand-over file); given a
// standard VNC server on its command line, it connects there by itself.
#include <QApplication>
#include <QClipboard>
#include <QLocale>
#include <QMessageBox>
#include <cstdio>
#include <memory>
#include <optional>

#include "common/contracts/WindowNames.h"
#include "common/core/Log.h"
#include "common/core/StringStorage.h"
#include "common/settings/ServiceSettings.h"
#include "common/text/PaddedId.h"
#include "platform/ipc/WindowEndpoint.h"
#include "platform/system/Folders.h"
#include "platform/system/LocalAddress.h"
#include "platform/system/ProgramFolder.h"
#include "ui/SystemLanguage.h"
#include "viewer/core/HandOver.h"
#include "viewer/core/LauncherLink.h"
#include "viewer/core/SessionFeatures.h"
#include "viewer/core/StandardCommandLine.h"
#include "viewer/core/TcpConnection.h"
#include "viewer/core/ViewerArguments.h"
#include "viewer/core/ViewerMessages.h"
#include "viewer/core/ViewerSession.h"
#include "viewer/features/CaptureFeatureCommands.h"
#include "viewer/features/CommandDispatcher.h"
#include "viewer/features/CommandNumbers.h"
#include "viewer/features/DropHandOver.h"
#include "viewer/features/FeatureCommands.h"
#include "viewer/features/ModuleLinks.h"
#include "viewer/features/MovieFormat.h"
#include "viewer/features/NotingTextChannel.h"
#include "viewer/features/RemoteSettings.h"
#include "viewer/features/SessionEventRouter.h"
#include "viewer/features/SessionTools.h"
#include "viewer/features/SettingsFolder.h"
#include "viewer/features/SettingsFolderOption.h"
#include "viewer/features/TransferFeatureCommands.h"
#include "viewer/features/ViewerTexts.h"
#include "viewer/ui/ChatController.h"
#include "viewer/ui/ClipboardWatcher.h"
#include "viewer/ui/DisplayInputMethod.h"
#include "viewer/ui/DrawingToolWindow.h"
#include "viewer/ui/DroppedFiles.h"
#include "viewer/ui/MessageBoxPrompts.h"
#include "viewer/ui/PasswordPrompt.h"
#include "viewer/ui/ProcessListWindow.h"
#include "viewer/ui/QtCaptureDesktop.h"
#include "viewer/ui/QtTransferWindow.h"
#include "viewer/ui/RecordingFrame.h"
#include "viewer/ui/SessionWindow.h"
#include "voice/devices/SystemSoundDevices.h"
#include "voice/engine/OpusCodec.h"

namespace {

using namespace rurovaz;
using namespace rurovaz::viewer;

// The settings file in its folder, with an older file moved over it first.
std::filesystem::path settingsFile() {
    // await() gives up after 100 ms, but the destructor of `folder` joins the lookup thread, so
    // this function returns only once the lookup has ended.
    SettingsFolder folder([] { return platform::commonAppDataFolder(); }, platform::programFolder());
    const std::filesystem::path file = folder.await() / RemoteSettings::kFileName;
    // Moved before the path is returned, so a RemoteSettings built from it first meets the file
    // with the older contents already in place.
    moveOlderSettings(platform::userFolder(platform::UserFolder::AppData), file);
    return file;
}

// Joins what the start-up plan says about the session with two saved choices of the operator, the
// quality and the showing of typed keys. Fields not set here keep their defaults; `standard` is
// one of them, which only runStandardSession() sets.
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

// A session without module links of its own (a second-monitor viewer, whose main viewer holds them, or a standard
// VNC session, which has none): their commands are logged and do nothing here.
class AbsentModules final : public SessionModules {
public:
    // The reason ends each log line and so tells the two uses apart, as in "file transfer: they
    // belong to the main viewer".
    explicit AbsentModules(std::string why) : why_(std::move(why)) {}
    void fileTransfer() override { Log::write("file transfer: %s", why_.c_str()); }
    void toggleRemoteSound() override { Log::write("remote sound: %s", why_.c_str()); }
    void toggleVoiceChat() override { Log::write("voice chat: %s", why_.c_str()); }
    // A value-initialised status, since there is no module here to report one.
    SoundStatus soundStatus() const override { return {}; }

private:
    std::string why_;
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
        // Queued to the application object, so quit() runs from the event loop and not inside this
        // callback. exec() in main() then returns, and the ordered teardown after it still takes
        // place.
        QMetaObject::invokeMethod(
            qApp, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
    }
};

// The session's shared clipboard in its kind's cut-text form, watched from construction on; the exchange is handed
// to `features` until detach().
class SessionClipboard {
public:
    // The exchange is built on `local_` and the watcher on the exchange, so the members must stay
    // declared in this order. The router gets its pointer last, when all three exist.
    SessionClipboard(TextChannel& channel, std::unique_ptr<const CutTextForm> form, SessionEventRouter& features)
        : features_(features), exchange_(local_, channel, std::move(form)), watcher_(exchange_) {
        features_.setClipboard(&exchange_);
    }
    // Takes the pointer back from the router, which is declared before this object in both session
    // kinds and so outlives the exchange.
    void detach() { features_.setClipboard(nullptr); }

private:
    SessionEventRouter& features_;
    QtLocalClipboard local_;
    ClipboardExchange exchange_;
    ClipboardWatcher watcher_;
};

// Pictures and movies of the remote screen, the same in both session kinds (the framebuffer is 32-bit in both):
// their save dialogs over the frame, their last folders in the settings file, the recording ring.
class SessionCapture {
public:
    // Built from the bottom up: the context needs the desktop, the recorder needs the context, its
    // folder option and the ring, and the commands need the recorder. Members are initialised in
    // the order they are declared, so a new member has to be placed after whatever it uses. Movies
    // and pictures each get their own folder option and user folder.
    SessionCapture(SessionWindow& window, Framebuffer& framebuffer, bool allowed, OperatorPrompts& prompts,
                   RemoteSettings& options, const std::string& wmvEncoder, FeatureCommands& others)
        : desktop_(&window),
          context_{framebuffer, allowed, prompts, desktop_},
          shotOption_(options, option::kShotFolder),
          recordOption_(options, option::kRecordFolder),
          ring_(&window),
          recorder_(context_, sessionMovieFormat(FfmpegEncoderLookup(), wmvEncoder), recordOption_,
                    CaptureFolders::current(platform::UserFolder::Videos), ring_),
          commands_({context_, shotOption_, CaptureFolders::current(platform::UserFolder::Pictures)}, recorder_,
                    others) {}

    ScreenRecorder& recorder() { return recorder_; }
    FeatureCommands& commands() { return commands_; }

private:
    QtCaptureDesktop desktop_;
    const CaptureContext context_;
    SettingsFolderOption shotOption_;
    SettingsFolderOption recordOption_;
    RecordingFrame ring_;
    ScreenRecorder recorder_;
    CaptureFeatureCommands commands_;
};

// The session never seals a record; the cipher is there because the session object owns one.
int runStandardSession(QApplication& application, const StandardCommandLine& line, const ServiceSettings& settings) {
    // Declared before the session, which is given only a plain pointer to the password source, so
    // that the source outlives it.
    std::unique_ptr<PasswordSource> passwords;
    SessionWindow window;
    // A password file is read at once, before the session is built, and gives a fixed answer;
    // without one the source is a prompt that names the server.
    if (line.passwordFile) {
        passwords = std::make_unique<FixedPassword>(readPasswordFile(*line.passwordFile));
    } else {
        passwords = std::make_unique<PasswordPrompt>(window, QString::fromStdString(line.options.serverAddress));
    }
    SessionConfig config;
    config.standard = true;
    config.standardOptions = line.options;
    config.shared = line.shared;
    SessionEventRouter features;
    NoLauncher launcher;
    // NoLauncher and the null pipe fill the places where main() passes the launcher's window and
    // its pipe. The last link, the password source, is given only for this kind of session.
    auto session = std::make_unique<ViewerSession>(
        config, settings.cipher,
        ViewerSession::Links{launcher, nullptr, features, window, Clock::system(), passwords.get()});
    NotingTextChannel operatorTexts(session->rfb(), features);
    SessionClipboard clipboard(operatorTexts, std::make_unique<StandardCutText>(), features);
    // The service's own commands are hidden and refused: a standard server has no file module, sound or agent tools.
    RemoteSettings options(settingsFile());
    MessageBoxPrompts prompts(&window);
    AbsentModules noModules("a standard VNC session has none");
    LoggingFeatureCommands serviceCommands;
    // Capture is allowed here without condition, where main() goes by the disableCapture argument.
    // Commands that are not about capture go on to `serviceCommands`.
    SessionCapture capture(window, session->framebuffer(), true, prompts, options, settings.wmvEncoder,
                           serviceCommands);
    // The router is given the recorder and the window before connect() and resume(), so they are
    // in place when the session starts to report events.
    features.setTimeline(&capture.recorder());
    features.setFrame(&window);
    // The rights are file transfer off and capture on, in the order main() fills them. The message
    // handler answers false to everything, because no tools or module links exist here to take a
    // message.
    window.attach(*session,
                  SessionCommandLinks{options, prompts, noModules, capture.commands(), SessionRights{false, true},
                                      false, [](const WindowMessage&) { return false; }, &capture.recorder()});
    try {
        session->connect(line.host, line.port, RelayMarkers{});
    } catch (const Exception& e) {
        // The failure is also shown in a message box, where main() only logs it, and the exit code
        // is 1 to set it apart from the 2 of a wrong command line.
        Log::write("connect error = %s", e.what());
        const std::string shown =
            StringStorage::format(text::kStandardCannotConnect, line.options.serverAddress.c_str()).str() + "\n(" +
            e.what() + ")";
        QMessageBox::critical(nullptr, QString::fromUtf8(text::kCaption), QString::fromStdString(shown));
        window.detach();
        features.setFrame(nullptr);
        return 1;
    }
    session->resume();
    const int result = application.exec();
    // The order matters: the recorder stops while the session that owns its framebuffer still
    // exists, then the window, the router and the clipboard let go of one another, and the session
    // is destroyed last.
    capture.recorder().stopAtTeardown();
    window.detach();
    features.setFrame(nullptr);
    features.setTimeline(nullptr);
    clipboard.detach();
    session.reset();
    return result;
}

}  // namespace

// Settles first which kind of session to run. A standard server on the command line goes to
// runStandardSession(), whose result becomes the exit code. Otherwise the hand-over text is read
// and planned, the session and its features are built and linked, and the viewer then either
// listens or connects. The links are plain pointers and references, so the order of building and
// the order of teardown after exec() both matter. A wrong command line ends with 2; the start-up
// failures caught in this function are logged and end with 0.
int main(int argc, char** argv) {
    // Qt needs the application object before any widget, so it comes before the session windows
    // and the message boxes.
    QApplication application(argc, argv);
    rurovaz::ui::useLanguageForQtTexts(application, QLocale::system());
    Log::setPrefix("Remote Viewer : ", 2048);

    std::optional<ServiceSettings> settings;
    try {
        // Loaded before the command line is read, because both kinds of session take their cipher
        // from these settings.
        settings = ServiceSettings::load(ServiceSettings::locate(platform::programFolder()));
    } catch (const Exception& e) {
        Log::write("%s", e.what());
        return 0;
    }
    std::optional<StandardCommandLine> standard;
    try {
        // The program's own name, argv[0], is left out. An empty result means no standard server
        // was named, and control goes on to the hand-over below. The standard session runs inside
        // this try block, so a CommandLineError thrown while it is set up also ends with the usage
        // text.
        standard = StandardCommandLine::parse(std::vector<std::string>(argv + 1, argv + argc));
        if (standard) {
            return runStandardSession(application, *standard, *settings);
        }
    } catch (const CommandLineError& e) {
        Log::write("%s", e.what());
        std::fprintf(stderr,
                     "Veskor: %s\nusage: Veskor [--password-file FILE] [--encoding tight|zrle|hextile|raw] "
                     "[--quality 0-9] [--compress 0-9] [--pixel-format 16|32] [--ca-file FILE] [--exclusive] "
                     "vnc://HOST[:PORT] | HOST[:DISPLAY] | HOST::PORT\n",
                     e.what());
        return 2;
    }
    // Without a hand-over text there is no session to run, and the viewer ends with 0.
    const std::optional<std::string> text = takeHandOverText(handOverPath(), settings->cipher);
    if (!text) {
        return 0;
    }
    // Made before the plan because planStartup() works with it; unless this is a sub-monitor
    // viewer, the session is given the same pipe afterwards.
    auto launcherPipe = std::make_unique<LauncherPipe>();
    std::optional<StartupPlan> plan;
    try {
        plan = planStartup(*text, *launcherPipe);
    } catch (const StartupFailure& e) {
        Log::write("%s", e.what());
        return 0;
    }

    // Opened before the session is built, since sessionConfig() takes the quality and the
    // typed-key choice from it.
    RemoteSettings options(settingsFile());
    SessionEventRouter features;
    platform::PulseRecordingSource recordingSource;
    LauncherWindow launcher;
    // The chat's input box keeps its input-method state across focus changes; the view turns composition off.
    const std::unique_ptr<platform::InputMethodState> inputMethod = displayInputMethod();
    SessionWindow window;
    // The window and the chat get only a plain pointer, so `inputMethod` is declared before both
    // and outlives them.
    window.useInputMethod(inputMethod.get());
    MessageBoxPrompts prompts(&window);
    // The null pipe given to a sub-monitor viewer is what leaves `modules` empty further down,
    // where the session is asked for its pipe server.
    auto session = std::make_unique<ViewerSession>(
        sessionConfig(*plan, options), settings->cipher,
        ViewerSession::Links{launcher, plan->arguments.subMonitor ? nullptr : launcherPipe.get(), features, window,
                             Clock::system()});
    // The chime is played on the sound stack's output (the viewer captures nothing through it).
    ambrix::SystemSoundDevices soundDevices(ambrix::kFrameBytes, "Veskor");
    ChatChime chime(soundDevices, platform::programFolder() / "viewer" / "chat_chime.wav");
    // The operator's lines and clipboard texts are noted on the recording's timeline as they go.
    NotingTextChannel operatorTexts(session->rfb(), features);
    // The desktop name is fetched through the session whenever it is needed, because RFB tells it
    // only during the handshake, which has not taken place yet. The lambda refers to the `session`
    // pointer itself, so the chat has to be closed before the session is reset.
    ChatController chat(platform::programFolder() / "viewer",
                        ChatController::Links{operatorTexts, chime, [&window](uint32_t id) { window.runCommand(id); },
                                              [&session] { return session->rfb().state().desktopName; }, window.view(),
                                              inputMethod.get()});
    ChatFeatureCommands featureCommands(chat);
    // The agent's form of cut text needs the service's key and code page, where a standard session
    // uses StandardCutText.
    SessionClipboard clipboard(operatorTexts, std::make_unique<AgentCutText>(settings->cipher.key, settings->codePage),
                               features);
    features.setChat(&chat);
    // A sub-monitor viewer has no pipe of its own, and no module links: its main viewer holds them.
    std::unique_ptr<ModuleLinks> modules;
    AbsentModules noModules("they belong to the main viewer");
    // Without a pipe server `modules` stays null: the command links then fall back to `noModules`,
    // and the message handler and the teardown test for it.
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
    // A failed send from a tool window ends the session as the frame's own failures do.
    const auto endSession = [&window] { window.post(WindowMessage{message::kClose, 1, 0, nullptr}); };
    ProcessListWindow processWindow(window.view(), endSession);
    DrawingToolWindow drawingWindow(window.view(), platform::programFolder(), endSession);
    // The tools and their two windows need each other. The windows are built first, because the
    // tools take them as links, and the connect() calls below then give each window its tool. The
    // session's rfb() is passed twice, once as the remote input and once as the agent records.
    SessionTools tools(
        SessionTools::Links{session->rfb(), session->rfb(), prompts, Clock::system(), window, processWindow,
                            drawingWindow, [&window](uint32_t command) { window.runCommand(command); }},
        SessionTools::Service{settings->codePage, settings->reportServer, platform::localAddress});
    processWindow.connect(tools.processList());
    drawingWindow.connect(tools.drawing());
    features.setTools(&tools);
    SessionCapture capture(window, session->framebuffer(), !plan->arguments.disableCapture, prompts, options,
                           settings->wmvEncoder, featureCommands);
    ScreenRecorder& recorder = capture.recorder();
    features.setTimeline(&recorder);
    // The file transfer's progress window cancels the transfer it shows.
    std::unique_ptr<FileTransfer> transfer;
    // `transfer` is still null here and is captured by reference, because the transfer in turn
    // needs this window when it is built. The cancel callback can be used only after the next
    // statement has filled the pointer.
    QtTransferWindow transferWindow(window.container(), prompts, [&transfer] { transfer->cancel(); });
    transfer = std::make_unique<FileTransfer>(
        FileTransfer::Links{session->connection(), window, transferWindow, prompts, Clock::system(), &recorder},
        plan->mode == ConnectionMode::Relay);
    features.setFileTransfer(transfer.get());
    DropHandOver drops(platform::commonAppDataFolder(), [&window] { window.runCommand(command::kFileTransfer); });
    // The clipboard is read when the command comes, not now, and its files go through the same
    // `drops` as files dropped on the window.
    TransferFeatureCommands transferCommands(
        *transfer, drops, [] { return droppedFiles(QApplication::clipboard()->mimeData()); }, capture.commands());
    // The outermost link of the command chain: a command goes to the tools, then to the file
    // transfer, then to capture, and last to the chat's commands, which log the ones nobody took.
    // openDrawing(), for example, ends at the tools, while upload() passes them and ends at the
    // transfer.
    ToolFeatureCommands toolCommands(tools, transferCommands);
    // Files dropped on a sub-monitor viewer are not taken: the main viewer's view takes them.
    if (!plan->arguments.subMonitor) {
        window.acceptFileDrops([&drops](const std::vector<std::filesystem::path>& items) { drops.hand(items); });
    }
    // Attached once the objects it links exist. The cast gives both arms of the choice one type,
    // since ModuleLinks and AbsentModules are related only through SessionModules.
    window.attach(*session,
                  SessionCommandLinks{
                      options, prompts, modules ? static_cast<SessionModules&>(*modules) : noModules, toolCommands,
                      SessionRights{!plan->arguments.disableFile, !plan->arguments.disableCapture}, true,
                      [&modules, &tools](const WindowMessage& message) {
                          // The tools are asked first, and the module links see only the messages
                          // the tools did not take.
                          return tools.handle(message) || (modules && modules->handle(message));
                      },
                      &recorder});

    // Declared before the endpoint that calls it, so the handler is destroyed after the endpoint.
    ListeningWindow listeningHandler;
    std::unique_ptr<platform::WindowEndpoint> listeningWindow;
    std::unique_ptr<Listener> listener;
    if (plan->mode == ConnectionMode::Listening) {
        try {
            listeningWindow = std::make_unique<platform::WindowEndpoint>(
                window_name::kViewerListeningClass, window_name::kViewerListeningClass, listeningHandler);
            // The session starts only when a connection arrives. The socket is adopted first, then
            // the window's endpoint is registered and the session resumed, the same order as after
            // connect() in the other branch.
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
            // The connection is made before the endpoint is registered, so a failed one returns
            // without having registered anything; resume() comes last and sets the session going.
            session->connect(plan->host, plan->port, settings->markers);
        } catch (const Exception& e) {
            Log::write("connect error = %s", e.what());
            return 0;
        }
        window.registerEndpoint();
        session->resume();
    }

    const int result = application.exec();
    // The modules are told of the end while the session and its pipe still exist; the object
    // itself is destroyed only after the router has dropped its pointer.
    if (modules) {
        modules->endSession();
    }
    // The listener's callback uses the session and the window, so it goes before either is taken
    // down; a connection arriving late could otherwise be adopted in the middle of the teardown.
    listener.reset();
    listeningWindow.reset();
    Log::write("MainThread End");
    recorder.stopAtTeardown();
    window.detach();
    // The router was declared before the objects it points to and outlives them. Its pointers are
    // cleared while those objects and the session still exist, so no event can reach an object
    // that is already gone. A feature newly linked to the router needs its own line here.
    features.setModuleLinks(nullptr);
    features.setTools(nullptr);
    features.setFrame(nullptr);
    features.setChat(nullptr);
    clipboard.detach();
    features.setFileTransfer(nullptr);
    features.setTimeline(nullptr);
    chat.close();
    // The module links were built on references to the session's rfb() and pipe server, so they
    // must go before the session does.
    modules.reset();
    session.reset();
    Log::write("Viewer Thread End");
    return result;
}
