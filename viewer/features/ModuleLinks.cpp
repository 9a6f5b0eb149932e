/*
 * Starts, raises and closes the two helper programs and keeps the sound status that the window
 * shows. An operator's command either starts a module here or sends the agent an extension
 * message; the agent's reply comes back through post() and the frame to handle(), which carries it
 * out on the window thread. Remote sound and voice chat exclude each other, and a start stays
 * pending until a connector start or clearSound() ends it. Closing the sound module can block, so
 * it runs on its own thread, which reports its end as an event as well.
 */
#include "viewer/features/ModuleLinks.h"

#include <chrono>
#include <optional>
#include <system_error>

#include "common/contracts/WindowNames.h"
#include "common/core/Log.h"
#include "platform/ipc/IpcError.h"
#include "platform/ipc/WindowTarget.h"
#include "platform/system/ProgramStart.h"
#include "viewer/features/ViewerTexts.h"

namespace rurovaz::viewer {
namespace {

constexpr const char* kFileModuleProgram = "Tobrel.exe";
constexpr const char* kSoundModuleProgram = "Ambrix.exe";
// The sound module needs a moment to listen before the agent is told to connect.
constexpr auto kListenerStartPause = std::chrono::milliseconds(250);
// A sound module that takes the close request but never answers must not hold the stop thread for ever.
constexpr auto kCloseAnswerLimit = std::chrono::seconds(5);
constexpr uint32_t kCloseSoundTag = 6377;
constexpr char kCloseSound[] = "close_sound";  // sent with its zero byte

const char* functionLetter(SoundRole role) { return role == SoundRole::VoiceChat ? "C" : "M"; }

// The title is tried first and the window class is the fallback, so a module whose title differs
// is still found.
std::optional<platform::WindowInfo> soundModuleWindow() {
    std::optional<platform::WindowInfo> window = platform::findWindowByTitle(window_name::kSoundModuleTitle);
    if (!window) {
        window = platform::findWindowByClass(window_name::kSoundModuleClass);
    }
    return window;
}

}  // namespace

ModuleLinks::ModuleLinks(Session session, Links links, StatusListener onStatus)
    : session_(std::move(session)), links_(std::move(links)), onStatus_(std::move(onStatus)) {}

// A std::thread destroyed while joinable ends the program, and the stop thread still uses this
// object's links until it is done.
ModuleLinks::~ModuleLinks() {
    if (stopThread_.joinable()) {
        stopThread_.join();
    }
}

// With file port 52142 a relay session gives "/relay <id> <server>:52142", a listening one
// "/server 52142", and a direct one "<id> <server>:52142" with no switch.
std::string ModuleLinks::fileModuleArguments() const {
    const std::string port = std::to_string(session_.filePort);
    switch (session_.mode) {
        case ConnectionMode::Relay:
            return "/relay " + session_.paddedId + " " + session_.serverAddress + ":" + port;
        case ConnectionMode::Listening:
            return "/server " + port;
        case ConnectionMode::Direct:
            break;
    }
    return session_.paddedId + " " + session_.serverAddress + ":" + port;
}

std::vector<std::string> ModuleLinks::soundListenerWords(SoundRole role) const {
    return {"S", "P", functionLetter(role), "H", session_.paddedId, "0.0.0.0", std::to_string(session_.soundPort)};
}

std::vector<std::string> ModuleLinks::soundConnectorWords(SoundRole role) const {
    return {"C",
            "P",
            functionLetter(role),
            "H",
            session_.paddedId,
            session_.serverAddress,
            std::to_string(session_.soundPort)};
}

// A file module window that is already open is raised instead of starting a second module, and
// nothing more happens even if raising fails. Otherwise a listening session starts the module at
// once, while the other two only send a message; there the module starts when a file event reaches
// handle().
void ModuleLinks::fileTransfer() {
    if (const std::optional<platform::WindowInfo> window = platform::findWindowByClass(window_name::kFileModuleClass)) {
        try {
            platform::WindowTarget(*window, links_.clock).bringToFront(platform::Delivery::Post);
        } catch (const platform::IpcError& e) {
            Log::write("file module window not raised: %s", e.what());
        }
        return;
    }
    switch (session_.mode) {
        case ConnectionMode::Listening:
            startFileModule();
            break;
        case ConnectionMode::Relay:
            links_.agent.sendExtension(49);
            break;
        case ConnectionMode::Direct:
            links_.agent.sendExtension(47);
            break;
    }
}

void ModuleLinks::startFileModule() {
    // The arguments must be in the pipe before the program starts, because the module gets only
    // the pipe's name on its command line and fetches the rest through it.
    links_.pipe.setFileModuleArguments(fileModuleArguments());
    try {
        platform::startProgramFrom(links_.programFolder, kFileModuleProgram, {links_.pipe.name()},
                                   platform::WindowShow::Hidden);
    } catch (const platform::ProgramStartError& e) {
        Log::write("파일 전송 모듈 존재하지 않음.\n");
        Log::write("%s", e.what());
        links_.prompts.inform(text::k249FileModuleMissing);
    }
}

// Clicks are ignored while a start is pending, and remote sound is refused while voice chat is on.
// Otherwise the click switches the sound off or on, and the choice is saved under "Sound".
void ModuleLinks::toggleRemoteSound() {
    if (status_.startPending) {
        return;
    }
    if (status_.voiceChatOn) {
        links_.prompts.inform(text::k242VoiceChatIsOn);
        return;
    }
    if (status_.remoteSoundOn) {
        operatorStopsSound();
        // Needed where stopping left the flags alone: in a listening session, or when no module
        // was running. If stopSoundModule() has cleared and reported them already, report() finds
        // no change.
        status_.remoteSoundOn = false;
        links_.options.saveOption("Sound", 0);
        report();
        return;
    }
    status_.startPending = true;
    status_.remoteSoundOn = true;
    switch (session_.mode) {
        case ConnectionMode::Listening:
            // On failure the flags are already cleared and the operator told, so the agent is not
            // asked and the option is not saved.
            if (!startListenerOrTell(SoundRole::RemoteSound)) {
                return;
            }
            links_.agent.sendExtension(29);
            break;
        case ConnectionMode::Relay:
            links_.agent.sendExtension(29);
            break;
        case ConnectionMode::Direct:
            links_.agent.sendExtension(6);
            break;
    }
    links_.options.saveOption("Sound", 1);
    report();
}

// Takes the same steps as toggleRemoteSound() with the roles swapped, but saves no option. A
// direct session sends 9 and returns early; listening and relay sessions share the 30 at the end.
void ModuleLinks::toggleVoiceChat() {
    if (status_.startPending) {
        return;
    }
    if (status_.remoteSoundOn) {
        links_.prompts.inform(text::k244RemoteSoundIsOn);
        return;
    }
    if (status_.voiceChatOn) {
        operatorStopsSound();
        status_.voiceChatOn = false;
        report();
        return;
    }
    status_.startPending = true;
    status_.voiceChatOn = true;
    switch (session_.mode) {
        case ConnectionMode::Listening:
            if (!startListenerOrTell(SoundRole::VoiceChat)) {
                return;
            }
            break;
        case ConnectionMode::Direct:
            links_.agent.sendExtension(9);
            report();
            return;
        case ConnectionMode::Relay:
            break;
    }
    links_.agent.sendExtension(30);
    report();
}

void ModuleLinks::operatorStopsSound() {
    if (session_.mode == ConnectionMode::Listening) {
        links_.agent.sendExtension(7);  // the agent answers with 7, which closes the module
    } else {
        stopSoundModule(true);
    }
}

bool ModuleLinks::startListenerOrTell(SoundRole role) {
    if (startSoundListener(role)) {
        return true;
    }
    clearSound();
    report();
    links_.prompts.inform(text::k243SoundDeviceFailed);
    return false;
}

bool ModuleLinks::startSoundListener(SoundRole role) {
    // A module that is still being closed counts as running, so a start during that time fails
    // too.
    if (status_.moduleRunning) {
        return false;
    }
    if (role == SoundRole::VoiceChat) {
        try {
            links_.recording.useMicrophone();
        } catch (const platform::RecordingSourceError&) {
            Log::write("Mic 소스 선택 에러\n");  // the module still starts, with whatever source there is
        }
    }
    if (!runSoundModule(soundListenerWords(role))) {
        return false;
    }
    // This wait holds the window thread for 250 ms.
    links_.clock.sleepFor(kListenerStartPause);
    status_.moduleRunning = true;
    return true;
}

void ModuleLinks::startSoundConnector(SoundRole role) {
    status_.startPending = false;
    // When the module runs already, as after a listener start, the event only ends the pending
    // state and no second program is started.
    if (!status_.moduleRunning && runSoundModule(soundConnectorWords(role))) {
        status_.moduleRunning = true;
    }
    report();
}

// True means only that the program was started, not that its sound works.
bool ModuleLinks::runSoundModule(const std::vector<std::string>& words) {
    try {
        platform::startProgramFrom(links_.programFolder, kSoundModuleProgram, words, platform::WindowShow::Hidden);
        return true;
    } catch (const platform::ProgramStartError& e) {
        Log::write("사운드 모듈 존재하지 않음.\n");
        Log::write("%s", e.what());
        return false;
    }
}

void ModuleLinks::restartSound() {
    if (status_.remoteSoundOn) {
        startSoundConnector(SoundRole::RemoteSound);
    } else if (status_.voiceChatOn) {
        startSoundConnector(SoundRole::VoiceChat);
    } else {
        Log::write("sound restart ignored: neither remote sound nor voice chat is on");
    }
}

void ModuleLinks::stopSoundModule(bool tellAgent) {
    // Without a running module, or with a close under way, a further stop does nothing, so the
    // agent's 7 arriving during a close is harmless.
    if (!status_.moduleRunning || stopping_) {
        return;
    }
    if (stopThread_.joinable()) {
        stopThread_.join();  // the last stop has posted its end already
    }
    // Set before the thread starts, and reset only when its SoundModuleClosed event is handled.
    // The sound flags go off at once, but moduleRunning stays true until then.
    stopping_ = true;
    clearSound();
    report();
    try {
        stopThread_ = std::thread([this, tellAgent] { closeSoundModule(tellAgent); });
    } catch (const std::system_error& e) {
        Log::write("no thread for the sound module's close (%s): closing it here", e.what());
        closeSoundModule(tellAgent);
    }
}

// On the stop thread: nothing of the state is touched here; its end goes back to the window thread.
void ModuleLinks::closeSoundModule(bool tellAgent) {
    if (const std::optional<platform::WindowInfo> window = soundModuleWindow()) {
        try {
            platform::WindowTarget target(*window, links_.clock);
            target.setResultLimit(kCloseAnswerLimit);
            // The text is 11 characters, so 12 bytes go out with the zero.
            target.copyData(kCloseSoundTag,
                            std::span(reinterpret_cast<const uint8_t*>(kCloseSound), sizeof kCloseSound));
        } catch (const platform::IpcError& e) {
            Log::write("close_sound not delivered: %s", e.what());
        }
    } else {
        Log::write("Ambrix.exe 프로그램 존재하지 않는다.");
    }
    if (tellAgent) {
        // On the stop thread an exception that escaped would end the program, so a failed send is
        // only logged.
        try {
            links_.agent.sendExtension(7);
        } catch (const std::exception& e) {
            Log::write("sound stop not sent to the agent: %s", e.what());
        }
    }
    // Also reached when the window was not found or delivery failed. Without this event stopping_
    // and moduleRunning would stay set, and no listener could start again.
    post(ModuleEvent::SoundModuleClosed);
}

void ModuleLinks::soundModuleClosed() {
    stopping_ = false;
    status_.moduleRunning = false;
    report();
}

void ModuleLinks::remoteSoundFailed() {
    clearSound();
    report();
    links_.prompts.warn(text::k235RemoteSoundFailed);
}

// Leaves moduleRunning alone: only soundModuleClosed() resets it, since the program may outlive
// the sound state.
void ModuleLinks::clearSound() {
    status_.startPending = false;
    status_.remoteSoundOn = false;
    status_.voiceChatOn = false;
}

void ModuleLinks::report() {
    // A field added to SoundStatus must be compared here too, or its changes go unreported.
    const bool changed =
        status_.moduleRunning != reported_.moduleRunning || status_.startPending != reported_.startPending ||
        status_.remoteSoundOn != reported_.remoteSoundOn || status_.voiceChatOn != reported_.voiceChatOn;
    if (changed && onStatus_) {
        // Recorded before the call, so a listener that leads back into report() does not get the
        // same status twice.
        reported_ = status_;
        onStatus_(status_);
    }
}

// Only the event's number travels in the message; no state is touched, which lets other threads
// call this.
void ModuleLinks::post(ModuleEvent event) {
    links_.frame.post(WindowMessage{message::kModuleEvent, static_cast<int64_t>(event), 0, nullptr});
}

bool ModuleLinks::handle(const WindowMessage& message) {
    if (message.id != message::kModuleEvent) {
        return false;
    }
    switch (static_cast<ModuleEvent>(message.wParam)) {
        case ModuleEvent::StopSound:
            // The agent itself asked for this stop, so it is not told again.
            stopSoundModule(false);
            break;
        case ModuleEvent::RemoteSoundFailed:
            remoteSoundFailed();
            break;
        case ModuleEvent::RemoteSoundReady:
            startSoundConnector(SoundRole::RemoteSound);
            break;
        case ModuleEvent::VoiceChatReady:
            startSoundConnector(SoundRole::VoiceChat);
            break;
        case ModuleEvent::RestartSound:
            restartSound();
            break;
        case ModuleEvent::StartFileTransfer:
        case ModuleEvent::StartFileModule:
            startFileModule();
            break;
        case ModuleEvent::SoundModuleClosed:
            soundModuleClosed();
            break;
        // An unknown number is logged and still counts as handled, because the message id was
        // ours.
        default:
            Log::write("unknown module event %lld", static_cast<long long>(message.wParam));
            break;
    }
    return true;
}

}  // namespace rurovaz::viewer
