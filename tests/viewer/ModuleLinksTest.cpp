/*
 * Exercises ModuleLinks from both sides: a test issues the operator's commands directly and plays
 * the agent by posting module events, then compares what was sent, started, saved and shown.
 * Posted events land in a recording frame, and the fixture hands them back to ModuleLinks on the
 * test thread, so nothing posted takes effect until it is delivered. Started modules are real
 * processes: a fake copied into a temporary folder writes a record file that the tests wait for
 * and read. One table replays the sound commands path by path, single tests cover stopping and
 * failures, and one test runs the real sound module in a session with a simulated agent.
 */
#include "viewer/features/ModuleLinks.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <csignal>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <mutex>

#include "common/contracts/WindowNames.h"
#include "common/text/PaddedId.h"
#include "platform/ipc/WindowEndpoint.h"
#include "platform/ipc/WindowTarget.h"
#include "platform/system/ProgramFolder.h"
#include "tests/support/CaseName.h"
#include "tests/support/Eventually.h"
#include "tests/support/LogCapture.h"
#include "tests/support/Loopback.h"
#include "tests/support/ManualClock.h"
#include "tests/support/PrivatePulseServer.h"
#include "tests/support/RecordingWindowSink.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"
#include "tests/viewer/PrivateRuntime.h"
#include "tests/viewer/SessionFixture.h"
#include "tools/agent-sim/AgentSim.h"
#include "viewer/core/ViewerMessages.h"
#include "viewer/core/ViewerSession.h"
#include "viewer/features/ViewerTexts.h"

namespace rurovaz::viewer::test {
namespace {

using rurovaz::test::eventually;
using Lines = std::vector<std::string>;

// The fake module's first recorded argument must equal this name, so the expected "arg -4242"
// lines change with it.
constexpr const char* kPipeName = "-4242";
constexpr const char* kServer = "10.1.2.3";

// What reached the agent and the sound module's window, in the order it happened.
class Happenings {
public:
    // The agent fake and the window fake can share one list, which is what lets a test check the
    // order between a window message and an agent message. The lock keeps appends from different
    // threads apart.
    void add(std::string what) {
        std::lock_guard<std::mutex> guard(mutex_);
        lines_.push_back(std::move(what));
    }
    // Returns a copy made under the lock, so a caller can poll and compare while other threads
    // still append.
    Lines lines() const {
        std::lock_guard<std::mutex> guard(mutex_);
        return lines_;
    }

private:
    mutable std::mutex mutex_;
    Lines lines_;
};

class RecordingAgent : public RemoteInput {
public:
    explicit RecordingAgent(Happenings& happenings) : happenings_(happenings) {}
    void sendKeySymbol(uint32_t, bool) override { happenings_.add("key"); }
    // Subtypes are written in decimal, as in "ext 29"; the simulated agent's record in the
    // real-session test uses hexadecimal instead.
    void sendExtension(uint8_t subtype) override { happenings_.add("ext " + std::to_string(subtype)); }

private:
    Happenings& happenings_;
};

class RecordingPrompts : public OperatorPrompts {
public:
    void inform(const std::string& text) override { shown.push_back("inform " + text); }
    void warn(const std::string& text) override { shown.push_back("warn " + text); }
    bool ask(const std::string& text) override {
        // Answers no after noting the question, so an unexpected question shows up as an extra
        // line in the comparison.
        shown.push_back("ask " + text);
        return false;
    }
    Lines shown;
};

class RecordingOptions : public OptionSaver {
public:
    void saveOption(std::string_view key, int value) override {
        saved.push_back(std::string(key) + "=" + std::to_string(value));
    }
    Lines saved;
};

class FakeRecordingSource : public platform::RecordingSource {
public:
    void useMicrophone() override {
        // Counted before the throw, so a failed attempt counts as a use too.
        ++calls;
        if (fails) {
            throw platform::RecordingSourceError("no capture source");
        }
    }
    int calls = 0;
    bool fails = false;
};

// A window that another program has registered: keeps what it is asked for.
class RecordingWindow : public platform::WindowHandler {
public:
    explicit RecordingWindow(Happenings& happenings) : happenings_(happenings) {}
    void onCommand(uint32_t) override {}
    void onUserMessage(uint32_t, int64_t) override {}
    int64_t onCopyData(uint32_t tag, std::span<const uint8_t> data) override {
        // The text is built from the pointer and the size, not up to a terminator, so a trailing
        // NUL in the data stays in the record and has to be in the expected string as well.
        happenings_.add("copydata " + std::to_string(tag) + " " +
                        std::string(reinterpret_cast<const char*>(data.data()), data.size()));
        return 1;
    }
    void onBringToFront() override { happenings_.add("front"); }
    void onClose() override {}

private:
    Happenings& happenings_;
};

// The four sound flags as text, so a difference reads plainly.
std::string flags(const SoundStatus& status) {
    // Running with remote sound on gives "running remote-sound ". The trailing blank does no harm
    // because both sides of a comparison go through this function.
    return std::string(status.moduleRunning ? "running " : "") + (status.startPending ? "pending " : "") +
           (status.remoteSoundOn ? "remote-sound " : "") + (status.voiceChatOn ? "voice-chat" : "");
}

// Keeps the "arg " lines of a record and drops the rest, such as "reply " lines. "arg S", "arg P",
// "arg M" becomes "S P M", which compares directly with a command line in the table.
std::string words(const Lines& record) {
    std::string joined;
    for (const std::string& line : record) {
        if (line.rfind("arg ", 0) == 0) {
            joined += (joined.empty() ? "" : " ") + line.substr(4);
        }
    }
    return joined;
}

// Owns everything a ModuleLinks refers to. The links member is declared after the fakes, the pipe
// and the clock, so it is destroyed before them; keep it below anything it is given by reference.
class ModuleLinksTest : public ::testing::Test {
protected:
    // The pipe server is resumed before the test body runs, so a module started by a test can
    // fetch its arguments from it.
    ModuleLinksTest() { pipe.resume(); }

    // Takes a plain session ID and pads it first: "ab12" becomes the 11 characters "ab12@@@@@@@".
    // The session's ports are not given here and keep their defaults, 52142 for files and 52143
    // for sound in the expected texts.
    ModuleLinks& makeLinks(ConnectionMode mode, const std::string& sessionId = "ab12") {
        return makeLinks(ModuleLinks::Session{mode, paddedId(sessionId), kServer}, folder.path());
    }
    // Builds a new ModuleLinks and then destroys the previous one, so a reference from an earlier
    // call is no longer valid. The recordings carry over: a test that calls this twice sees the
    // results of both in the same lists. Without an agentLink the recording agent is used.
    ModuleLinks& makeLinks(ModuleLinks::Session session, const std::filesystem::path& programFolder,
                           RemoteInput* agentLink = nullptr) {
        links =
            std::make_unique<ModuleLinks>(std::move(session),
                                          ModuleLinks::Links{agentLink != nullptr ? *agentLink : agent, pipe, prompts,
                                                             options, recording, frame, clock, programFolder},
                                          [this](const SoundStatus& status) { reported.push_back(status); });
        return *links;
    }

    // The fake module, copied into the program folder under a module's name.
    void install(const char* module) {
        // The copy's name decides the name of the record: "Ambrix" writes "Ambrix.record" beside
        // itself. copy_file throws if the target is already there, so install a module once per
        // test.
        std::filesystem::copy_file(platform::programFolder() / "viewer_fake_module", folder.path() / module);
    }
    // Looks once, without waiting; record() below adds the wait.
    bool recorded(const char* module) const {
        return std::filesystem::exists(folder.path() / (std::string(module) + ".record"));
    }
    // The module's record, once it has written it; empty when it never did.
    Lines record(const char* module) const {
        // The module is a separate process, so its record appears some time after the start. A
        // timeout gives an empty list, which then fails the caller's comparison instead of hanging
        // the test.
        if (!eventually([&] { return recorded(module); })) {
            return {};
        }
        std::ifstream file(folder.path() / (std::string(module) + ".record"));
        Lines lines;
        for (std::string line; std::getline(file, line);) {
            lines.push_back(line);
        }
        return lines;
    }

    // The frame's part: every module event posted so far goes back to the links on this thread.
    void deliverPosted() {
        // Works on a snapshot and remembers how far it got, so each message is handled once, and
        // one posted during handling waits for the next call. The position survives makeLinks, so
        // a new ModuleLinks does not receive events already delivered to the old one. handle()
        // must return true for module events and false for other messages.
        const std::vector<WindowMessage> messages = frame.messages();
        for (size_t i = delivered_; i < messages.size(); ++i) {
            EXPECT_EQ(links->handle(messages[i]), messages[i].id == message::kModuleEvent);
        }
        delivered_ = messages.size();
    }
    void agentSays(ModuleEvent event) {
        // Takes the same route as a real agent event: posted to the frame first, then handled from
        // there. Anything else still undelivered is handled in the same call.
        links->post(event);
        deliverPosted();
    }
    // Waits for the next stop thread's end and hands it to the links.
    void awaitStopped() {
        const int64_t closed = static_cast<int64_t>(ModuleEvent::SoundModuleClosed);
        // The frame keeps its old messages, so waiting for one closed event is not enough the
        // second time. The count goes up per call: the first call waits for one such event in
        // total, the second for two.
        ++stops_;
        ASSERT_TRUE(eventually([&] {
            const std::vector<WindowMessage> messages = frame.messages();
            return std::count_if(messages.begin(), messages.end(), [&](const WindowMessage& m) {
                       return m.id == message::kModuleEvent && m.wParam == closed;
                   }) >= stops_;
        }));
        // The closed event has only been posted up to here; soundStatus() stops reporting the
        // module as running once the links handle it.
        deliverPosted();
    }

    // Declared first and so destroyed last, after the pipe, the windows' sink and the links.
    PrivateRuntime runtime;
    rurovaz::test::TempDir folder;
    Happenings happenings;
    RecordingAgent agent{happenings};
    // Raised from the pipe server's callback while the test polls it, hence atomic.
    std::atomic<int> modulesReady{0};
    ViewerPipeServer pipe{kPipeName, [this] { ++modulesReady; }};
    RecordingPrompts prompts;
    RecordingOptions options;
    FakeRecordingSource recording;
    rurovaz::test::RecordingWindowSink frame;
    // A pause returns immediately but moves the clock forward, so a test can measure a pause of
    // 250 ms without spending it.
    ManualClock clock{ManualClock::Pauses::PassAtOnce};
    std::vector<SoundStatus> reported;
    std::unique_ptr<ModuleLinks> links;

private:
    size_t delivered_ = 0;
    long stops_ = 0;
};

// Relay puts "/relay" before the padded ID, direct sends the ID alone, and listening needs just
// the port. The 15-character ID shows the cut: "0123456789ABCDE" arrives as "0123456789A", 11
// characters.
TEST_F(ModuleLinksTest, FileModuleArgumentsFollowTheModeWithTheFileId) {
    const struct {
        ConnectionMode mode;
        const char* sessionId;
        const char* arguments;
    } cases[] = {
        {ConnectionMode::Relay, "ab12", "/relay ab12@@@@@@@ 10.1.2.3:52142"},
        {ConnectionMode::Direct, "0123456789ABCDE", "0123456789A 10.1.2.3:52142"},
        {ConnectionMode::Listening, "ab12", "/server 52142"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(makeLinks(c.mode, c.sessionId).fileModuleArguments(), c.arguments) << c.sessionId;
    }
}

TEST_F(ModuleLinksTest, ListeningFileModuleGetsOnlyThePipeNameAndFetchesItsArguments) {
    install("Tobrel");
    makeLinks(ConnectionMode::Listening).fileTransfer();
    // The real arguments come back as the pipe's reply and are not on the command line, which
    // holds the pipe name alone.
    EXPECT_EQ(record("Tobrel"), (Lines{"arg -4242", "reply /server 52142"}));
    EXPECT_TRUE(eventually([&] { return modulesReady == 1; }));  // it answered "successFileTransfer"
    EXPECT_TRUE(happenings.lines().empty());
    EXPECT_TRUE(prompts.shown.empty());
}

TEST_F(ModuleLinksTest, TheAgentsFileEventsStartTheModuleWithTheSessionsArguments) {
    for (ModuleEvent event : {ModuleEvent::StartFileModule, ModuleEvent::StartFileTransfer}) {
        SCOPED_TRACE(static_cast<int>(event));
        // Without this the second round would find the first round's record and pass even if its
        // event started nothing.
        std::filesystem::remove(folder.path() / "Tobrel.record");
        // The module is still there in the second round, and installing over it would throw.
        if (!std::filesystem::exists(folder.path() / "Tobrel")) {
            install("Tobrel");
        }
        makeLinks(ConnectionMode::Relay);
        agentSays(event);
        EXPECT_EQ(record("Tobrel"), (Lines{"arg -4242", "reply /relay ab12@@@@@@@ 10.1.2.3:52142"}));
    }
}

TEST_F(ModuleLinksTest, OutsideListeningModeTheFileCommandAsksTheAgent) {
    install("Tobrel");
    makeLinks(ConnectionMode::Relay).fileTransfer();
    makeLinks(ConnectionMode::Direct).fileTransfer();
    // The mode picks the subtype: 49 for relay, 47 for direct. The module is installed, so its
    // missing record shows that the command itself does not start it; the agent's answer does.
    EXPECT_EQ(happenings.lines(), (Lines{"ext 49", "ext 47"}));
    EXPECT_FALSE(recorded("Tobrel"));
}

TEST_F(ModuleLinksTest, AnOpenFileModuleWindowIsBroughtToFrontInstead) {
    install("Tobrel");
    RecordingWindow window(happenings);
    // Stands in for a file module that is already open, with the padded session ID in its title.
    // Finding it must win in both modes: otherwise listening would start a second module and relay
    // would send "ext 49".
    platform::WindowEndpoint endpoint(window_name::kFileModuleClass, "파일 전송 - ab12@@@@@@@", window);
    for (ConnectionMode mode : {ConnectionMode::Listening, ConnectionMode::Relay}) {
        makeLinks(mode).fileTransfer();
    }
    EXPECT_TRUE(eventually([&] { return happenings.lines().size() == 2; }));
    EXPECT_EQ(happenings.lines(), (Lines{"front", "front"}));
    EXPECT_FALSE(recorded("Tobrel"));
}

TEST_F(ModuleLinksTest, AMissingFileModuleShowsText249) {
    rurovaz::test::LogCapture log;
    // Nothing is installed here, so both routes to a start, the operator's command and the agent's
    // event, have to end in the same text.
    makeLinks(ConnectionMode::Listening).fileTransfer();
    agentSays(ModuleEvent::StartFileModule);
    EXPECT_EQ(prompts.shown, (Lines{std::string("inform ") + text::k249FileModuleMissing,
                                    std::string("inform ") + text::k249FileModuleMissing}));
    EXPECT_TRUE(log.contains("파일 전송 모듈 존재하지 않음.\n"));
}

// The operator's sound commands and the agent's answers, one case per path.
enum class Step { RemoteSound, VoiceChat, AgentRemoteReady, AgentVoiceReady, AgentRestart, AgentFailed };

// One row is one scenario: the steps run in order and the remaining fields describe the state
// after the last of them. Trailing fields that a row leaves out keep their defaults.
struct SoundCase {
    const char* name;
    ConnectionMode mode;
    std::vector<Step> steps;
    bool installed = true;    // "Ambrix" lies in the program folder
    Lines happened;           // at the agent, in order
    std::string moduleWords;  // the sound module's command line; empty when it never started
    Lines saved;
    Lines shown;
    // Rows fill this in the order module running, start pending, remote sound on, voice chat on;
    // {} means all off.
    SoundStatus status;
    // Becomes 1 only for voice chat in a listening session; the connecting voice chat rows expect
    // no use.
    int microphoneUses = 0;
};

// Has to stay above the table, whose rows read it during initialization; objects in one source
// file are initialized from top to bottom.
const std::string kId = "ab12@@@@@@@";
std::string inform(const char* text) { return std::string("inform ") + text; }

// Remote sound is requested with "ext 6" in direct mode and "ext 29" otherwise, voice chat with 9
// and 30. Outside listening the request leaves the start pending until the agent is ready, then a
// module starts with "C" and the server's address; a listening session starts it at once with "S"
// and 0.0.0.0. Only remote sound saves an option. For example, relay with RemoteSound alone ends
// pending with no module; adding AgentRemoteReady turns pending off and running on. Switching
// remote sound off while listening sends "ext 7" but leaves the module running.
const SoundCase kSoundCases[] = {
    {"DirectRemoteSound",
     ConnectionMode::Direct,
     {Step::RemoteSound},
     true,
     {"ext 6"},
     "",
     {"Sound=1"},
     {},
     {false, true, true, false}},
    {"RelayRemoteSound",
     ConnectionMode::Relay,
     {Step::RemoteSound},
     true,
     {"ext 29"},
     "",
     {"Sound=1"},
     {},
     {false, true, true, false}},
    {"ListeningRemoteSoundStartsTheListener",
     ConnectionMode::Listening,
     {Step::RemoteSound},
     true,
     {"ext 29"},
     "S P M H " + kId + " 0.0.0.0 52143",
     {"Sound=1"},
     {},
     {true, true, true, false}},
    {"ListeningRemoteSoundOffOnlyTellsTheAgent",
     ConnectionMode::Listening,
     {Step::RemoteSound, Step::AgentRemoteReady, Step::RemoteSound},
     true,
     {"ext 29", "ext 7"},
     "S P M H " + kId + " 0.0.0.0 52143",
     {"Sound=1", "Sound=0"},
     {},
     {true, false, false, false}},
    {"DirectVoiceChat",
     ConnectionMode::Direct,
     {Step::VoiceChat},
     true,
     {"ext 9"},
     "",
     {},
     {},
     {false, true, false, true}},
    {"RelayVoiceChat",
     ConnectionMode::Relay,
     {Step::VoiceChat},
     true,
     {"ext 30"},
     "",
     {},
     {},
     {false, true, false, true},
     0},
    {"ListeningVoiceChatUsesTheMicrophone",
     ConnectionMode::Listening,
     {Step::VoiceChat},
     true,
     {"ext 30"},
     "S P C H " + kId + " 0.0.0.0 52143",
     {},
     {},
     {true, true, false, true},
     1},
    {"AgentReadyStartsTheConnector",
     ConnectionMode::Relay,
     {Step::RemoteSound, Step::AgentRemoteReady},
     true,
     {"ext 29"},
     "C P M H " + kId + " 10.1.2.3 52143",
     {"Sound=1"},
     {},
     {true, false, true, false}},
    {"AgentVoiceReadyStartsTheVoiceConnector",
     ConnectionMode::Direct,
     {Step::VoiceChat, Step::AgentVoiceReady},
     true,
     {"ext 9"},
     "C P C H " + kId + " 10.1.2.3 52143",
     {},
     {},
     {true, false, false, true}},
    {"AgentReadyKeepsARunningListener",
     ConnectionMode::Listening,
     {Step::RemoteSound, Step::AgentRemoteReady},
     true,
     {"ext 29"},
     "S P M H " + kId + " 0.0.0.0 52143",
     {"Sound=1"},
     {},
     {true, false, true, false}},
    {"RestartTakesTheCurrentRole",
     ConnectionMode::Relay,
     {Step::VoiceChat, Step::AgentRestart},
     true,
     {"ext 30"},
     "C P C H " + kId + " 10.1.2.3 52143",
     {},
     {},
     {true, false, false, true}},
    {"RestartWithNothingOnStartsNothing", ConnectionMode::Relay, {Step::AgentRestart}, true, {}, "", {}, {}, {}},
    {"VoiceChatWhileRemoteSoundIsOnShowsText244",
     ConnectionMode::Relay,
     {Step::RemoteSound, Step::AgentRemoteReady, Step::VoiceChat},
     true,
     {"ext 29"},
     "C P M H " + kId + " 10.1.2.3 52143",
     {"Sound=1"},
     {inform(text::k244RemoteSoundIsOn)},
     {true, false, true, false}},
    {"RemoteSoundWhileVoiceChatIsOnShowsText242",
     ConnectionMode::Relay,
     {Step::VoiceChat, Step::AgentVoiceReady, Step::RemoteSound},
     true,
     {"ext 30"},
     "C P C H " + kId + " 10.1.2.3 52143",
     {},
     {inform(text::k242VoiceChatIsOn)},
     {true, false, false, true}},
    {"APendingStartIgnoresBothToggles",
     ConnectionMode::Direct,
     {Step::RemoteSound, Step::RemoteSound, Step::VoiceChat},
     true,
     {"ext 6"},
     "",
     {"Sound=1"},
     {},
     {false, true, true, false}},
    {"AMissingModuleShowsText243AndSendsNothing",
     ConnectionMode::Listening,
     {Step::RemoteSound},
     false,
     {},
     "",
     {},
     {inform(text::k243SoundDeviceFailed)},
     {}},
    {"TheAgentsFailureShowsText235",
     ConnectionMode::Relay,
     {Step::RemoteSound, Step::AgentFailed},
     true,
     {"ext 29"},
     "",
     {"Sound=1"},
     {std::string("warn ") + text::k235RemoteSoundFailed},
     {}},
};

// Each row runs in a fixture of its own, so folders, recordings and the clock start fresh.
class SoundCommandTest : public ModuleLinksTest, public ::testing::WithParamInterface<SoundCase> {};

TEST_P(SoundCommandTest, SendsStartsSavesAndShows) {
    const SoundCase& c = GetParam();
    // The missing-module row depends on the file being absent, so installing it for every row
    // would defeat that case.
    if (c.installed) {
        install("Ambrix");
    }
    ModuleLinks& under = makeLinks(c.mode);
    const Clock::TimePoint start = clock.now();
    for (Step step : c.steps) {
        switch (step) {
            case Step::RemoteSound:
                under.toggleRemoteSound();
                break;
            case Step::VoiceChat:
                under.toggleVoiceChat();
                break;
            case Step::AgentRemoteReady:
                agentSays(ModuleEvent::RemoteSoundReady);
                break;
            case Step::AgentVoiceReady:
                agentSays(ModuleEvent::VoiceChatReady);
                break;
            case Step::AgentRestart:
                agentSays(ModuleEvent::RestartSound);
                break;
            case Step::AgentFailed:
                agentSays(ModuleEvent::RemoteSoundFailed);
                break;
        }
    }
    // A command line beginning with "S " marks a listener, the one kind of start that is expected
    // to pause.
    const bool listenerStarted = c.moduleWords.rfind("S ", 0) == 0;
    // Reading the record waits for the process; a row without a module just checks that no record
    // is there.
    if (!c.moduleWords.empty()) {
        EXPECT_EQ(words(record("Ambrix")), c.moduleWords);
    } else {
        EXPECT_FALSE(recorded("Ambrix"));
    }
    // The listener is given its moment before the agent is told.
    EXPECT_EQ(clock.now() - start,
              listenerStarted ? Clock::Duration(std::chrono::milliseconds(250)) : Clock::Duration(0));
    EXPECT_EQ(happenings.lines(), c.happened);
    EXPECT_EQ(options.saved, c.saved);
    EXPECT_EQ(prompts.shown, c.shown);
    EXPECT_EQ(recording.calls, c.microphoneUses);
    EXPECT_EQ(flags(under.soundStatus()), flags(c.status));
    // The listener hears of every change and only of changes; it last heard the status as it is now.
    EXPECT_EQ(flags(reported.empty() ? SoundStatus{} : reported.back()), flags(c.status));
    // Neighbouring reports must differ, and the first must differ from all off, so a repeated
    // report of an unchanged status fails here.
    for (size_t i = 0; i < reported.size(); ++i) {
        EXPECT_NE(flags(reported[i]), flags(i == 0 ? SoundStatus{} : reported[i - 1])) << "report " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, SoundCommandTest, ::testing::ValuesIn(kSoundCases), rurovaz::test::NameOfCase());

TEST_F(ModuleLinksTest, AMicrophoneThatCannotBeChosenIsLoggedAndTheVoiceChatGoesOn) {
    install("Ambrix");
    // The source now throws when voice chat asks for the microphone. The module must still start
    // as a listener and the agent must still get "ext 30".
    recording.fails = true;
    rurovaz::test::LogCapture log;
    ModuleLinks& under = makeLinks(ConnectionMode::Listening);
    under.toggleVoiceChat();
    EXPECT_TRUE(log.contains("Mic 소스 선택 에러\n"));
    EXPECT_EQ(words(record("Ambrix")), "S P C H " + kId + " 0.0.0.0 52143");
    EXPECT_EQ(happenings.lines(), (Lines{"ext 30"}));
    EXPECT_TRUE(under.soundStatus().moduleRunning);
}

TEST_F(ModuleLinksTest, TheOperatorsStopClosesTheModuleByTitleFirstThenTellsTheAgent) {
    install("Ambrix");
    // The window that matches by class alone records into its own list, so the test can tell which
    // of the two was asked to close.
    Happenings classOnly;
    RecordingWindow titled(happenings);
    RecordingWindow byClass(classOnly);
    // This window has the module's title under a foreign class, and the next has the module's
    // class under another title. Both could be found, so the result shows that the title is tried
    // first.
    platform::WindowEndpoint titledEndpoint("Other", window_name::kSoundModuleTitle, titled);
    platform::WindowEndpoint classEndpoint(window_name::kSoundModuleClass, "Remote Ambrix", byClass);
    ModuleLinks& under = makeLinks(ConnectionMode::Relay);
    under.toggleRemoteSound();
    agentSays(ModuleEvent::RemoteSoundReady);
    ASSERT_TRUE(under.soundStatus().moduleRunning);

    under.toggleRemoteSound();
    // Until the module is closed it still counts as running; the rest is off at once.
    EXPECT_FALSE(under.soundStatus().remoteSoundOn);
    awaitStopped();
    EXPECT_FALSE(under.soundStatus().moduleRunning);
    // The length 26 keeps the NUL that ends the sent text: "copydata " is 9, "6377 " is 5,
    // "close_sound" is 11, and the NUL is one more. The order matters too: the agent hears "ext 7"
    // after the window was asked to close.
    EXPECT_EQ(happenings.lines(), (Lines{"ext 29", std::string("copydata 6377 close_sound\0", 26), "ext 7"}));
    EXPECT_TRUE(classOnly.lines().empty());
    EXPECT_EQ(options.saved, (Lines{"Sound=1", "Sound=0"}));
    EXPECT_FALSE(reported.back().moduleRunning);
}

TEST_F(ModuleLinksTest, TheAgentsStopAndTheSessionsEndCloseTheModuleWithoutTellingTheAgent) {
    install("Ambrix");
    // Close requests go to a separate list, which leaves happenings with agent messages alone and
    // makes a stray "ext 7" visible.
    Happenings closes;
    RecordingWindow window(closes);
    platform::WindowEndpoint endpoint(window_name::kSoundModuleClass, "Remote Ambrix", window);
    ModuleLinks& under = makeLinks(ConnectionMode::Relay);
    under.toggleVoiceChat();
    agentSays(ModuleEvent::VoiceChatReady);
    ASSERT_EQ(words(record("Ambrix")), "C P C H " + kId + " 10.1.2.3 52143");
    agentSays(ModuleEvent::StopSound);
    awaitStopped();
    EXPECT_FALSE(under.soundStatus().moduleRunning);
    EXPECT_FALSE(under.soundStatus().voiceChatOn);

    // Clears the first start's record, so the command line read below can only come from the
    // second start.
    std::filesystem::remove(folder.path() / "Ambrix.record");
    // No toggle came before this: the agent's ready event starts the module by itself, and nothing
    // is sent to the agent for it.
    agentSays(ModuleEvent::RemoteSoundReady);
    ASSERT_EQ(words(record("Ambrix")), "C P M H " + kId + " 10.1.2.3 52143");
    under.endSession();
    awaitStopped();
    EXPECT_EQ(happenings.lines(), (Lines{"ext 30"}));
    // Two equal entries, one for the agent's stop and one for the end of the session.
    EXPECT_EQ(closes.lines(), (Lines(2, std::string("copydata 6377 close_sound\0", 26))));
}

TEST_F(ModuleLinksTest, AStopWithoutTheModulesWindowIsLoggedAndStillEnds) {
    install("Ambrix");
    rurovaz::test::LogCapture log;
    ModuleLinks& under = makeLinks(ConnectionMode::Direct);
    under.toggleRemoteSound();
    agentSays(ModuleEvent::RemoteSoundReady);
    // Reading the record first makes sure the module really ran before it is stopped. It registers
    // no window, so the stop finds nothing to close, yet the closed event and "ext 7" must still
    // follow.
    ASSERT_EQ(words(record("Ambrix")), "C P M H " + kId + " 10.1.2.3 52143");
    under.toggleRemoteSound();
    awaitStopped();
    EXPECT_TRUE(log.contains("Ambrix.exe 프로그램 존재하지 않는다."));
    EXPECT_EQ(happenings.lines(), (Lines{"ext 6", "ext 7"}));
    EXPECT_FALSE(under.soundStatus().moduleRunning);
}

// The real sound module in a real direct session with agent-sim, under a PulseAudio server of the test's own: the
// operator's remote-sound command goes to the agent, the agent's "ready" (extension 29) crosses from the session
// thread to the window thread and starts the module, which reaches the agent's sound side (the test, on loopback)
// with the sound ID; the operator's stop closes the module and tells the agent.
TEST_F(ModuleLinksTest, TheRealSoundModuleIsStartedAndClosedInARealSession) {
    if (!rurovaz::test::PrivatePulseServer::daemon()) {
        GTEST_SKIP() << "pulseaudio is not installed (scripts/setup installs it)";
    }
    // A null sink gives the sound module an output device on a machine without sound hardware.
    rurovaz::test::PrivatePulseServer pulse("load-module module-null-sink sink_name=speakers\n");
    ASSERT_TRUE(pulse.started()) << pulse.log();
    // The environment is set before the module starts and stays in place until the test ends. The
    // offscreen platform lets its Qt window exist without a display.
    const rurovaz::test::ScopedEnvironment home("HOME", pulse.clientEnvironment().at("HOME").c_str());
    const rurovaz::test::ScopedEnvironment server("PULSE_SERVER", pulse.address().c_str());
    const rurovaz::test::ScopedEnvironment qpa("QT_QPA_PLATFORM", "offscreen");
    const rurovaz::test::ScopedEnvironment bus("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    const ServiceSettings settings = testSettings();
    const rurovaz::test::LoopbackListener agentPort = rurovaz::test::listenOnLoopback();
    // Takes the agent's place for sound: its port is passed to the links below, and the module is
    // expected to connect to it.
    const rurovaz::test::LoopbackListener soundSide = rurovaz::test::listenOnLoopback();

    // The agent announces its sound side after its second update, which comes only once the operator has asked.
    agentsim::AgentOptions agentOptions;
    agentOptions.width = 64;
    agentOptions.height = 48;
    agentOptions.script = agentsim::parseScript("after 2\next 29\n");
    agentOptions.recordPath = (folder.path() / "agent.record").string();
    std::thread agentThread;

    ::testing::NiceMock<MockFeatures> features;
    // Runs when the session receives the agent's ready message and uses links, which is created
    // only after the session has been resumed. That works because the agent sends it after the
    // second update, and the test requests that one later.
    ON_CALL(features, startSound(SoundRole::RemoteSound)).WillByDefault([this] {
        links->post(ModuleEvent::RemoteSoundReady);
    });
    SessionConfig config;
    config.mode = ConnectionMode::Direct;
    config.computerName = "PC-7";
    config.sessionId = "ab12";
    config.paddedId = kId;
    config.startDelay = std::chrono::milliseconds(0);
    RecordingLauncher launcher;
    auto session = std::make_unique<ViewerSession>(
        config, settings.cipher, ViewerSession::Links{launcher, nullptr, features, frame, Clock::system()});
    // Borrows the listener, the options and the settings by reference, so it is joined before they
    // go out of scope.
    agentThread = std::thread([&] {
        const int fd = ::accept(agentPort.socket.get(), nullptr, nullptr);
        agentsim::AgentSession agentSession(fd, agentOptions, settings.cipher);
        agentSession.run();
        ::close(fd);
    });
    session->connect("127.0.0.1", agentPort.port, settings.markers);
    session->resume();
    // Uses the session's own connection as the agent link and the test program's folder, where the
    // real module is looked for, not the temporary one.
    ModuleLinks& under =
        makeLinks(ModuleLinks::Session{ConnectionMode::Direct, kId, "127.0.0.1", 52142, soundSide.port},
                  platform::programFolder(), &session->rfb());
    ASSERT_TRUE(frame.awaitMessage(message::kUpdateDone, 0));

    under.toggleRemoteSound();
    session->rfb().onUpdateDone();  // the next update, after which the agent is ready
    ASSERT_TRUE(frame.awaitMessage(message::kModuleEvent, static_cast<int64_t>(ModuleEvent::RemoteSoundReady)));
    deliverPosted();
    ASSERT_TRUE(under.soundStatus().moduleRunning);

    pollfd waiting{soundSide.socket.get(), POLLIN, 0};
    // Waits at most 20 seconds, so a module that never connects fails the test instead of blocking
    // it in accept.
    ASSERT_EQ(::poll(&waiting, 1, 20000), 1) << "the sound module did not connect";
    const platform::UniqueFd peer(::accept(soundSide.socket.get(), nullptr, nullptr));
    std::string handshake;
    ASSERT_TRUE(eventually([&] {
        char bytes[256];
        // The handshake may arrive in pieces, so they are collected until the padded ID appears.
        // The non-blocking read leaves the waiting, and the time limit, to eventually().
        const ssize_t got = ::recv(peer.get(), bytes, sizeof bytes, MSG_DONTWAIT);
        if (got > 0) {
            handshake.append(bytes, static_cast<size_t>(got));
        }
        return handshake.find(kId) != std::string::npos;
    })) << handshake;
    std::optional<platform::WindowInfo> window;
    // The module is closed through its window, so the stop has to wait until that window is
    // registered; before then there would be nothing to ask.
    ASSERT_TRUE(eventually([&] {
        window = platform::findWindowByClass(window_name::kSoundModuleClass);
        return window.has_value();
    }));
    // Noted now because the window is gone once the module has closed.
    const pid_t ambrix = window->pid;

    under.toggleRemoteSound();
    awaitStopped();
    // Signal 0 delivers nothing and only asks whether the process exists. An ended child that
    // nobody has waited for still counts as existing, so ESRCH also shows that it was reaped.
    const bool ended = eventually([&] { return ::kill(ambrix, 0) != 0 && errno == ESRCH; });
    if (!ended) {
        ::kill(ambrix, SIGKILL);  // ours by its pid
    }
    EXPECT_TRUE(ended) << "the sound module still runs";
    EXPECT_FALSE(under.soundStatus().moduleRunning);

    // The links hold a reference to the session's connection, so they go first. The join then
    // waits for the agent to finish before its record is read.
    links.reset();
    session.reset();
    agentThread.join();
    // The extension messages the agent received: 73 and 38 after the first update, then the start (6) and the stop (7).
    std::ifstream agentRecord(folder.path() / "agent.record");
    Lines extensions;
    for (std::string line; std::getline(agentRecord, line);) {
        if (line.rfind("64", 0) == 0) {
            extensions.push_back(line);
        }
    }
    // These lines are hexadecimal, "64" followed by the subtype: 49 is 4 * 16 + 9 = 73 and 26 is 2
    // * 16 + 6 = 38.
    EXPECT_EQ(extensions, (Lines{"6449", "6426", "6406", "6407"}));
}

TEST_F(ModuleLinksTest, OtherWindowMessagesAreLeftToTheFrame) {
    makeLinks(ConnectionMode::Relay);
    // The message ID alone decides: one above the module event must be refused, whatever its
    // parameters, and must have no effect on the agent.
    EXPECT_FALSE(links->handle(WindowMessage{message::kModuleEvent + 1, 29, 0, nullptr}));
    EXPECT_TRUE(happenings.lines().empty());
}

}  // namespace
}  // namespace rurovaz::viewer::test
