#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "viewer/core/Framebuffer.h"
#include "viewer/features/CaptureContext.h"
#include "viewer/features/ScreenRecorder.h"

namespace rurovaz::viewer::test {

// The message boxes, answered as the test says.
struct ScriptedPrompts final : OperatorPrompts {
    std::vector<std::string> informed, warned, asked, confirmed;  // asked: Yes/No, confirmed: OK/Cancel
    // One answer serves both ask and confirm; left alone it means No or Cancel.
    bool answer = false;

    void inform(const std::string& text) override { informed.push_back(text); }
    void warn(const std::string& text) override { warned.push_back(text); }
    bool ask(const std::string& text) override {
        asked.push_back(text);
        return answer;
    }
    bool confirm(const std::string& text) override {
        confirmed.push_back(text);
        return answer;
    }
};

// The save dialog answers with `chosen` (nothing: cancelled); pictures and opened folders are kept.
struct ScriptedDesktop final : CaptureDesktop {
    std::optional<std::filesystem::path> chosen;
    // Only the reported result: the picture is kept in `pictures` even when this is false.
    bool pictureWritten = true;
    std::vector<SaveRequest> requests;
    std::vector<FrameImage> pictures;
    std::vector<std::filesystem::path> openedFolders;

    std::optional<std::filesystem::path> askSavePath(const SaveRequest& request) override {
        requests.push_back(request);
        return chosen;
    }
    bool writePicture(const FrameImage& image, const std::filesystem::path&) override {
        pictures.push_back(image);
        return pictureWritten;
    }
    void openFolder(const std::filesystem::path& folder) override { openedFolders.push_back(folder); }
};

struct KeptOption final : FolderOption {
    bool ready = true;
    std::string folder = "none";
    // Tells an option left alone from one stored again with the same value.
    int stores = 0;

    bool settingsReady() const override { return ready; }
    std::string value() const override { return folder; }
    void store(const std::string& value) override {
        folder = value;
        ++stores;
    }
};

struct CountedRing final : RecordingFrameSink {
    bool shown = false;
    void showRing() override { shown = true; }
    void hideRing() override { shown = false; }
};

// 18 December 2026, 05:10:02.
inline std::tm fixedLocalTime() {
    std::tm local{};
    // tm_year counts from 1900 and tm_mon from 0, so 11 is December.
    local.tm_year = 2026 - 1900;
    local.tm_mon = 11;
    local.tm_mday = 18;
    local.tm_hour = 5;
    local.tm_min = 10;
    local.tm_sec = 2;
    return local;
}

// A picture with smooth gradients and a few flat blocks, so a lossy codec keeps it close.
inline void paintTestPattern(Framebuffer& framebuffer) {
    for (int y = 0; y < framebuffer.height(); ++y) {
        uint8_t* row = framebuffer.row(y);
        for (int x = 0; x < framebuffer.width(); ++x) {
            row[x * 4 + 0] = static_cast<uint8_t>(x * 255 / framebuffer.width());
            row[x * 4 + 1] = static_cast<uint8_t>(y * 255 / framebuffer.height());
            // Blocks of 40 pixels in a checkerboard: (40, 0) gives 1 + 0, odd, so 200; (40, 40)
            // gives 1 + 1, even, so 40.
            row[x * 4 + 2] = static_cast<uint8_t>(((x / 40 + y / 40) % 2) ? 200 : 40);
            row[x * 4 + 3] = 0;
        }
    }
}

}  // namespace rurovaz::viewer::test
