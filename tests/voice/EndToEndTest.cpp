// Two real Ambrix processes through a private PulseAudio server with null
// sinks: the server role captures a tone played into the default sink, the
// client role plays what it receives into a second sink, whose monitor the
// test records to measure the tone's frequency.

#include <gtest/gtest.h>
#include <pulse/error.h>
#include <pulse/simple.h>

#include <atomic>
#include <cmath>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <thread>

#include "platform/ipc/WindowTarget.h"
#include "platform/system/ProgramFolder.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Eventually.h"
#include "tests/support/PrivatePulseServer.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/voice/FakeSoundDevices.h"
#include "tests/voice/RawPeer.h"

namespace rurovaz::ambrix {
namespace {

using namespace std::chrono_literals;
using ::rurovaz::test::ChildOptions;
using ::rurovaz::test::ChildProcess;
using ::rurovaz::test::eventually;

// A whole number of hertz fits whole cycles into one second, so playTone can repeat that second
// without a jump.
constexpr double kToneHz = 1234.0;

#ifdef __SANITIZE_ADDRESS__
// The sound libraries' plugins, loaded and unloaded at run time, leave a few
// blocks behind at exit, which the leak checker turns into the exit status.
constexpr bool kExitStatusIsOurs = false;
#else
constexpr bool kExitStatusIsOurs = true;
#endif

// Looks in the kernel's table instead of connecting, so that the server role sees no connection
// from the test itself.
bool isListening(uint16_t port) {
    char wanted[16];
    std::snprintf(wanted, sizeof wanted, "0100007F:%04X", port);
    std::ifstream table("/proc/net/tcp");
    std::string line;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        // State 0A is LISTEN. The table's heading line passes through the same parsing and simply
        // does not match.
        if (local == wanted && state == "0A") {
            return true;
        }
    }
    return false;
}

// Returns null on failure; otherwise the caller must free the stream. A stereo frame of 16-bit
// samples is 4 bytes, so 1920 bytes are 480 frames or 10 ms, and the playback target is 40 ms. The
// fields set to -1 leave the choice to the sound server.
pa_simple* openStream(const std::string& server, pa_stream_direction_t direction, const char* device) {
    const pa_sample_spec spec{PA_SAMPLE_S16LE, 48000, 2};
    pa_buffer_attr attributes{};
    attributes.maxlength = static_cast<uint32_t>(-1);
    attributes.tlength = 1920 * 4;
    attributes.prebuf = static_cast<uint32_t>(-1);
    attributes.minreq = static_cast<uint32_t>(-1);
    attributes.fragsize = 1920;
    int error = 0;
    return pa_simple_new(server.c_str(), "voice-test", direction, device, "test", &spec, nullptr, &attributes, &error);
}

class SoundEndToEnd : public ::testing::Test {
protected:
    // TearDown runs even after a skip, so it has to cope with a null pulse_ and a tone thread that
    // was never started.
    void SetUp() override {
        if (!test::PrivatePulseServer::daemon()) {
            GTEST_SKIP() << "pulseaudio is not installed (scripts/setup installs it)";
        }
        // Two separate sinks keep the measurement honest: the test plays into tone_in and records
        // from player_out, so a tone heard there has passed through both programs.
        pulse_ = std::make_unique<test::PrivatePulseServer>(
            "load-module module-null-sink sink_name=tone_in rate=48000\n"
            "load-module module-null-sink sink_name=player_out rate=48000\n"
            "set-default-sink tone_in\n");
        ASSERT_TRUE(pulse_->started()) << "PulseAudio did not start";
        root_ = pulse_->root();
        server_ = pulse_->address();
        environment_ = pulse_->clientEnvironment();
        // Lets Qt run without an X display.
        environment_["QT_QPA_PLATFORM"] = "offscreen";
    }

    void TearDown() override {
        // Printed before pulse_ goes, because the logs lie in its folder.
        if (HasFailure()) {
            for (const char* name : {"server.log", "client.log", "pulseaudio.log"}) {
                std::ifstream log(root_ / name);
                std::cerr << "---- " << name << "\n" << log.rdbuf() << "\n";
            }
        }
        // The tone thread writes to the sound server, so it is stopped and joined before that
        // server is let go.
        stopTone_ = true;
        if (tone_.joinable()) {
            tone_.join();
        }
        pulse_.reset();
    }

    void playTone() {
        tone_ = std::thread([this] {
            pa_simple* stream = openStream(server_, PA_STREAM_PLAYBACK, "tone_in");
            if (stream == nullptr) {
                return;
            }
            const std::vector<uint8_t> period = test::tonePcm(kToneHz, 48000);  // one second: whole cycles
            size_t offset = 0;
            int error = 0;
            // The write blocks while the buffer is full, which paces the loop, and the stop flag
            // is looked at once per 10 ms piece. The second of sound is 192,000 bytes, exactly 100
            // pieces, so the offset returns to 0 without reading past the end.
            while (!stopTone_ && pa_simple_write(stream, &period[offset], 1920, &error) == 0) {
                offset = (offset + 1920) % period.size();
            }
            pa_simple_free(stream);
        });
    }

    // The words, the identifier, the address and the port are split at spaces into separate
    // arguments. A null sink leaves the program on the default one, tone_in.
    std::unique_ptr<ChildProcess> startAmbrix(const std::string& words, uint16_t port, const char* name,
                                              const char* sink) {
        std::istringstream split(words + " ABCDEFGHIJK 127.0.0.1 " + std::to_string(port));
        std::vector<std::string> arguments;
        for (std::string word; split >> word;) {
            arguments.push_back(word);
        }
        // A copy, so that one program's PULSE_SINK does not reach the next one started.
        auto environment = environment_;
        if (sink != nullptr) {
            environment["PULSE_SINK"] = sink;
        }
        return std::make_unique<ChildProcess>("Ambrix", ChildOptions{.arguments = arguments,
                                                                     .environment = environment,
                                                                     .outputFile = root_ / name,
                                                                     .errorsWithOutput = true});
    }

    // Half a second of what reaches the player's sink once the tone is there,
    // after a tenth of a second to settle; empty when it did not come in 30 s of sound.
    std::vector<int16_t> recordTone() {
        pa_simple* stream = openStream(server_, PA_STREAM_RECORD, "player_out.monitor");
        if (stream == nullptr) {
            return {};
        }
        std::vector<int16_t> heard;
        // 960 values are 480 stereo frames, the 1920 bytes read at a time. 3000 such reads make
        // the 30 seconds, and 60 loud ones in a row reach the 2 * 28800 values wanted.
        std::vector<int16_t> chunk(960);
        int error = 0;
        for (int chunks = 0; chunks < 3000 && heard.size() < 2 * 28800; ++chunks) {
            if (pa_simple_read(stream, chunk.data(), 1920, &error) != 0) {
                break;
            }
            double energy = 0;
            for (int16_t value : chunk) {
                energy += static_cast<double>(value) * value;
            }
            // The root mean square of the piece decides, so silence and faint noise do not count
            // as the tone.
            const bool loud = std::sqrt(energy / static_cast<double>(chunk.size())) > 1000.0;
            if (loud) {
                heard.insert(heard.end(), chunk.begin(), chunk.end());
            } else {
                // One quiet piece discards all that was gathered. The result is therefore one
                // unbroken stretch, as a gap would disturb the measured frequency.
                heard.clear();
            }
        }
        pa_simple_free(stream);
        if (heard.size() < 2 * 28800) {
            return {};
        }
        // Drops the first 4800 frames: of 57,600 values 48,000 remain, which is 24,000 stereo
        // frames.
        return std::vector<int16_t>(heard.begin() + 2 * 4800, heard.end());
    }

    // "close_sound" to the Ambrix of this pid, through its window.
    static void closeSound(pid_t pid) {
        for (const platform::WindowInfo& window : platform::enumerateWindows()) {
            // Both programs have a window of this class, so the pid tells them apart.
            if (window.pid == pid && window.className == "Tfrm_SoundMain") {
                const std::string text = "close_sound";
                // 12 bytes are the 11 letters and the closing NUL, which data() guarantees to be
                // there.
                platform::WindowTarget(window).copyData(0, {reinterpret_cast<const uint8_t*>(text.data()), 12});
            }
        }
    }

    std::unique_ptr<test::PrivatePulseServer> pulse_;
    std::filesystem::path root_;  // the server's folder; the programs' logs go there too
    std::string server_;
    std::map<std::string, std::string> environment_;
    std::thread tone_;
    std::atomic<bool> stopTone_{false};
};

TEST_F(SoundEndToEnd, ToneCapturedByTheServerRolePlaysAtTheClientWithItsFrequency) {
    uint16_t port = 0;
    {
        // The probe finds a free port and gives it up at the end of this block, so that the server
        // role can bind it.
        test::RawPeer probe;
        port = probe.listen();
    }
    playTone();
    auto server = startAmbrix("S R M H", port, "server.log", nullptr);
    // The client starts only after this, so that its connection is not refused.
    ASSERT_TRUE(eventually([&] { return isListening(port); })) << "the server role did not listen";
    auto client = startAmbrix("C P M H", port, "client.log", "player_out");

    const std::vector<int16_t> heard = recordTone();
    ASSERT_FALSE(heard.empty()) << "no tone reached the player's sink";
    EXPECT_NEAR(test::measuredFrequency(heard), kToneHz, kToneHz * 0.01);

    // The viewer's close request ends both, each through its one close sequence.
    {
        // The programs were started with this runtime folder. The test takes it on only for this
        // block, so finding their windows and sending to them must both happen inside it.
        const ::rurovaz::test::ScopedEnvironment runtime("XDG_RUNTIME_DIR", environment_["XDG_RUNTIME_DIR"].c_str());
        closeSound(client->pid());
        closeSound(server->pid());
    }
    const std::pair<ChildProcess*, const char*> ambrixes[] = {{client.get(), "client.log"},
                                                              {server.get(), "server.log"}};
    for (const auto& [process, log] : ambrixes) {
        const std::optional<int> status = process->waitExit();
        ASSERT_TRUE(status) << log << ": still running";
        if (kExitStatusIsOurs) {
            EXPECT_EQ(*status, 0) << log;
        }
        std::ifstream file(root_ / log);
        const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        // A zero exit status alone would not show how the program ended; this line in its log
        // shows that it went through the close sequence.
        EXPECT_NE(text.find("SOUND : Close call"), std::string::npos) << log;
    }
}

}  // namespace
}  // namespace rurovaz::ambrix
