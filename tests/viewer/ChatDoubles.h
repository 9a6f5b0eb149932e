#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/system/ProgramFolder.h"
#include "viewer/core/TextChannel.h"
#include "viewer/ui/ChatController.h"
#include "voice/engine/SoundDevices.h"

namespace rurovaz::viewer::test {

// The session's side of the chat: the lines sent.
class RecordingTextChannel final : public TextChannel {
public:
    void sendCutText(std::string_view bytes) override { cutTexts.emplace_back(bytes); }
    void sendChat(std::string_view utf8) override { chats.emplace_back(utf8); }
    bool sessionReady() const override { return true; }

    std::vector<std::string> cutTexts;
    std::vector<std::string> chats;
};

// A sound output that counts the sample pairs it was given.
class CountingSoundDevices final : public ambrix::SoundDevices {
public:
    std::unique_ptr<ambrix::PcmSource> openSource(ambrix::CaptureKind) override {
        throw ambrix::DeviceError("no capture here");
    }
    std::unique_ptr<ambrix::PcmOutput> openOutput() override {
        struct Output final : ambrix::PcmOutput {
            explicit Output(std::atomic<size_t>& frames) : frames_(frames) {}
            void write(const int16_t*, size_t frames) override { frames_ += frames; }
            std::atomic<size_t>& frames_;
        };
        ++opened;
        return std::make_unique<Output>(frames);
    }
    bool hasLoopback() const override { return false; }

    std::atomic<int> opened{0};
    std::atomic<size_t> frames{0};
};

// A chat controller as the viewer composes it, with the chat command carried out as the dispatcher does: the
// command is recorded and opens the window.
struct ChatRig {
    // `inputMethod`: the display's, or null.
    explicit ChatRig(QWidget* view, platform::InputMethodState* inputMethod = nullptr)
        : chime(devices, platform::programFolder() / "viewer" / "chat_chime.wav"),
          controller(platform::programFolder() / "viewer",
                     ChatController::Links{channel, chime,
                                           [this](uint32_t id) {
                                               commands.push_back(id);
                                               controller.open();
                                           },
                                           [] { return std::string("원격-PC"); }, view, inputMethod}) {}

    RecordingTextChannel channel;
    CountingSoundDevices devices;
    ChatChime chime;
    std::vector<uint32_t> commands;
    ChatController controller;
};

}  // namespace rurovaz::viewer::test
