#pragma once

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "viewer/features/OperatorPrompts.h"
#include "viewer/features/TransferWindow.h"

namespace rurovaz::viewer::test {

// The transfer's windows as a test sees them: the dialogs answer as set, every other call is written down.
class FakeTransferWindow : public TransferWindow {
public:
    std::optional<std::filesystem::path> chooseUploadFile() override { return uploadChoice; }
    std::optional<std::filesystem::path> chooseDownloadFolder() override { return folderChoice; }
    // For example, a.txt in 3 chunks is noted as "show a.txt 3".
    void showProgress(const std::string& fileName, int chunkCount) override {
        note("show " + fileName + " " + std::to_string(chunkCount));
    }
    void advanceProgress() override { note("advance"); }
    void closeProgress() override { note("close"); }
    void showFailure(const std::string& text) override { note(std::string("failure ") + text); }

    // Returns a copy, so the caller can look through it after the lock is released.
    std::vector<std::string> calls() const {
        std::lock_guard<std::mutex> guard(mutex_);
        return calls_;
    }
    // Matches a whole entry, so "failure" alone does not find "failure disk full".
    bool has(const std::string& call) const {
        std::lock_guard<std::mutex> guard(mutex_);
        return std::find(calls_.begin(), calls_.end(), call) != calls_.end();
    }
    void clear() {
        std::lock_guard<std::mutex> guard(mutex_);
        calls_.clear();
    }

    // Read without the lock: set both before another thread can call the choosers.
    std::optional<std::filesystem::path> uploadChoice;
    std::optional<std::filesystem::path> folderChoice;

private:
    void note(std::string call) {
        std::lock_guard<std::mutex> guard(mutex_);
        calls_.push_back(std::move(call));
    }
    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
};

class AnsweringPrompts : public OperatorPrompts {
public:
    void inform(const std::string&) override {}
    void warn(const std::string& text) override { warned.push_back(text); }
    bool ask(const std::string& text) override {
        asked.push_back(text);
        return answer;
    }
    bool answer = true;
    std::vector<std::string> asked;
    std::vector<std::string> warned;
};

}  // namespace rurovaz::viewer::test
