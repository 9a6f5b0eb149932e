#pragma once

#include <cstdint>

#include "viewer/core/RfbSession.h"
#include "viewer/features/FeatureCommands.h"
#include "viewer/features/OperatorPrompts.h"
#include "viewer/features/RemoteSettings.h"
#include "viewer/features/SessionFrame.h"
#include "viewer/features/SessionMenu.h"
#include "viewer/features/SessionModules.h"

namespace rurovaz::viewer {

// The screen-transfer choice of a command number ("Quality" holds one); automatic for any other number.
QualityOption transferOption(int64_t command);

// What the session's arguments allow ("disable_file", "disable_capture").
struct SessionRights {
    bool fileTransfer = true;
    bool capture = true;
};

// The session's command dispatcher: every menu item, hot key, toolbar button and notice of the viewer's own code
// arrives here as its command number. Menu and hot-key commands first let go of the modifier keys held on the
// remote side (not in view-only state, where no input is sent); the key-sequence commands do that themselves.
// A failed send throws to the caller, which ends the session. Used on the window thread.
class CommandDispatcher {
public:
    struct Links {
        RfbSession& rfb;
        SessionFrame& frame;
        RemoteSettings& settings;
        OperatorPrompts& prompts;
        SessionModules& modules;
        FeatureCommands& features;
    };

    CommandDispatcher(Links links, SessionRights rights, bool serviceSession);

    // False when no command has this number.
    bool run(uint32_t command);
    // The state the pop-ups show now.
    MenuState menuState() const;

private:
    bool runSessionCommand(uint32_t command);
    bool runMenuCommand(uint32_t command);
    bool runViewCommand(uint32_t command);
    bool runRemoteCommand(uint32_t command);
    bool runFeatureCommand(uint32_t command);
    bool runOptionCommand(uint32_t command);
    void releaseModifiers();
    bool viewOnly() const { return links_.rfb.state().viewOnly; }
    // Asks `question`; on yes sends the extension message.
    void confirmAndSend(const char* question, uint8_t subtype);
    void chooseTransfer(uint32_t command);
    void toggleOption(option::Integer option);
    // Shows `refusal` without the right.
    bool allowed(bool right, const char* refusal);

    Links links_;
    const SessionRights rights_;
    const bool serviceSession_;
    uint32_t pictureQuality_ = 0;
    bool blanking_ = false;
};

}  // namespace rurovaz::viewer
