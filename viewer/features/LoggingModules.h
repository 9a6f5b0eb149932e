#pragma once

#include "viewer/features/SessionModules.h"

namespace rurovaz::viewer {

// Until the module links are composed: each command is logged, and no sound ever runs.
class LoggingSessionModules final : public SessionModules {
public:
    void fileTransfer() override;
    void toggleRemoteSound() override;
    void toggleVoiceChat() override;
    SoundStatus soundStatus() const override { return {}; }
};

}  // namespace rurovaz::viewer
