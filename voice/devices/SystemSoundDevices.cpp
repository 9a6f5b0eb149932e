/*
 * Opens the capture and playback streams, both in blocking style: read() waits for a full buffer
 * from PulseAudio, and write() hands samples to PortAudio. Each stream object owns one library
 * handle from constructor to destructor. Failures surface as DeviceError, and a constructor that
 * throws must release what it took, because its destructor will not run.
 */
#include "voice/devices/SystemSoundDevices.h"

#include <portaudio.h>
#include <pulse/error.h>
#include <pulse/simple.h>

#include "voice/engine/OpusCodec.h"

namespace rurovaz::ambrix {

namespace {

// One PulseAudio record stream.
class PulseSource final : public PcmSource {
public:
    PulseSource(const std::string& application, const char* device, const char* name, size_t captureBytes)
        : name_(name) {
        const pa_sample_spec spec{PA_SAMPLE_S16LE, kSampleRate, kChannels};
        // Fragments of one capture buffer (one 10 ms frame by default) keep the capture latency low.
        pa_buffer_attr attributes{};
        // The largest uint32_t asks the server to choose its own maximum.
        attributes.maxlength = static_cast<uint32_t>(-1);
        // At 48,000 Hz with two 16-bit channels, 1,920 bytes are 480 sample pairs, or 10 ms; a
        // buffer of 3,840 bytes would deliver in steps of 20 ms.
        attributes.fragsize = static_cast<uint32_t>(captureBytes);
        int error = 0;
        stream_ = pa_simple_new(nullptr, application.c_str(), PA_STREAM_RECORD, device, name, &spec, nullptr,
                                &attributes, &error);
        if (stream_ == nullptr) {
            throw DeviceError(std::string("pa_simple_new error : ") + pa_strerror(error));
        }
    }
    // The handle is never null here, since a failed open throws from the constructor.
    ~PulseSource() override { pa_simple_free(stream_); }
    PulseSource(const PulseSource&) = delete;
    PulseSource& operator=(const PulseSource&) = delete;

    size_t read(uint8_t* buffer, size_t size) override {
        int error = 0;
        if (pa_simple_read(stream_, buffer, size, &error) < 0) {
            throw DeviceError(std::string("pa_simple_read error : ") + pa_strerror(error));
        }
        // pa_simple_read() blocks until the whole size is filled, so success never means a partial
        // read.
        return size;
    }

    std::string name() const override { return name_; }

private:
    pa_simple* stream_ = nullptr;
    std::string name_;
};

// PortAudio is initialised once per output and terminated with it; the library counts.
class PortAudioOutput final : public PcmOutput {
public:
    static constexpr unsigned long kFramesPerBuffer = 512;

    PortAudioOutput() {
        // A failed initialisation must not be matched by Pa_Terminate(); every later failure below
        // must be.
        PaError error = Pa_Initialize();
        if (error != paNoError) {
            throw DeviceError("PortAudio error : " + std::to_string(error));
        }
        PaStreamParameters parameters{};
        parameters.device = Pa_GetDefaultOutputDevice();
        // Checked before Pa_GetDeviceInfo(), which gives null for an invalid device and is
        // dereferenced below.
        if (parameters.device == paNoDevice) {
            Pa_Terminate();
            throw DeviceError("Pa_OpenStream error : " + std::to_string(paInvalidDevice));
        }
        parameters.channelCount = kChannels;
        parameters.sampleFormat = paInt16;
        parameters.suggestedLatency = Pa_GetDeviceInfo(parameters.device)->defaultHighOutputLatency;
        // With no callback, the stream is in blocking mode, which Pa_WriteStream() in write()
        // needs.
        error =
            Pa_OpenStream(&stream_, nullptr, &parameters, kSampleRate, kFramesPerBuffer, paNoFlag, nullptr, nullptr);
        if (error != paNoError) {
            stream_ = nullptr;
            Pa_Terminate();
            throw DeviceError("Pa_OpenStream error : " + std::to_string(error));
        }
        error = Pa_StartStream(stream_);
        if (error != paNoError) {
            // The stream is open by now, so it is closed before the library is released.
            Pa_CloseStream(stream_);
            Pa_Terminate();
            throw DeviceError("Pa_StartStream error : " + std::to_string(error));
        }
    }
    ~PortAudioOutput() override {
        Pa_CloseStream(stream_);
        Pa_Terminate();
    }
    PortAudioOutput(const PortAudioOutput&) = delete;
    PortAudioOutput& operator=(const PortAudioOutput&) = delete;

    // `frames` counts sample pairs: 480 frames read 960 values from `interleaved`.
    void write(const int16_t* interleaved, size_t frames) override {
        const PaError error = Pa_WriteStream(stream_, interleaved, static_cast<unsigned long>(frames));
        // An underflow only means we were late; the samples were still taken.
        if (error != paNoError && error != paOutputUnderflowed) {
            throw DeviceError(std::to_string(error));
        }
    }

private:
    PaStream* stream_ = nullptr;
};

}  // namespace

SystemSoundDevices::SystemSoundDevices(size_t captureBytes, std::string applicationName)
    : captureBytes_(captureBytes), applicationName_(std::move(applicationName)) {}

std::unique_ptr<PcmSource> SystemSoundDevices::openSource(CaptureKind kind) {
    if (kind == CaptureKind::Loopback) {
        return std::make_unique<PulseSource>(applicationName_, "@DEFAULT_MONITOR@", "@DEFAULT_MONITOR@", captureBytes_);
    }
    // Microphone and line input both record from the default source; only the stream name differs.
    return std::make_unique<PulseSource>(applicationName_, nullptr,
                                         kind == CaptureKind::Microphone ? "Microphone" : "Line Input", captureBytes_);
}

std::unique_ptr<PcmOutput> SystemSoundDevices::openOutput() { return std::make_unique<PortAudioOutput>(); }

}  // namespace rurovaz::ambrix
