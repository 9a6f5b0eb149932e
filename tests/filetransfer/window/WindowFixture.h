#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "filetransfer/ui/ClientMainWindow.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"

namespace rurovaz::tobrel::test {

// The window's connection as a record of what it was asked.
class RecordingLink final : public PeerLink {
public:
    explicit RecordingLink(std::vector<std::string>& calls) : calls_(calls) {}

    void getDrives() override { calls_.push_back("drives"); }
    void getList(const std::string& path) override { calls_.push_back("list " + path); }
    void addDownload(const std::string& entry) override { calls_.push_back("get " + entry); }
    void commitDownload(const std::string& local, const std::string& remote) override {
        calls_.push_back("commit get " + local + " <- " + remote);
    }
    void addUpload(const std::string& entry) override { calls_.push_back("put " + entry); }
    void commitUpload(const std::string& local, const std::string& remote) override {
        calls_.push_back("commit put " + local + " -> " + remote);
    }
    void addDelete(const std::string& path) override { calls_.push_back("delete " + path); }
    void commitDelete() override { calls_.push_back("commit delete"); }
    void rename(const std::string& from, const std::string& to) override {
        calls_.push_back("rename " + from + " -> " + to);
    }
    void makeFolder(const std::string& path) override { calls_.push_back("mkdir " + path); }
    void cancel() override { calls_.push_back("cancel"); }
    void disconnect() override {}
    bool connected() const override { return true; }

private:
    std::vector<std::string>& calls_;
};

// Answers the window's questions from a script and records its notices.
class ScriptedPrompts final : public WindowPrompts {
public:
    struct Record {
        std::vector<std::string> notices;  // "warning UI_TOO_MANY_FILES" and so on
        std::vector<FileExistsQuestion> questions;
        std::deque<FileExistsResult> answers;
        bool confirmAnswer = true;
    };
    explicit ScriptedPrompts(Record& record) : record_(record) {}

    void warning(const QString&, const QString& text) override { note("warning", text); }
    void information(const QString&, const QString& text) override { note("information", text); }
    void error(const QString&, const QString& text) override { note("error", text); }
    bool confirm(const QString&, const QString& text, bool) override {
        note("confirm", text);
        return record_.confirmAnswer;
    }
    FileExistsResult fileExists(const FileExistsQuestion& question) override;

private:
    void note(const char* kind, const QString& text) {
        record_.notices.push_back(std::string(kind) + " " + text.toStdString());
    }
    Record& record_;
};

// A window over a recording link, with its own data, home and configuration folders.
class TobrelWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();

    TobrelWindowTest();

    // Makes the window (after the test has written its settings files) and shows it.
    TfrmClientMain& openWindow(TfrmClientMain::Role role = TfrmClientMain::Role::Direct,
                               std::optional<std::filesystem::path> skin = std::nullopt);
    // The engine's answer to a request, as the reading thread would send it.
    void give(uint32_t id, int64_t wParam, const std::string& text, int64_t lParam = 0);
    // A remote drive answer, then the remote pane opened on `folder` (a child node of the first root).
    void openRemoteFolder(const std::string& listing);
    // The client pane on a root node with this path.
    void openClientFolder(const std::filesystem::path& folder);
    std::vector<std::string> listCaptions(FilePane::Side side);
    // Runs the window's queued work until `done` holds (bounded poll).
    static bool processUntil(const std::function<bool()>& done);

    rurovaz::test::TempDir folder_;
    rurovaz::test::ScopedEnvironment data_{"RUROVAZ_DATA_DIR", (folder_.path() / "data").c_str()};
    rurovaz::test::ScopedEnvironment home_{"HOME", (folder_.path() / "home").c_str()};
    rurovaz::test::ScopedEnvironment config_{"XDG_CONFIG_HOME", (folder_.path() / "config").c_str()};
    std::vector<std::string> calls_;
    ScriptedPrompts::Record prompts_;
    std::vector<int> exitCodes_;
    std::unique_ptr<TfrmClientMain> window_;
};

}  // namespace rurovaz::tobrel::test
