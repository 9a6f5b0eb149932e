#pragma once

#include <memory>
#include <optional>
#include <string>

#include "common/core/Clock.h"
#include "common/core/WindowSink.h"
#include "voice/engine/PcmWaveOut.h"
#include "voice/engine/SoundCapture.h"
#include "voice/engine/SoundStream.h"
#include "voice/engine/StartupType.h"

namespace rurovaz::ambrix {

// Which sound objects a connected session builds, from the side and function
// of the command line.
struct RolePlan {
    bool player = false;
    bool microphone = false;
    bool lineInput = false;  // the PC's own sound where it cannot be captured directly
    bool loopback = false;   // the PC's own sound, captured from its output

    static RolePlan of(ModuleType module, FunctionType function, bool hasLoopback);
};

// The sound objects of one connection: a player and up to three capture
// objects, each logged as it is made and started at once.
class SoundSession {
public:
    SoundSession(const RolePlan& plan, SoundDevices& devices, Event& event, WindowSink& window, size_t readBytes);
    ~SoundSession();

    PcmWaveOut* player() { return player_.get(); }

    // Writes at most one packet of each capture object, line input first, then
    // microphone, then loopback: its length, then its bytes. Each failed write
    // is logged; the first one that ends the connection is returned at once.
    // `lineName` names the line-input object in the log lines.
    std::optional<StreamFault> sendPending(SoundStream& stream, const std::string& lineName);

private:
    std::unique_ptr<PcmWaveOut> player_;
    std::unique_ptr<SoundCapture> lineInput_;
    std::unique_ptr<SoundCapture> microphone_;
    std::unique_ptr<SoundCapture> loopback_;
};

}  // namespace rurovaz::ambrix
