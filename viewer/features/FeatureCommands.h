#pragma once

#include <cstdint>

namespace rurovaz::viewer {

// The entry points of the session features the commands start: recording and pictures, the drawing tool, chat,
// the process list and the in-session file transfer. The dispatcher has already checked the session's rights and
// the protocol level, and sent the extension message the command itself names; what follows is the feature's.
// Every call on the window thread.
class FeatureCommands {
public:
    virtual ~FeatureCommands() = default;

    virtual void toggleRecording() = 0;                   // 40007
    virtual bool recording() const = 0;                   // the menu's stop text
    virtual void savePicture() = 0;                       // 40025
    virtual void openDrawing() = 0;                       // 40010 while closed, after extension 11
    virtual void closeDrawing() = 0;                      // 40010 while open
    virtual bool drawingOpen() const = 0;                 //
    virtual void openChat() = 0;                          // 40037, after extension 0
    virtual void processListRequested() = 0;              // 40039, after extension 22
    virtual bool processListOpen() const = 0;             // the menu greys 40039 then
    virtual void upload() = 0;                            // 40069
    virtual void downloadRequested() = 0;                 // 40070, after extension 91
    virtual void sendClipboardFiles() = 0;                // 40061
    virtual void fileTransferStep(uint32_t command) = 0;  // 5121, 5122
};

// Every entry point handed on to `others`: a feature's commands derive from it and override only their own.
class ForwardingFeatureCommands : public FeatureCommands {
public:
    explicit ForwardingFeatureCommands(FeatureCommands& others) : others_(others) {}

    void toggleRecording() override { others_.toggleRecording(); }
    bool recording() const override { return others_.recording(); }
    void savePicture() override { others_.savePicture(); }
    void openDrawing() override { others_.openDrawing(); }
    void closeDrawing() override { others_.closeDrawing(); }
    bool drawingOpen() const override { return others_.drawingOpen(); }
    void openChat() override { others_.openChat(); }
    void processListRequested() override { others_.processListRequested(); }
    bool processListOpen() const override { return others_.processListOpen(); }
    void upload() override { others_.upload(); }
    void downloadRequested() override { others_.downloadRequested(); }
    void sendClipboardFiles() override { others_.sendClipboardFiles(); }
    void fileTransferStep(uint32_t command) override { others_.fileTransferStep(command); }

private:
    FeatureCommands& others_;
};

// The end of the chain of feature commands: an entry point no feature of this session takes (a standard session
// has no drawing tool, chat or file transfer) is logged, and nothing is ever open.
class LoggingFeatureCommands : public FeatureCommands {
public:
    void toggleRecording() override;
    bool recording() const override { return false; }
    void savePicture() override;
    void openDrawing() override;
    void closeDrawing() override;
    bool drawingOpen() const override { return false; }
    void openChat() override;
    void processListRequested() override;
    bool processListOpen() const override { return false; }
    void upload() override;
    void downloadRequested() override;
    void sendClipboardFiles() override;
    void fileTransferStep(uint32_t command) override;
};

}  // namespace rurovaz::viewer
