#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "launcher/ui/LauncherShell.h"
#include "tests/launcher/LauncherFixture.h"

namespace rurovaz::test {

// The one application of the window tests, on the offscreen platform.
void ensureApplication();
// Handles window events until `done` holds (bounded, real time).
bool processUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20));

// Message boxes that record what they were asked to show and answer from a
// list (No / Cancel once it is empty).
class RecordingBoxes : public launcher::MessageBoxes {
public:
    struct Shown {
        std::string caption;
        std::string text;
        Icon icon;
    };

    void inform(const std::string& caption, const std::string& text, Icon icon) override;
    bool askYesNo(const std::string& caption, const std::string& text, Icon icon) override;
    bool askOkCancel(const std::string& caption, const std::string& text) override;

    void answer(bool yes) { answers_.push_back(yes); }
    const std::vector<Shown>& shown() const { return shown_; }
    // The texts shown, in order.
    std::vector<std::string> texts() const;

private:
    bool nextAnswer();

    std::vector<Shown> shown_;
    std::deque<bool> answers_;
};

// A firewall that holds its rules in memory.
class MemoryFirewall : public launcher::FirewallPolicy {
public:
    bool available() const override { return true; }
    bool hasRule(const std::string& name) override;
    void addRule(const platform::FirewallRule& rule) override { rules.push_back(rule); }

    std::vector<platform::FirewallRule> rules;
};

// A launcher shell against the simulators: its own program folder (with the
// pictures, so qora.ini is the test's own), message boxes and firewall.
class ShellTest : public LauncherTest {
protected:
    ShellTest();
    ~ShellTest() override;

    std::unique_ptr<launcher::LauncherShell> makeShell();
    // Types the log-in and clicks the connect button.
    void logIn(launcher::LauncherShell& shell, const std::string& id, const std::string& password);
    // Logs in with the simulators' default answers and waits for the connecting window.
    void logInAccepted(launcher::LauncherShell& shell, const std::string& id = "operator");
    // The log-in window is back to idle: fields enabled, connect shown, stop hidden.
    static void expectIdle(launcher::LauncherShell& shell);
    std::filesystem::path settingsFile() const { return programDir_.path() / "qora.ini"; }

    TempDir programDir_;
    RecordingBoxes boxes_;
    MemoryFirewall firewall_;
};

}  // namespace rurovaz::test
