/*
 * Makes the microphone the sound server's default source. useMicrophone() opens a PulseSession,
 * lists the sources, lets chooseMicrophone() pick one and then sends the changes one by one.
 * PulseAudio answers asynchronously, so the session runs its main loop by hand until each answer
 * is in. Failures of the session or the choice travel as RecordingSourceError, which
 * useMicrophone() logs and passes on to its caller.
 */
#include "platform/audio/RecordingSource.h"

#include <pulse/pulseaudio.h>

#include <array>
#include <memory>
#include <string_view>

#include "common/core/Log.h"

namespace rurovaz::platform {
namespace {

constexpr std::array<std::string_view, 3> kMicrophoneWords = {"마이크", "Microphone", "microphone"};

// A case-sensitive search anywhere in the text, hence the two English spellings: "USB Microphone"
// matches, "MICROPHONE" does not.
bool namesMicrophone(std::string_view text) {
    for (std::string_view word : kMicrophoneWords) {
        if (text.find(word) != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

// A source as listed, with what setting it up needs.
struct ListedSource {
    CaptureSource source;
    // The server's number for the source, used to set mute and volume; the default source is set
    // by name instead.
    uint32_t index = PA_INVALID_INDEX;
    // How many levels a volume request for this source must carry.
    uint8_t channels = 0;
};

// One connection to the sound server, driven synchronously: every call runs the main loop until its answer is in.
class PulseSession {
public:
    // Returns only with a context that is ready for requests. A constructor that throws gets no
    // destructor call, so once the loop exists the failures go through fail(), which releases what
    // was made so far.
    PulseSession() : loop_(pa_mainloop_new()) {
        if (loop_ == nullptr) {
            throw RecordingSourceError("no PulseAudio main loop");
        }
        context_ = pa_context_new(pa_mainloop_get_api(loop_), "Veskor");
        // The flag keeps the connection attempt from starting a sound server where none is
        // running.
        if (context_ == nullptr || pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            fail("cannot reach the sound server");
        }
        for (;;) {
            const pa_context_state_t state = pa_context_get_state(context_);
            if (state == PA_CONTEXT_READY) {
                return;
            }
            // Connecting passes through several good states before READY, which keep the loop
            // going; a failed or terminated context is not good and would never become ready.
            if (!PA_CONTEXT_IS_GOOD(state)) {
                fail("cannot reach the sound server");
            }
            iterate();
        }
    }
    ~PulseSession() { release(); }
    PulseSession(const PulseSession&) = delete;
    PulseSession& operator=(const PulseSession&) = delete;

    std::vector<ListedSource> sources() {
        std::vector<ListedSource> listed;
        // The callback fills this local vector through its address, which works because run()
        // returns only when the operation is over.
        run(pa_context_get_source_info_list(context_, &PulseSession::onSource, &listed));
        return listed;
    }

    void setMute(uint32_t index, bool mute) {
        runChecked(pa_context_set_source_mute_by_index(context_, index, mute ? 1 : 0, &PulseSession::onDone, &ok_),
                   "unmute");
    }
    void setDefault(const std::string& name) {
        runChecked(pa_context_set_default_source(context_, name.c_str(), &PulseSession::onDone, &ok_),
                   "make the default source");
    }
    void setVolume(uint32_t index, uint8_t channels, uint32_t volume) {
        pa_cvolume levels;
        // Puts the same level on every channel: 2 channels at 39321 become {39321, 39321}.
        pa_cvolume_set(&levels, channels, volume);
        runChecked(pa_context_set_source_volume_by_index(context_, index, &levels, &PulseSession::onDone, &ok_),
                   "set the volume");
    }

private:
    static void onSource(pa_context*, const pa_source_info* info, int eol, void* data) {
        // After the last source the server's answer ends with one more call, with eol set and no
        // source; a failed listing also arrives as a non-zero eol.
        if (eol != 0 || info == nullptr) {
            return;
        }
        ListedSource listed;
        // PulseAudio's strings last only for this callback, so they are copied; a null one becomes
        // an empty string.
        listed.source.name = info->name != nullptr ? info->name : "";
        listed.source.description = info->description != nullptr ? info->description : "";
        listed.source.monitor = info->monitor_of_sink != PA_INVALID_INDEX;
        listed.source.microphonePort =
            info->active_port != nullptr && info->active_port->type == PA_DEVICE_PORT_TYPE_MIC;
        listed.index = info->index;
        listed.channels = info->channel_map.channels;
        static_cast<std::vector<ListedSource>*>(data)->push_back(std::move(listed));
    }
    static void onDone(pa_context*, int success, void* data) { *static_cast<bool*>(data) = success != 0; }

    void iterate() {
        // The 1 makes the call sleep until something happens, so the waiting loops do not spin.
        if (pa_mainloop_iterate(loop_, 1, nullptr) < 0) {
            fail("the sound server's connection ended");
        }
    }
    // Takes over the operation's reference and drops it at the end. A null operation means that
    // the request was never sent.
    void run(pa_operation* operation) {
        if (operation == nullptr) {
            fail("the sound server refused the request");
        }
        while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) {
            iterate();
        }
        pa_operation_unref(operation);
    }
    void runChecked(pa_operation* operation, const char* what) {
        // Reset for each request, so an earlier success cannot count for this one; an operation
        // cancelled without calling onDone() leaves it false and is reported as failed.
        ok_ = false;
        run(operation);
        if (!ok_) {
            // The source went between the listing and this request.
            Log::write("Device not found.");
            fail(std::string("cannot ") + what + ": " + pa_strerror(pa_context_errno(context_)));
        }
    }
    [[noreturn]] void fail(const std::string& what) {
        // Read before release(), which drops the context that holds the error number.
        const std::string reason = context_ != nullptr ? pa_strerror(pa_context_errno(context_)) : "";
        release();
        throw RecordingSourceError(what + (reason.empty() ? "" : " (" + reason + ")"));
    }
    // The context uses the loop's interface, so it goes first. The pointers are nulled because the
    // destructor calls this again after a fail() in a finished session.
    void release() {
        if (context_ != nullptr) {
            pa_context_disconnect(context_);
            pa_context_unref(context_);
            context_ = nullptr;
        }
        if (loop_ != nullptr) {
            pa_mainloop_free(loop_);
            loop_ = nullptr;
        }
    }

    pa_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    bool ok_ = false;
};

}  // namespace

// A name anywhere in the list beats a port. With a monitor called "Microphone", then "Line" with a
// microphone port, then "USB Microphone", the result is 2; without the last entry it is 1.
std::optional<size_t> chooseMicrophone(const std::vector<CaptureSource>& sources) {
    for (size_t i = 0; i < sources.size(); ++i) {
        if (!sources[i].monitor && (namesMicrophone(sources[i].name) || namesMicrophone(sources[i].description))) {
            return i;
        }
    }
    for (size_t i = 0; i < sources.size(); ++i) {
        if (!sources[i].monitor && sources[i].microphonePort) {
            return i;
        }
    }
    return std::nullopt;
}

uint32_t microphoneVolume(uint32_t muted, uint32_t full) {
    // Needs full >= muted. From 0 to 65536 it gives 65536 * 60 / 100 = 39321, rounded down; the
    // 64-bit product keeps ranges above about 71 million from overflowing.
    return muted + static_cast<uint32_t>((static_cast<uint64_t>(full - muted) * 60) / 100);
}

void PulseRecordingSource::useMicrophone() {
    try {
        std::unique_ptr<PulseSession> session;
        // The inner handler only adds a log line that sets a failed connection apart; the outer
        // one still logs the reason.
        try {
            session = std::make_unique<PulseSession>();
        } catch (const RecordingSourceError&) {
            Log::write("Can't open Mixer Device.");
            throw;
        }
        const std::vector<ListedSource> listed = session->sources();
        std::vector<CaptureSource> sources;
        size_t captureCount = 0;
        for (const ListedSource& source : listed) {
            sources.push_back(source.source);
            // Monitors are left out of the count, so the error can tell a machine with no inputs
            // from one whose inputs include no microphone.
            captureCount += source.source.monitor ? 0 : 1;
        }
        if (captureCount == 0) {
            throw RecordingSourceError("no capture source");
        }
        const std::optional<size_t> chosen = chooseMicrophone(sources);
        if (!chosen) {
            throw RecordingSourceError("no microphone among " + std::to_string(captureCount) + " capture sources");
        }
        // `sources` was filled in the order of `listed`, so the chosen position fits both.
        const ListedSource& microphone = listed[*chosen];
        // Each step waits for its answer and throws on failure; steps already done are not undone.
        session->setMute(microphone.index, false);
        session->setDefault(microphone.source.name);
        session->setVolume(microphone.index, microphone.channels, microphoneVolume(PA_VOLUME_MUTED, PA_VOLUME_NORM));
        Log::write("recording source: %s", microphone.source.name.c_str());
    } catch (const RecordingSourceError& e) {
        Log::write("소리 저장 원본 찾기 에러\n");
        Log::write("%s", e.what());
        throw;
    }
}

}  // namespace rurovaz::platform
