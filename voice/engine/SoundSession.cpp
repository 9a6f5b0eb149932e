#include "voice/engine/SoundSession.h"

#include "common/core/Log.h"
#include "voice/engine/SoundWire.h"

namespace rurovaz::ambrix {

RolePlan RolePlan::of(ModuleType module, FunctionType function, bool hasLoopback) {
    RolePlan plan;
    if (function == FunctionType::Chatting) {
        plan.player = true;
        plan.microphone = true;
    } else if (module == ModuleType::Play) {
        plan.player = true;
    } else {
        plan.loopback = hasLoopback;
        plan.lineInput = !hasLoopback;
    }
    return plan;
}

namespace {

std::unique_ptr<SoundCapture> startCapture(const char* name, CaptureKind kind, SoundDevices& devices, Event& event,
                                           WindowSink& window, size_t readBytes) {
    auto capture = std::make_unique<SoundCapture>(kind, devices, event, window, readBytes);
    Log::write("%s", name);
    capture->resume();
    return capture;
}

}  // namespace

SoundSession::SoundSession(const RolePlan& plan, SoundDevices& devices, Event& event, WindowSink& window,
                           size_t readBytes) {
    if (plan.player) {
        player_ = std::make_unique<PcmWaveOut>(devices, window);
        Log::write("FSoundPlayer");
        player_->resume();
    }
    if (plan.microphone) {
        microphone_ = startCapture("FMicCapture", CaptureKind::Microphone, devices, event, window, readBytes);
    }
    if (plan.loopback) {
        loopback_ = startCapture("FSoundCaptureOverVista", CaptureKind::Loopback, devices, event, window, readBytes);
    }
    if (plan.lineInput) {
        lineInput_ = startCapture("FSoundCaptureUnderVista", CaptureKind::LineInput, devices, event, window, readBytes);
    }
}

// Captures stop before the player, so nothing is produced for a closed player.
SoundSession::~SoundSession() {
    lineInput_.reset();
    microphone_.reset();
    loopback_.reset();
    player_.reset();
}

std::optional<StreamFault> SoundSession::sendPending(SoundStream& stream, const std::string& lineName) {
    struct Source {
        SoundCapture* capture;
        std::string lengthFailure;
        std::string packetFailure;
    };
    const Source sources[] = {
        {lineInput_.get(), lineName + " 1 WriteBuf : ", lineName + " 2 WriteBuf : "},
        {microphone_.get(), "FMicCapture 1 WriteBuf : ", "FMicCapture 2 WriteBuf : "},
        {loopback_.get(), "OverVista 1 Exception : ", "OverVista 2 Exception : "},
    };
    std::vector<uint8_t> packet;
    for (const Source& source : sources) {
        if (source.capture == nullptr || !source.capture->getBuffer(packet)) {
            continue;
        }
        const auto length = encodeLength(static_cast<int32_t>(packet.size()));
        const std::string* failure = &source.lengthFailure;
        try {
            stream.write(length.data(), length.size());
            failure = &source.packetFailure;
            stream.write(packet.data(), packet.size());
        } catch (const StreamError& e) {
            Log::write("%s%s", failure->c_str(), e.what());
            if (e.fault() != StreamFault::Other) {
                return e.fault();
            }
        }
    }
    return std::nullopt;
}

}  // namespace rurovaz::ambrix
