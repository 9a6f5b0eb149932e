// Sound in a relay session with the real programs: each PC has a PulseAudio server of its own with null sinks.
// The remote PC's sound module (a second Ambrix in the record role, as the agent's side runs it) captures a tone
// played into its PC's null sink; the operator's hot key starts the viewer's Ambrix, and the tone arrives at the
// operator's sink with its frequency. Turning the sound off ends both modules; the remote PC going away in the
// middle of a voice chat ends everything cleanly, with the launcher back at its log-in window.
#include <gtest/gtest.h>

#include "tests/integration/support/ModuleRig.h"
#include "tests/support/PrivatePulseServer.h"

namespace rurovaz::integration {
namespace {

constexpr int kToneHz = 880;

struct SoundCase {
    const char* name;
    char hotKey;           // Ctrl+Alt+C voice chat, Ctrl+Alt+H remote sound
    const char* function;  // the remote module's third word: C chatting, M the PC's own sound
    const char* toneSink;  // where the remote PC's sound plays: its microphone's feed or its speaker
};

// Each PC's sound server: "speaker" the default sink, "microphone_feed" a sink whose monitor is the default
// source, the microphone.
constexpr const char* kPulseScript =
    "load-module module-null-sink sink_name=speaker rate=48000\n"
    "load-module module-null-sink sink_name=microphone_feed rate=48000\n"
    "set-default-sink speaker\n"
    "set-default-source microphone_feed.monitor\n";

class SoundModuleTest : public ::testing::TestWithParam<SoundCase> {
protected:
    void SetUp() override {
        if (!test::PrivatePulseServer::daemon()) {
            GTEST_SKIP() << "pulseaudio is not installed (scripts/setup installs it)";
        }
        operatorPulse_ = std::make_unique<test::PrivatePulseServer>(kPulseScript);
        remotePulse_ = std::make_unique<test::PrivatePulseServer>(kPulseScript);
        ASSERT_TRUE(operatorPulse_->started() && remotePulse_->started()) << "PulseAudio did not start";
        // The operator's programs keep the rig's runtime folder (their window endpoints); the sound server and the
        // home whose ALSA settings lead PortAudio to it are the operator PC's own.
        for (const char* name : {"HOME", "PULSE_SERVER"}) {
            rig_.setProgramVariable(name, operatorPulse_->clientEnvironment().at(name));
        }
    }

    std::map<std::string, std::string> remoteEnvironment() const {
        std::map<std::string, std::string> environment = remotePulse_->clientEnvironment();
        environment["RUROVAZ_SERVICE_INI"] = rig_.programEnvironment().at("RUROVAZ_SERVICE_INI");
        environment["QT_QPA_PLATFORM"] = "offscreen";
        return environment;
    }

    // The remote PC's sound module for `function`, waiting at the sound relay under the session's sound ID.
    std::unique_ptr<ChildProcess> startRemoteModule(const std::string& function) {
        return std::make_unique<ChildProcess>(
            "Ambrix", ChildOptions{.arguments = {"C", "R", function, "H", kPaddedId, rig_.addresses().servers,
                                                 std::to_string(rig_.ports().sound)},
                                   .environment = remoteEnvironment(),
                                   .outputFile = rig_.recordFolder() / "remote-ambrix.out",
                                   .errorsWithOutput = true,
                                   .endsWithTest = true});
    }

    std::unique_ptr<ChildProcess> playTone(const std::string& sink) {
        return std::make_unique<ChildProcess>(
            "tone", ChildOptions{.arguments = {"play", std::to_string(kToneHz), "--device", sink},
                                 .environment = {{"PULSE_SERVER", remotePulse_->address()}},
                                 .outputFile = rig_.recordFolder() / "tone-play.out",
                                 .errorsWithOutput = true,
                                 .endsWithTest = true});
    }

    // What the operator's speaker carries: "heard F Hz" for a steady tone within 1 % of kToneHz.
    std::string hearTone() {
        ChildProcess hear("tone", ChildOptions{.arguments = {"hear", "--device", "speaker.monitor", "--expect",
                                                             std::to_string(kToneHz), "--within", "40"},
                                               .environment = {{"PULSE_SERVER", operatorPulse_->address()}},
                                               .pipes = true,
                                               .errorsWithOutput = true,
                                               .endsWithTest = true});
        std::string said;
        try {
            said = hear.readLine();
        } catch (const std::exception&) {
            said = "nothing";
        }
        const std::optional<int> status = hear.waitExit(std::chrono::seconds(45));
        return status == 0 ? said : "not heard: " + said;
    }

    // The relay session, the tone at the remote PC and its sound module, the operator's hot key: the tone heard
    // at the operator's sink. Fails the case (returns false) where a step did not come.
    bool startSoundAndHearTheTone() {
        const SoundCase& c = GetParam();
        relay_ = startModuleRelay(rig_, rig_.ports().sound, "sound-relay");
        session_ = startModuleSession(rig_, Path::Relay);
        if (!session_) {
            return false;
        }
        tone_ = playTone(c.toneSink);
        remote_ = startRemoteModule(c.function);
        pressHotKey(rig_, *session_, c.hotKey);
        const std::string heard = hearTone();
        EXPECT_TRUE(heard.starts_with("heard ")) << heard << "\n" << rig_.log().text();
        return heard.starts_with("heard ");
    }

    Rig rig_{std::string("sound-") + GetParam().name};
    std::unique_ptr<test::PrivatePulseServer> operatorPulse_;
    std::unique_ptr<test::PrivatePulseServer> remotePulse_;
    std::unique_ptr<Tool> relay_;
    std::optional<ScreenWindow> session_;
    std::unique_ptr<ChildProcess> tone_;
    std::unique_ptr<ChildProcess> remote_;
};

TEST_P(SoundModuleTest, TheRemotePcsToneArrivesAtTheOperatorsSinkAndTheSecondPressEndsBothModules) {
    ASSERT_TRUE(startSoundAndHearTheTone());
    rig_.screenshot("sound-on");
    ASSERT_EQ(rig_.runningPrograms("Ambrix").size(), 1u) << "the viewer's sound module";

    pressHotKey(rig_, *session_, GetParam().hotKey);
    EXPECT_TRUE(rig_.awaitEnded("Ambrix")) << "the viewer's sound module ends on \"close_sound\"";
    EXPECT_TRUE(remote_->waitExit().has_value()) << "the remote module ends with its connection";
    EXPECT_FALSE(rig_.runningPrograms("Veskor").empty()) << "the session goes on";
}

// The remote PC (its agent and its sound module) goes away in the middle of a voice chat: the viewer's sound
// module, the viewer and the session end, and the launcher is back at its log-in window.
TEST_P(SoundModuleTest, TheRemotePcGoingAwayMidSoundEndsEverythingCleanly) {
    ASSERT_TRUE(startSoundAndHearTheTone());

    remote_->kill();
    rig_.agent(0).process().kill();
    EXPECT_TRUE(rig_.awaitEnded("Ambrix")) << rig_.log().text();
    EXPECT_TRUE(rig_.awaitEnded("Veskor")) << rig_.log().text();
    EXPECT_TRUE(rig_.log().awaitLine("End Viewer"));
    EXPECT_TRUE(rig_.awaitBackAtLogInWindow());
    rig_.screenshot("again");
    EXPECT_EQ(rig_.runningPrograms("Lanmara").size(), 1u) << "the launcher stays, at its log-in window";
    EXPECT_EQ(rig_.runningPrograms().size(), 1u) << "nothing but the launcher is left";
}

INSTANTIATE_TEST_SUITE_P(Sounds, SoundModuleTest,
                         ::testing::Values(SoundCase{"voice_chat", 'c', "C", "microphone_feed"},
                                           SoundCase{"remote_sound", 'h', "M", "speaker"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace rurovaz::integration
