#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rurovaz::viewer {

enum class SoundRole { RemoteSound, VoiceChat };

// What the session hands to the features of the viewer (chat, sound, drawing,
// file transfer, process list, clipboard, toolbar, usage report). Called on
// the session thread with the message already read whole; an implementation
// that needs the window posts to it and returns at once.
class SessionFeatures {
public:
    virtual ~SessionFeatures() = default;

    virtual void chatReceived(const std::string& text) = 0;                     // extension 1
    virtual void stopSound() = 0;                                               // 7
    virtual void remoteSoundFailed() = 0;                                       // 8
    virtual void toggleDrawing() = 0;                                           // 11
    virtual void drawingEnded() = 0;                                            // 12
    virtual void processList(const std::string& entries) = 0;                   // 22
    virtual void toggleScreenHiding() = 0;                                      // 24
    virtual void startSound(SoundRole role) = 0;                                // 29, 30
    virtual void restartSound() = 0;                                            // 36 (relay only)
    virtual void startFileTransfer() = 0;                                       // 35
    virtual void startFileModule() = 0;                                         // 48
    virtual void toolbarChanged() = 0;                                          // 33, 34, 68, first update
    virtual void usageReport(uint32_t index) = 0;                               // 41
    virtual void remoteFileName(bool upload, const std::string& name) = 0;      // 90, 92
    virtual void clipboardReceived(const std::vector<uint8_t>& scrambled) = 0;  // ServerCutText
    // A standard server's ServerCutText: its ISO 8859-1 bytes as they came, unscrambled.
    virtual void plainClipboardReceived(const std::string& latin1) = 0;
    // A file command from the agent: its code and its body as read.
    virtual void fileCommand(uint32_t code, const std::vector<uint8_t>& body) = 0;
};

// For a session whose events nobody takes (tools, tests) or that come before their receiver: each is logged.
class LoggingFeatures final : public SessionFeatures {
public:
    void chatReceived(const std::string& text) override;
    void stopSound() override;
    void remoteSoundFailed() override;
    void toggleDrawing() override;
    void drawingEnded() override;
    void processList(const std::string& entries) override;
    void toggleScreenHiding() override;
    void startSound(SoundRole role) override;
    void restartSound() override;
    void startFileTransfer() override;
    void startFileModule() override;
    void toolbarChanged() override;
    void usageReport(uint32_t index) override;
    void remoteFileName(bool upload, const std::string& name) override;
    void clipboardReceived(const std::vector<uint8_t>& scrambled) override;
    void plainClipboardReceived(const std::string& latin1) override;
    void fileCommand(uint32_t code, const std::vector<uint8_t>& body) override;
};

}  // namespace rurovaz::viewer
