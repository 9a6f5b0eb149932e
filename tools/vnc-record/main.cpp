// vnc-record: records what a standard VNC server sends after the hand-shake,
// for rfb-replay --standard and the decoder benchmarks.
//
//   vnc-record [--seconds N] [Veskor's standard options] SERVER OUTPUT
//
// SERVER and the options are Veskor's (vnc://HOST[:PORT], HOST:DISPLAY,
// HOST::PORT; --encoding, --pixel-format, --quality, --compress,
// --password-file, --ca-file). Records for N seconds (default 5), asking for
// the next update after each one as the viewer does, then prints the
// rfb-replay command that plays the file. Under VeNCrypt's TLS the bytes are
// kept as TLS hands them to the session, so the recording replays the same.

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "common/core/Log.h"
#include "common/settings/ServiceSettings.h"
#include "platform/system/ProgramFolder.h"
#include "tools/support/CommandLine.h"
#include "viewer/core/RfbSession.h"
#include "viewer/core/StandardCommandLine.h"
#include "viewer/core/TcpConnection.h"
#include "viewer/core/ViewerMessages.h"

using namespace rurovaz;
using namespace rurovaz::viewer;

namespace {

constexpr const char* kUsage =
    "usage: vnc-record [--seconds N] [--encoding tight|zrle|hextile|raw] [--pixel-format 16|32] [--quality 0-9] "
    "[--compress 0-9] [--password-file FILE] [--ca-file FILE] SERVER OUTPUT";

// The bytes the session read once the hand-shake was over.
class Recording {
public:
    void start() { on_ = true; }
    bool on() const { return on_; }
    void append(std::span<const uint8_t> bytes) {
        std::lock_guard<std::mutex> guard(mutex_);
        recorded_.insert(recorded_.end(), bytes.begin(), bytes.end());
    }
    std::vector<uint8_t> recorded() const {
        std::lock_guard<std::mutex> guard(mutex_);
        return recorded_;
    }

private:
    std::atomic<bool> on_{false};
    mutable std::mutex mutex_;
    std::vector<uint8_t> recorded_;
};

// A stream whose reads go into the recording: the connection, until TLS goes over it and the TLS stream (owned
// here) takes its place.
class RecordingStream final : public ByteStream {
public:
    RecordingStream(ByteStream& inner, Recording& recording) : inner_(&inner), recording_(recording) {}
    RecordingStream(std::unique_ptr<ByteStream> owned, Recording& recording)
        : owned_(std::move(owned)), inner_(owned_.get()), recording_(recording) {}

    void sendAll(std::span<const uint8_t> bytes) override { inner_->sendAll(bytes); }
    void receiveExactly(std::span<uint8_t> buffer) override {
        inner_->receiveExactly(buffer);
        if (keeps_ && recording_.on()) {
            recording_.append(buffer);
        }
    }
    // Its reads are cipher text from now on: the stream over it keeps the plain text.
    void coveredByTls() { keeps_ = false; }

private:
    std::unique_ptr<ByteStream> owned_;
    ByteStream* inner_;
    Recording& recording_;
    std::atomic<bool> keeps_{true};
};

// What the viewer's window would do: start recording once the picture's size is known, ask for more after each
// update.
class RecorderWindow final : public WindowSink {
public:
    explicit RecorderWindow(Recording& recording) : recording_(recording) {}
    void attach(RfbSession& session) { session_ = &session; }

    void post(WindowMessage message) override {
        if (message.id == message::kFramebufferReady) {
            recording_.start();
        } else if (message.id == message::kUpdateDone) {
            session_->onUpdateDone();
            ++updates;
        }
    }
    int64_t send(WindowMessage message) override {
        post(std::move(message));
        return 0;
    }

    std::atomic<int> updates{0};

private:
    Recording& recording_;
    RfbSession* session_ = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
    if (tools::answerHelp(argc, argv, kUsage)) {
        return 0;
    }
    std::vector<std::string> arguments(argv + 1, argv + argc);
    int seconds = 5;
    if (arguments.size() >= 2 && arguments[0] == "--seconds") {
        seconds = std::atoi(arguments[1].c_str());
        arguments.erase(arguments.begin(), arguments.begin() + 2);
    }
    if (arguments.size() < 2 || seconds <= 0) {
        return tools::usageError(kUsage);
    }
    const std::string output = arguments.back();
    arguments.pop_back();
    std::optional<StandardCommandLine> line;
    try {
        line = StandardCommandLine::parse(arguments);
    } catch (const CommandLineError& e) {
        return tools::usageError(kUsage, e.what());
    }
    Log::setConsoleOutput(false);
    try {
        std::unique_ptr<PasswordSource> password;
        if (line->passwordFile) {
            password = std::make_unique<FixedPassword>(readPasswordFile(*line->passwordFile));
        }
        TcpConnection connection;
        connection.connect(line->host, line->port);
        Recording recording;
        RecordingStream stream(connection, recording);
        SessionConfig config;
        config.standard = true;
        config.shared = line->shared;
        config.standardOptions = line->options;
        const ServiceSettings settings = ServiceSettings::load(ServiceSettings::locate(platform::programFolder()));
        SealedCipher cipher(settings.cipher);
        Framebuffer framebuffer;
        LoggingFeatures features;
        NoLauncher launcher;
        RecorderWindow window(recording);
        RfbSession session(stream, cipher, framebuffer, config, features, launcher, window);
        window.attach(session);
        session.setPasswordSource(password.get());
        session.setSecuredLayer([&](std::unique_ptr<ByteStream> tls) -> std::unique_ptr<ByteStream> {
            stream.coveredByTls();
            return std::make_unique<RecordingStream>(std::move(tls), recording);
        });
        std::string failure;
        std::thread thread([&] {
            try {
                session.run();
            } catch (const std::exception& e) {
                failure = e.what();
            }
        });
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        session.requestStop();
        connection.shutdown();
        thread.join();
        if (window.updates == 0) {
            std::fprintf(stderr, "vnc-record: no update arrived%s%s\n", failure.empty() ? "" : ": ", failure.c_str());
            return 1;
        }
        const std::vector<uint8_t> recorded = recording.recorded();
        std::ofstream(output, std::ios::binary)
            .write(reinterpret_cast<const char*>(recorded.data()), static_cast<std::streamsize>(recorded.size()));
        const SessionState state = session.state();
        std::printf(
            "%d updates, %zu bytes; replay with: rfb-replay --standard --pixel-format %d --size %dx%d %s OUT.png\n",
            window.updates.load(), recorded.size(), line->options.pixelFormat == PixelFormat::Rgb565 ? 16 : 32,
            state.width, state.height, output.c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vnc-record: %s\n", e.what());
        return 1;
    }
    return 0;
}
