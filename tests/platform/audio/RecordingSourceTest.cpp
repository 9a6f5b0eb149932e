/*
 * Checks how a microphone is picked among the capture sources and what is then done to it. The
 * choice and the volume sum are tested first as plain functions on made-up values. The server
 * tests then start a private PulseAudio server for each case, point this process at it through
 * PULSE_SERVER, and ask pactl whether the default source, mute and volume came out as expected.
 * The last test has no server to reach.
 */
#include "platform/audio/RecordingSource.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/support/CaseName.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PrivatePulseServer.h"
#include "tests/support/ScopedEnvironment.h"

namespace rurovaz::platform {
namespace {

using rurovaz::test::ChildOptions;
using rurovaz::test::ChildProcess;

// The two flags mark a monitor and a microphone port, in that order. In {port, named} the second
// source wins although the port comes first. The monitor matches by name and by port, yet
// {monitor, port} gives 1 and {monitor, line} gives nothing.
TEST(ChooseMicrophoneTest, NamesComeFirstThenTheMicrophonePortAndMonitorsNever) {
    const CaptureSource line{"alsa_input.line", "Line In", false, false};
    const CaptureSource named{"usb_Microphone", "USB", false, false};
    const CaptureSource described{"front", "내장 마이크", false, false};
    const CaptureSource lower{"webcam", "Webcam microphone", false, false};
    const CaptureSource port{"analog", "Analog", false, true};
    const CaptureSource monitor{"out.monitor", "Monitor of Microphone Test", true, true};
    const struct {
        std::vector<CaptureSource> sources;
        std::optional<size_t> chosen;
    } cases[] = {
        {{line, named}, 1},   {{line, described}, 1},
        {{line, lower}, 1},   {{port, named}, 1},  // a name beats an earlier microphone port
        {{line, port}, 1},    {{monitor, line}, std::nullopt},
        {{monitor, port}, 1}, {{}, std::nullopt},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(chooseMicrophone(cases[i].sources), cases[i].chosen) << "case " << i;
    }
}

// Sixty percent is taken of the distance between the limits and added to the lower one: 1000 + 600
// = 1600. Fractions are cut off, so 39321.6 becomes 39321.
TEST(ChooseMicrophoneTest, TheVolumeIsSixtyPercentOfTheRange) {
    EXPECT_EQ(microphoneVolume(0, 65536), 39321u);
    EXPECT_EQ(microphoneVolume(1000, 2000), 1600u);
}

struct ServerCase {
    const char* name;
    const char* modules;     // the server's sources and sinks
    const char* microphone;  // the source that must be chosen; null when none may be
};

// In the first two cases the microphone is loaded second, so taking the first source would fail.
// PulseAudio gives each sink a monitor source named after it, so Microphone_sink brings a source
// that matches by name but must be passed over.
const ServerCase kServerCases[] = {
    {"ByName",
     "load-module module-null-source source_name=line_in\n"
     "load-module module-null-source source_name=usb_Microphone\n",
     "usb_Microphone"},
    {"ByKoreanDescription",
     "load-module module-null-source source_name=line_in\n"
     "load-module module-null-source source_name=front_in\n"
     "update-source-proplist front_in device.description=\"내장 마이크\"\n",
     "front_in"},
    {"NotAMonitorNamedLikeOne",
     "load-module module-null-sink sink_name=Microphone_sink\n"
     "load-module module-null-source source_name=line_in\n",
     nullptr},
    {"NoCaptureSourceAtAll", "load-module module-null-sink sink_name=speakers\n", nullptr},
};

class RecordingSourceServerTest : public ::testing::TestWithParam<ServerCase> {
protected:
    // What pactl says about this server, one answer per line.
    std::string pactl(const std::vector<std::string>& arguments) {
        // The tool gets the private server's client environment, so it asks that server and not
        // the user's own. Its exit is awaited before the file is read, or the answer could be cut
        // short.
        const std::filesystem::path output = server_->root() / "pactl.out";
        ChildProcess tool("/usr/bin/pactl", ChildOptions{.arguments = arguments,
                                                         .environment = server_->clientEnvironment(),
                                                         .outputFile = output,
                                                         .errorsWithOutput = true});
        EXPECT_EQ(tool.waitExit(), 0) << arguments.front();
        std::ifstream file(output);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }

    // Empty until the test body has found the daemon and started the server; pactl() must not be
    // called before.
    std::unique_ptr<rurovaz::test::PrivatePulseServer> server_;
};

TEST_P(RecordingSourceServerTest, ChoosesTheMicrophoneAndSetsItUp) {
    if (!rurovaz::test::PrivatePulseServer::daemon()) {
        GTEST_SKIP() << "pulseaudio is not installed (scripts/setup installs it)";
    }
    const ServerCase& c = GetParam();
    server_ = std::make_unique<rurovaz::test::PrivatePulseServer>(c.modules);
    ASSERT_TRUE(server_->started()) << server_->log();
    if (c.microphone != nullptr) {
        // Starts from muted and full volume, so that the later checks can only pass if
        // useMicrophone() changed both.
        pactl({"set-source-mute", c.microphone, "1"});
        pactl({"set-source-volume", c.microphone, "100%"});
    }
    const std::string before = pactl({"get-default-source"});
    // Set only after the server has started, since its address is needed, and before
    // useMicrophone() connects from within this process.
    const rurovaz::test::ScopedEnvironment address("PULSE_SERVER", server_->address().c_str());
    rurovaz::test::LogCapture log;
    if (c.microphone == nullptr) {
        EXPECT_THROW(PulseRecordingSource().useMicrophone(), RecordingSourceError);
        EXPECT_TRUE(log.contains("소리 저장 원본 찾기 에러\n"));
        // A failed search must leave the default source as it was.
        EXPECT_EQ(pactl({"get-default-source"}), before);
        return;
    }
    PulseRecordingSource().useMicrophone();
    EXPECT_EQ(pactl({"get-default-source"}), std::string(c.microphone) + "\n");
    EXPECT_EQ(pactl({"get-source-mute", c.microphone}), "Mute: no\n");
    const std::string volume = pactl({"get-source-volume", c.microphone});
    // PulseAudio counts 65536 as 100%, so 60% shows up as 39321.
    EXPECT_NE(volume.find("39321 /  60%"), std::string::npos) << volume;
}

INSTANTIATE_TEST_SUITE_P(Sources, RecordingSourceServerTest, ::testing::ValuesIn(kServerCases),
                         rurovaz::test::NameOfCase());

// Two messages are expected: one for the failed connection, then the same search error as when a
// server has no microphone.
TEST(RecordingSourceTest, AnUnreachableServerFailsAsAMixerThatCannotBeOpened) {
    const rurovaz::test::ScopedEnvironment address("PULSE_SERVER", "unix:/nonexistent/rurovaz-test/native");
    rurovaz::test::LogCapture log;
    EXPECT_THROW(PulseRecordingSource().useMicrophone(), RecordingSourceError);
    EXPECT_TRUE(log.contains("Can't open Mixer Device."));
    EXPECT_TRUE(log.contains("소리 저장 원본 찾기 에러\n"));
}

}  // namespace
}  // namespace rurovaz::platform
