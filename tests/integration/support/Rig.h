#pragma once

#include <sys/types.h>

#include <QImage>
#include <QPoint>
#include <QRect>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/settings/ServiceSettings.h"
#include "platform/ipc/WindowTarget.h"
#include "tests/integration/support/NamespacePair.h"
#include "tests/integration/support/OutputFollower.h"
#include "tests/integration/support/ReservedPorts.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"
#include "tests/support/VirtualDisplay.h"

namespace rurovaz::platform {
class XDisplay;
class InputPlayer;
}  // namespace rurovaz::platform

namespace rurovaz::integration {

using test::ChildOptions;
using test::ChildProcess;
using test::VirtualDisplay;

// Where each side of a support call sits: the operator's programs on 127.0.0.1, the remote PC and the service's
// servers on loopback addresses of their own, so that no program gets by with the address it happens to know.
struct RigAddresses {
    std::string operatorPc = "127.0.0.1";
    std::string agent = "127.0.0.2";
    std::string servers = "127.0.0.3";  // gateway, main, relay and web servers
};

// The service's ports for one rig, free when the rig was made; the relay and a listening viewer use `agent`.
struct RigPorts : ServicePorts {
    uint16_t web = 0;
    uint16_t agentLink = 0;       // service-sim's line to a listening-path agent
    uint16_t relayElsewhere = 0;  // for the relay when a listening viewer takes the agent port
};

// Where the rig's processes talk: loopback addresses of the machine, or two network namespaces of their own
// joined by a veth pair (the operator's programs in one, the service and the remote PC in the other).
enum class RigNetwork { Loopback, Namespaces };

// A stand-in started by the rig: its process, and its output (errors included) as it is written.
class Tool {
public:
    Tool(const std::string& program, std::vector<std::string> arguments, const std::filesystem::path& output,
         std::map<std::string, std::string> environment, std::filesystem::path networkNamespace);

    ChildProcess& process() { return process_; }
    OutputFollower& output() { return output_; }
    // One command line on its standard input (service-sim's commands).
    void say(const std::string& line) { process_.writeLine(line); }

private:
    OutputFollower output_;
    ChildProcess process_;
};

// Key symbols the cases press.
inline constexpr uint32_t kReturnKey = 0xff0d;
inline constexpr uint32_t kEscapeKey = 0xff1b;

// An X window of the operator's screen, as the X server has it now.
struct ScreenWindow {
    std::string id;  // as xdotool names it
    QRect area;      // in screen coordinates
};

// One support call's world for a test: the operator's screen (an Xvfb of its own), the operator's programs
// (Pivarel, Lanmara, Veskor, Tobrel, Ambrix, linked into a program folder of the rig's own, with a service
// settings file of its own ports and addresses), private data and runtime folders, and the stand-ins
// (service-sim, agent-sim) started on request. It reads the programs' log and the stand-ins' output with
// bounded waits, finds windows by title (X) or by class (window endpoints), plays the operator's keys and
// clicks through XTEST, and when it goes ends every process it started, and every process of its program
// folder that those started, by its id.
class Rig {
public:
    // `name` names the case's screenshots. With RigNetwork::Namespaces it throws NamespacesUnavailable when the
    // machine cannot make them.
    explicit Rig(std::string name, RigNetwork network = RigNetwork::Loopback);
    ~Rig();
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    const RigAddresses& addresses() const { return addresses_; }
    const RigPorts& ports() const { return ports_; }
    // Where the stand-ins' output, records and other files of the case go.
    const std::filesystem::path& recordFolder() const { return recordFolder_; }
    // What every program of the operator's side gets in its environment.
    std::map<std::string, std::string> programEnvironment() const;
    // One more variable for the operator's programs started from now on (a home folder, a sound server).
    void setProgramVariable(const std::string& name, const std::string& value) { extraVariables_[name] = value; }

    // service-sim on the servers' address and the rig's ports, its web server serving the gateway list, with
    // `arguments` added (a later option wins); waits until it is ready. service().say() gives it commands.
    Tool& startService(const std::vector<std::string>& arguments = {});
    Tool& service();
    // agent-sim with `arguments` (its connection and whatever else), its input record at agentInputRecord(n)
    // for the n-th agent started (from 0); see agentListening(), agentAtRelay(), agentLinked().
    Tool& startAgent(std::vector<std::string> arguments);
    std::filesystem::path agentInputRecord(size_t n) const;
    // The n-th agent started (from 0).
    Tool& agent(size_t n) { return *agents_.at(n); }
    // The connection arguments of an agent the viewer reaches (on the agent's address), of one that meets the
    // viewer at the relay under `sessionId`, and of one that takes the main server's orders (listening path).
    std::vector<std::string> agentListening() const;
    std::vector<std::string> agentAtRelay(const std::string& sessionId) const;
    std::vector<std::string> agentLinked() const;

    // One of the operator's programs from the rig's program folder ("Pivarel", "Lanmara").
    ChildProcess& startProgram(const std::string& name);
    // The operator's programs' debug log, all of them in one file.
    OutputFollower& log() { return log_; }
    // The processes of the rig's program folder that run now (started by the test or by each other).
    std::vector<pid_t> runningPrograms() const;
    std::vector<pid_t> runningPrograms(const std::string& name) const;
    // Bounded wait until no process of that program runs.
    bool awaitEnded(const std::string& name, std::chrono::milliseconds limit = kWaitLimit) const;

    // The operator's screen.
    VirtualDisplay& display() { return display_; }
    // The first visible window whose title matches the regular expression `title` (bounded wait).
    std::optional<ScreenWindow> awaitWindow(const std::string& title, std::chrono::milliseconds limit = kWaitLimit);
    std::optional<ScreenWindow> findWindow(const std::string& title);
    // Every visible window whose title matches, now.
    std::vector<ScreenWindow> windows(const std::string& title);
    // Every visible window of that program of the rig's program folder, now (skinned windows carry no title).
    std::vector<ScreenWindow> windowsOf(const std::string& program);
    // Gives the window the keyboard focus, so that the keys typed next reach it.
    void focus(const ScreenWindow& window);
    // Brings the window above the others (the launcher's connecting window stays on top), as an operator's click
    // would with a window manager; the rig's screen has none.
    void raise(const ScreenWindow& window);
    bool awaitNoWindow(const std::string& title, std::chrono::milliseconds limit = kWaitLimit);
    // The window endpoint of that class in the rig's runtime folder (bounded wait).
    std::optional<platform::WindowInfo> awaitEndpoint(const std::string& className,
                                                      std::chrono::milliseconds limit = kWaitLimit);
    // The picture of `area` once it is drawn (not mostly black) and the same in two looks in a row.
    std::optional<QImage> awaitSettled(const QRect& area, std::chrono::milliseconds limit = kWaitLimit);
    // Saves the screen as <build>/integration-screens/<name>-<step>.png and returns it.
    QImage screenshot(const std::string& step);

    // The operator's hands, through XTEST on the rig's screen.
    void click(QPoint at);
    void type(const std::string& ascii);
    void pressKey(uint32_t keysym);

    // The launcher's log-in window: waits until it is shown and painted, and keeps that first picture.
    std::optional<ScreenWindow> awaitLogInWindow();
    // The operator's shortcut: starts Pivarel, which asks the gateway for the newest version (service-sim must
    // run) and starts Lanmara, and waits for the painted log-in window.
    std::optional<ScreenWindow> startFromShortcut();
    // startFromShortcut(), then the log-in as `id`, up to the connecting window. False when a step did not come.
    bool startAndLogIn(const std::string& id);
    // Types the ID and password into the log-in window and presses Enter.
    void logIn(const ScreenWindow& window, const std::string& id, const std::string& password);
    // Bounded wait until the log-in window is shown again, painted as it was first (the typed ID may differ).
    bool awaitBackAtLogInWindow();

private:
    void linkPrograms(const std::filesystem::path& built);
    void writeServiceSettings(const std::filesystem::path& built);
    platform::InputPlayer& input();
    std::vector<ScreenWindow> visibleWindows(const std::vector<std::string>& search);
    void endPrograms();
    void reportOutputs() const;
    void expectNoSanitizerReport() const;
    std::filesystem::path serviceNamespace() const;
    std::filesystem::path operatorNamespace() const;

    std::string name_;
    std::unique_ptr<NamespacePair> namespaces_;
    RigAddresses addresses_;
    ReservedPorts reserved_;
    RigPorts ports_;
    test::TempDir root_;
    std::filesystem::path programFolder_;
    std::filesystem::path dataFolder_;
    std::filesystem::path runtimeFolder_;
    std::filesystem::path recordFolder_;
    std::unique_ptr<test::ScopedEnvironment> runtimeVariable_;
    std::map<std::string, std::string> extraVariables_;
    VirtualDisplay display_;
    OutputFollower log_;
    std::unique_ptr<Tool> service_;
    std::vector<std::unique_ptr<Tool>> agents_;
    std::vector<std::unique_ptr<ChildProcess>> programs_;
    std::unique_ptr<platform::XDisplay> inputDisplay_;
    std::unique_ptr<platform::InputPlayer> input_;
    std::optional<ScreenWindow> logInWindow_;
    QImage firstLogIn_;
};

}  // namespace rurovaz::integration
