#pragma once

namespace rurovaz::viewer {

// The four sound flags of the session; the menus grey their items and the toolbar shows its sound pair from them.
struct SoundStatus {
    bool moduleRunning = false;
    bool startPending = false;
    bool remoteSoundOn = false;
    bool voiceChatOn = false;
};

// The viewer's links to the file module and the sound module, as the operator's commands reach them. Every call on the
// window thread. The implementation reports each change of the sound status through a callback it is given when it is
// made, so that the toolbar and the menus follow.
class SessionModules {
public:
    virtual ~SessionModules() = default;

    // 40034 after the caller has checked the file right and the toolbar's button: bring the file module's window
    // to the front, or start the module (listening mode), or ask the agent (relay and direct modes).
    virtual void fileTransfer() = 0;
    virtual void toggleRemoteSound() = 0;  // 40035
    virtual void toggleVoiceChat() = 0;    // 40038
    virtual SoundStatus soundStatus() const = 0;
};

}  // namespace rurovaz::viewer
