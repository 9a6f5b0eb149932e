#include "tests/integration/support/Rig.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

#include "common/text/IniFile.h"
#include "platform/display/InputPlayer.h"
#include "platform/display/XDisplay.h"
#include "platform/system/ProgramFolder.h"
#include "tests/support/Eventually.h"
#include "tests/support/PictureShares.h"

namespace rurovaz::integration {
namespace {

namespace fs = std::filesystem;

// The operator's programs; whatever else of the build folder they read beside them (pictures, skins, language
// tables, the Alt+Tab library, lists) comes along as it is, the test programs and tools stay behind, and so does
// the launcher's qora.ini of an earlier run there (its remembered ID would stand before the one a case types).
const std::set<std::string> kPrograms{"Pivarel", "Lanmara", "Veskor", "Tobrel", "Ambrix"};

bool isExecutable(const fs::path& file) {
    return (fs::status(file).permissions() & fs::perms::owner_exec) != fs::perms::none;
}

// A hard link where the file system allows one (the build's programs are large), else a copy.
void linkOrCopy(const fs::path& from, const fs::path& to) {
    // The error_code form keeps a refused link from throwing, for instance when the build and the
    // temporary folder lie on different file systems. The copy after it does throw when it fails.
    std::error_code failed;
    fs::create_hard_link(from, to, failed);
    if (failed) {
        fs::copy_file(from, to);
    }
}

RigAddresses addressesIn(const NamespacePair* namespaces) {
    if (namespaces == nullptr) {
        // Without namespaces the defaults of RigAddresses hold, which are three separate loopback
        // addresses.
        return {};
    }
    return {.operatorPc = NamespacePair::kOperatorAddress,
            .agent = NamespacePair::kAgentAddress,
            .servers = NamespacePair::kServersAddress};
}

std::optional<fs::path> executableOf(pid_t pid) {
    std::error_code failed;
    // The link cannot be read for a process that has just ended, that is a zombie or that belongs
    // to another user. These give nothing instead of an exception, as they turn up in any walk
    // through /proc.
    const fs::path exe = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", failed);
    return failed ? std::nullopt : std::optional<fs::path>(exe);
}

}  // namespace

// The file given to the process is the one output_ follows, with the error output mixed in, so a
// wait for a line sees both. The input pipe is what say() writes to.
Tool::Tool(const std::string& program, std::vector<std::string> arguments, const fs::path& output,
           std::map<std::string, std::string> environment, fs::path networkNamespace)
    : output_(output),
      process_(program, ChildOptions{.arguments = std::move(arguments),
                                     .environment = std::move(environment),
                                     .outputFile = output,
                                     .inputPipe = true,
                                     .errorsWithOutput = true,
                                     .endsWithTest = true,
                                     .networkNamespace = std::move(networkNamespace)}) {}

// Members are initialised in the order the class declares them, and this list leans on it: the
// addresses need the namespaces, the ports need the reservation and the folders need root_. The
// inner braces of ports_ fill the ServicePorts base, and the last three ports go to web, agentLink
// and relayElsewhere in that order.
Rig::Rig(std::string name, RigNetwork network)
    : name_(std::move(name)),
      namespaces_(network == RigNetwork::Namespaces ? std::make_unique<NamespacePair>() : nullptr),
      addresses_(addressesIn(namespaces_.get())),
      reserved_(8),
      ports_{{reserved_[0], reserved_[1], reserved_[2], reserved_[3], reserved_[4]},
             reserved_[5],
             reserved_[6],
             reserved_[7]},
      programFolder_(root_.path() / "programs"),
      dataFolder_(root_.path() / "data"),
      runtimeFolder_(root_.path() / "runtime"),
      recordFolder_(root_.path() / "records"),
      log_(root_.path() / "records" / "programs.log") {
    for (const fs::path& folder : {programFolder_, dataFolder_, runtimeFolder_, recordFolder_}) {
        fs::create_directories(folder);
    }
    ::chmod(runtimeFolder_.c_str(), 0700);
    // The test's own lookups of window endpoints and pipes see the programs' runtime folder.
    runtimeVariable_ = std::make_unique<test::ScopedEnvironment>("XDG_RUNTIME_DIR", runtimeFolder_.c_str());
    const fs::path built = platform::programFolder();
    linkPrograms(built);
    writeServiceSettings(built);
}

// Empty for a rig on loopback, as is operatorNamespace().
fs::path Rig::serviceNamespace() const { return namespaces_ ? namespaces_->serviceNamespace() : fs::path(); }

fs::path Rig::operatorNamespace() const { return namespaces_ ? namespaces_->operatorNamespace() : fs::path(); }

Rig::~Rig() {
    // The order counts. Ended programs write no more, so their records are complete when they are
    // searched. That search can itself fail the case, so it has to run before HasFailure() decides
    // whether the outputs are printed.
    endPrograms();
    expectNoSanitizerReport();
    if (::testing::Test::HasFailure()) {
        reportOutputs();
    }
    agents_.clear();
    service_.reset();
}

// In a sanitizer build a program that ends with a report of a fault fails the case, even when nothing else
// showed it (a viewer ends at the end of every session, whoever looks at its exit code).
void Rig::expectNoSanitizerReport() const {
    for (const fs::directory_entry& entry : fs::directory_iterator(recordFolder_)) {
        const std::string text = test::fileContents(entry.path());
        for (const char* report : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error: "}) {
            // EXPECT lets the loop go on after a hit, so each record that holds a report is named,
            // not just the first.
            EXPECT_EQ(text.find(report), std::string::npos) << entry.path().filename() << " holds a report";
        }
    }
}

// What each process said, for the failure's report: the folder goes with the rig.
void Rig::reportOutputs() const {
    for (const fs::directory_entry& entry : fs::directory_iterator(recordFolder_)) {
        if (entry.path().extension() == ".out" || entry.path().extension() == ".log") {
            std::printf("---- %s\n%s\n", entry.path().filename().c_str(), test::fileContents(entry.path()).c_str());
        }
    }
}

void Rig::linkPrograms(const fs::path& built) {
    for (const fs::directory_entry& entry : fs::directory_iterator(built)) {
        const fs::path& from = entry.path();
        const fs::path to = programFolder_ / from.filename();
        const std::string name = from.filename().string();
        // Takes directories whole, and of the files the named programs, shared libraries and
        // whatever is not executable. service.ini stays behind because writeServiceSettings()
        // makes the rig's own: a hard link would share its contents with the build's file.
        if (entry.is_directory()) {
            // Directories cannot be hard linked, so a symlink stands in. What lies below it is
            // still the build's own folder, not a private copy.
            fs::create_directory_symlink(from, to);
        } else if (entry.is_regular_file() && name != "service.ini" && name != "qora.ini" &&
                   (kPrograms.count(name) != 0 || !isExecutable(from) || from.extension() == ".so")) {
            linkOrCopy(from, to);
        }
    }
}

void Rig::writeServiceSettings(const fs::path& built) {
    // Starting from the build's file keeps its other settings; just the ports and the server
    // entries below are replaced.
    IniFile ini = IniFile::load(built / "service.ini");
    for (const auto& [key, port] : std::map<std::string, uint16_t>{{"gateway", ports_.gateway},
                                                                   {"main", ports_.main},
                                                                   {"agent", ports_.agent},
                                                                   {"file", ports_.file},
                                                                   {"sound", ports_.sound}}) {
        ini.write("ports", key, std::to_string(port));
    }
    const std::string web = "http://" + addresses_.servers + ":" + std::to_string(ports_.web) + "/";
    ini.write("servers", "gateway", addresses_.servers);
    ini.write("servers", "web", web);
    ini.write("servers", "report", web);
    ini.save(programFolder_ / "service.ini");
    // The web server's list of gateways, as the programs fetch it first.
    const fs::path list = recordFolder_ / "web" / "rurovaz" / "bizgateserver.txt";
    // startService() passes the "web" folder above this path to service-sim as its web folder, so
    // the list has to lie below it.
    fs::create_directories(list.parent_path());
    std::ofstream(list) << "IP=" << addresses_.servers << "\r\n";
}

std::map<std::string, std::string> Rig::programEnvironment() const {
    std::map<std::string, std::string> environment = display_.environment();
    environment["XDG_RUNTIME_DIR"] = runtimeFolder_.string();
    environment["XDG_CONFIG_HOME"] = (root_.path() / "config").string();
    environment["RUROVAZ_DATA_DIR"] = dataFolder_.string();
    environment["RUROVAZ_SERVICE_INI"] = (programFolder_ / "service.ini").string();
    environment["RUROVAZ_LOG_FILE"] = log_.file().string();
    // Keeps the programs off any session bus, the one of the user who runs the tests included.
    environment["DBUS_SESSION_BUS_ADDRESS"] = "disabled:";
    // These come last, so a variable set through setProgramVariable() replaces one of the rig's
    // own of the same name.
    for (const auto& [name, value] : extraVariables_) {
        environment[name] = value;
    }
    return environment;
}

Tool& Rig::startService(const std::vector<std::string>& arguments) {
    std::vector<std::string> all{"--bind",
                                 addresses_.servers,
                                 "--gateway-port",
                                 std::to_string(ports_.gateway),
                                 "--main-port",
                                 std::to_string(ports_.main),
                                 "--relay-port",
                                 std::to_string(ports_.agent),
                                 "--web-port",
                                 std::to_string(ports_.web),
                                 "--web-folder",
                                 (recordFolder_ / "web").string(),
                                 "--agent-ip",
                                 addresses_.agent,
                                 "--agent-link-port",
                                 std::to_string(ports_.agentLink),
                                 "--dial-address",
                                 addresses_.operatorPc};
    all.insert(all.end(), arguments.begin(), arguments.end());
    service_ = std::make_unique<Tool>(
        "service-sim", all, recordFolder_ / "service-sim.out",
        std::map<std::string, std::string>{{"RUROVAZ_SERVICE_INI", (programFolder_ / "service.ini").string()}},
        serviceNamespace());
    // A service-sim that could not listen has ended: no need to wait the whole limit for its line.
    test::eventually([this] {
        // waitExit() gives an optional, so any exit code ends the wait, 0 included. contains()
        // takes no line, which leaves the "ready " line for the check below.
        return service_->output().contains("ready ") || service_->process().waitExit(std::chrono::milliseconds(0));
    });
    // The waiting is done, hence the zero limit. awaitLine() takes the line, so the caller's next
    // wait starts behind it. Without the line service-sim has ended or run out of time, and its
    // output goes into the exception.
    if (!service_->output().awaitLine("ready ", std::chrono::milliseconds(0))) {
        throw std::runtime_error("service-sim did not get ready: " + service_->output().text());
    }
    return *service_;
}

Tool& Rig::service() {
    if (!service_) {
        throw std::logic_error("service-sim was not started");
    }
    return *service_;
}

Tool& Rig::startAgent(std::vector<std::string> arguments) {
    // The number is the count before this agent is added, so the first one gets 0 and writes
    // agent-0.out, agent-0.rec and agent-0.input.
    const size_t n = agents_.size();
    arguments.insert(arguments.end(), {"--input-record", agentInputRecord(n).string(), "--record",
                                       (recordFolder_ / ("agent-" + std::to_string(n) + ".rec")).string()});
    // The vector holds pointers, so a Tool& handed out earlier stays valid when a further agent
    // makes it grow.
    agents_.push_back(std::make_unique<Tool>(
        "agent-sim", arguments, recordFolder_ / ("agent-" + std::to_string(n) + ".out"),
        std::map<std::string, std::string>{{"RUROVAZ_SERVICE_INI", (programFolder_ / "service.ini").string()}},
        serviceNamespace()));
    return *agents_.back();
}

fs::path Rig::agentInputRecord(size_t n) const { return recordFolder_ / ("agent-" + std::to_string(n) + ".input"); }

std::vector<std::string> Rig::agentListening() const {
    return {"--bind", addresses_.agent, "--listen", std::to_string(ports_.agent)};
}

std::vector<std::string> Rig::agentAtRelay(const std::string& sessionId) const {
    return {"--relay", addresses_.servers + ":" + std::to_string(ports_.agent), "--id", sessionId};
}

std::vector<std::string> Rig::agentLinked() const {
    // Loopback serves in both kinds of network, as startAgent() and startService() put their
    // processes in the same namespace.
    return {"--main", "127.0.0.1:" + std::to_string(ports_.agentLink)};
}

ChildProcess& Rig::startProgram(const std::string& name) {
    programs_.push_back(std::make_unique<ChildProcess>(programFolder_ / name,
                                                       ChildOptions{.environment = programEnvironment(),
                                                                    .outputFile = recordFolder_ / (name + ".out"),
                                                                    .errorsWithOutput = true,
                                                                    .endsWithTest = true,
                                                                    .networkNamespace = operatorNamespace()}));
    return *programs_.back();
}

std::vector<pid_t> Rig::runningPrograms() const { return runningPrograms(""); }

// An empty name matches every program of the folder.
std::vector<pid_t> Rig::runningPrograms(const std::string& name) const {
    std::vector<pid_t> pids;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
        const std::string number = entry.path().filename().string();
        // Processes are the entries of /proc made of digits alone: "1234" is looked at, "self" is
        // passed over. The check also keeps std::stol from throwing below.
        if (number.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        const pid_t pid = static_cast<pid_t>(std::stol(number));
        const auto exe = executableOf(pid);
        // The folder is what tells this rig's processes from another's. It works because
        // linkPrograms() makes hard links or copies: /proc names the path such a file was started
        // by, while a symlink would show up as the build folder.
        if (exe && exe->parent_path() == programFolder_ && (name.empty() || exe->filename() == name)) {
            pids.push_back(pid);
        }
    }
    return pids;
}

bool Rig::awaitEnded(const std::string& name, std::chrono::milliseconds limit) const {
    return test::eventually([&] { return runningPrograms(name).empty(); }, limit);
}

// The programs the test started are its children and are reaped by their ChildProcess; those that they started
// in turn (Lanmara by Pivarel, Veskor by Lanmara) are ended by their pids here, found by their executables in
// the rig's own program folder, so nobody else's programs are touched.
void Rig::endPrograms() {
    for (const pid_t pid : runningPrograms()) {
        ::kill(pid, SIGKILL);
    }
    // Lets go of the test's own children; those started by other programs have no ChildProcess
    // here.
    programs_.clear();
    // SIGKILL takes effect a little later than kill() returns, so the end is awaited, at most ten
    // seconds.
    EXPECT_TRUE(test::eventually([this] { return runningPrograms().empty(); }, std::chrono::seconds(10)))
        << "programs of the rig still run after SIGKILL";
}

std::vector<ScreenWindow> Rig::windows(const std::string& title) {
    return visibleWindows({"search", "--onlyvisible", "--name", title});
}

std::vector<ScreenWindow> Rig::windowsOf(const std::string& program) {
    std::vector<ScreenWindow> found;
    // A program may run more than once, so the windows of each of its processes are gathered.
    for (const pid_t pid : runningPrograms(program)) {
        const std::vector<ScreenWindow> own = visibleWindows({"search", "--onlyvisible", "--pid", std::to_string(pid)});
        found.insert(found.end(), own.begin(), own.end());
    }
    return found;
}

std::vector<ScreenWindow> Rig::visibleWindows(const std::vector<std::string>& search) {
    std::istringstream ids(display_.runTool("xdotool", search));
    std::vector<ScreenWindow> found;
    for (std::string id; ids >> id;) {
        // With --shell xdotool prints lines such as X=10 and WIDTH=800, which the loop below turns
        // into a map of numbers.
        std::istringstream geometry(display_.runTool("xdotool", {"getwindowgeometry", "--shell", id}));
        std::map<std::string, int> at;
        for (std::string line; std::getline(geometry, line);) {
            if (const size_t equals = line.find('='); equals != std::string::npos) {
                at[line.substr(0, equals)] = std::atoi(line.c_str() + equals + 1);
            }
        }
        // A key that was not printed reads as 0 here, since operator[] adds it with that value.
        if (at["WIDTH"] > 0 && at["HEIGHT"] > 0) {  // else gone between the two looks
            found.push_back(ScreenWindow{id, QRect(at["X"], at["Y"], at["WIDTH"], at["HEIGHT"])});
        }
    }
    return found;
}

std::optional<ScreenWindow> Rig::findWindow(const std::string& title) {
    std::vector<ScreenWindow> found = windows(title);
    return found.empty() ? std::nullopt : std::optional<ScreenWindow>(found.front());
}

// With --sync xdotool returns once the window has the focus; without it the first keys typed could
// still go to the window before.
void Rig::focus(const ScreenWindow& window) { display_.runTool("xdotool", {"windowfocus", "--sync", window.id}); }

void Rig::raise(const ScreenWindow& window) { display_.runTool("xdotool", {"windowraise", window.id}); }

std::optional<ScreenWindow> Rig::awaitWindow(const std::string& title, std::chrono::milliseconds limit) {
    std::optional<ScreenWindow> window;
    // Each look stores its result, so the window returned is the one that ended the wait, and
    // nothing is returned after a timeout.
    test::eventually([&] { return (window = findWindow(title)).has_value(); }, limit);
    return window;
}

bool Rig::awaitNoWindow(const std::string& title, std::chrono::milliseconds limit) {
    return test::eventually([&] { return !findWindow(title).has_value(); }, limit);
}

std::optional<platform::WindowInfo> Rig::awaitEndpoint(const std::string& className, std::chrono::milliseconds limit) {
    std::optional<platform::WindowInfo> window;
    test::eventually([&] { return (window = platform::findWindowByClass(className)).has_value(); }, limit);
    return window;
}

std::optional<QImage> Rig::awaitSettled(const QRect& area, std::chrono::milliseconds limit) {
    QImage last;
    const bool settled = test::eventually(
        [&] {
            const QImage next = display_.grab().copy(area);
            // The first look compares with a null image and so cannot match: at least two are
            // needed. A window not painted yet can also look the same twice, which is why a
            // picture that is half black or more does not count.
            const bool same = next == last && test::blackShare(next) < 0.5;
            last = next;
            return same;
        },
        limit);
    return settled ? std::optional<QImage>(last) : std::nullopt;
}

QImage Rig::screenshot(const std::string& step) {
    // The folder lies beside the program folder of the build, not in the rig's temporary one, so
    // the pictures outlive the rig. Name "login" and step "typed" give login-typed.png.
    const fs::path file =
        platform::programFolder().parent_path() / "integration-screens" / (name_ + "-" + step + ".png");
    QImage screen = display_.saveScreenshot(file);
    std::printf("screenshot: %s\n", file.c_str());
    return screen;
}

platform::InputPlayer& Rig::input() {
    // The connection to the rig's screen is opened at the first key or click. The player works on
    // inputDisplay_, which is declared before input_ and therefore destroyed after it.
    if (!input_) {
        inputDisplay_ = std::make_unique<platform::XDisplay>(display_.name());
        input_ = std::make_unique<platform::InputPlayer>(*inputDisplay_);
    }
    return *input_;
}

void Rig::click(QPoint at) {
    // Goes to the spot with no button down, then presses and releases there; the first argument is
    // the button state.
    input().pointer(0, at.x(), at.y());
    input().pointer(1, at.x(), at.y());
    input().pointer(0, at.x(), at.y());
}

void Rig::type(const std::string& ascii) {
    for (const char c : ascii) {
        // Printable ASCII characters have X key symbols of the same value, 'a' being 0x61, so no
        // table is needed. That does not hold for control characters: Enter goes through
        // kReturnKey.
        pressKey(static_cast<unsigned char>(c));
    }
}

void Rig::pressKey(uint32_t keysym) {
    input().key(keysym, true);
    input().key(keysym, false);
}

std::optional<ScreenWindow> Rig::awaitLogInWindow() {
    logInWindow_ = awaitWindow("^Veskor$");
    if (!logInWindow_) {
        return std::nullopt;
    }
    const std::optional<QImage> painted = awaitSettled(logInWindow_->area);
    if (!painted) {
        return std::nullopt;
    }
    // Kept for awaitBackAtLogInWindow(), which compares the screen with it. It has to be taken
    // before anything is typed.
    firstLogIn_ = *painted;
    return logInWindow_;
}

std::optional<ScreenWindow> Rig::startFromShortcut() {
    startProgram("Pivarel");
    // Shows that Pivarel has reached the gateway before the wait for the window begins. service()
    // throws std::logic_error when startService() was not called.
    if (!service().output().awaitLine("gateway 684 ")) {
        return std::nullopt;
    }
    return awaitLogInWindow();
}

bool Rig::startAndLogIn(const std::string& id) {
    const std::optional<ScreenWindow> window = startFromShortcut();
    if (!window) {
        return false;
    }
    logIn(*window, id, "secret");
    // Both have to come, in this order: the request in service-sim's output, then the connecting
    // window. Each wait has a limit of its own, and the second is skipped when the first fails.
    return service().output().awaitLine("CMD=RequestSeed") && awaitWindow("^원격지 컴퓨터 연결중$");
}

void Rig::logIn(const ScreenWindow& window, const std::string& id, const std::string& password) {
    // The ID box and the password field of the skinned window.
    click(window.area.topLeft() + QPoint(110, 138));
    type(id);
    click(window.area.topLeft() + QPoint(110, 167));
    type(password);
    pressKey(kReturnKey);
}

bool Rig::awaitBackAtLogInWindow() {
    // Without an earlier awaitLogInWindow() that found the window there is nothing to compare
    // with, and the answer is false.
    if (!logInWindow_ || !awaitWindow("^Veskor$")) {
        return false;
    }
    return test::eventually(
        [&] { return test::samePixelShare(firstLogIn_, display_.grab().copy(logInWindow_->area)) > 0.9; });
}

}  // namespace rurovaz::integration
