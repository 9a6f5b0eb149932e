/*
 * Runs one log-in attempt on its own thread: gateway lookup, connection to the main server, log-in
 * command, then a loop that reads frames and dispatches them back into this object until an
 * exception ends it. Outcomes reach the window as posted event codes. Other threads call in at the
 * same time, so addresses and texts are guarded by fieldsMutex_, helper threads by helpersMutex_,
 * and timed waits share waitMutex_ and waitChanged_. start() must fill in the log-in before the
 * thread runs, and onStop() sets its flags before it wakes waiters and closes the channel.
 */
#include "launcher/engine/CMainServerConnection.h"

#include <time.h>

#include <algorithm>
#include <cstdio>

#include "common/cipher/Md5Digest.h"
#include "common/contracts/WindowNames.h"
#include "common/core/Log.h"
#include "common/frame/FrameReader.h"
#include "common/text/PaddedId.h"
#include "launcher/engine/ConnectRoute.h"
#include "launcher/engine/FileModuleWatch.h"
#include "launcher/engine/HandOverWriter.h"
#include "launcher/engine/KeepAlive.h"
#include "launcher/engine/LauncherPipeServer.h"
#include "launcher/engine/ListeningTest.h"
#include "launcher/engine/ProgramRunner.h"
#include "platform/ipc/WindowTarget.h"

namespace rurovaz::launcher {
namespace {

using std::chrono::milliseconds;

// The code of every command sent from here except the log-in, which has its own; the command's
// name then travels in the "CMD" field.
constexpr int kCommand = 664;
constexpr int kLogin = 670;
constexpr const char* kServiceWord = "rurovaz";
constexpr const char* kFileModule = "Tobrel.exe";

// The system's millisecond timer as decimal text; never the same twice in
// one process, so two connections made in one millisecond get two pipes.
std::string newPipeId() {
    static std::mutex mutex;
    static uint64_t last = 0;
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    // Whole milliseconds: 12 s and 345678901 ns give 12345.
    uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000 + static_cast<uint64_t>(now.tv_nsec) / 1000000;
    std::lock_guard<std::mutex> guard(mutex);
    // Only the low 32 bits of the timer count. With `last` at 1000, a second call in the same
    // millisecond gets 1001. After the 32-bit value wraps to a small number, the IDs go on from
    // `last` one by one, since `last` itself is 64 bits wide. The same test covers a thread that
    // read the clock earlier but took the lock later.
    ms = static_cast<uint32_t>(ms) <= last ? last + 1 : static_cast<uint32_t>(ms);
    last = ms;
    return std::to_string(ms);
}

// Gives 0 for an exception that carries no system error number, so the log lines can print a
// number either way.
int errorOf(const Exception& e) {
    const auto* system = dynamic_cast<const SystemError*>(&e);
    return system ? system->errorNumber() : 0;
}

// Runs one piece of work on its own thread; the work checks the connection's stop itself.
class WorkThread : public Thread {
public:
    explicit WorkThread(std::function<void()> work) : work_(std::move(work)) {}
    // Joined here and not in the base class: by then work_ and this run() would be gone while the
    // thread might still be using them.
    ~WorkThread() override { stopAndJoin(); }

protected:
    void run() override { work_(); }

private:
    std::function<void()> work_;
};

// A failed listing counts as "no window", so a caller that polls tries again instead of ending
// with an exception.
bool daemonWindowExists() {
    try {
        return platform::findWindowByClass(window_name::kViewerListeningClass).has_value();
    } catch (const Exception& e) {
        Log::write("windows not listed: %s", e.what());
        return false;
    }
}

}  // namespace

CMainServerConnection::CMainServerConnection(LauncherContext& context, int serviceType, std::string viewerFileName)
    : context_(context),
      serviceType_(serviceType),
      viewerFileName_(std::move(viewerFileName)),
      pipeId_(newPipeId()),
      channel_(FrameCodec(context.settings), context.clock),
      gateway_(context.settings, context.registry) {
    gateway_.loadGatewayAddress();
    // Left empty when the context supplies no function. The text is fixed from here on, so later
    // code reads it without a lock.
    localAddress_ = context_.localAddress ? context_.localAddress() : std::string();
    if (localAddress_.size() > service::kMaxAddressLength) {
        localAddress_.resize(service::kMaxAddressLength);
    }
    // Comes last because the server is given the pipe ID, the session state and the window, and
    // its thread may use them as soon as it is resumed.
    pipeServer_ = std::make_unique<LauncherPipeServer>(pipeId_, session_, context_.window);
    pipeServer_->resume();
}

// The connection thread ends first, since it is one of those that create helpers. The helpers are
// then destroyed with helpersMutex_ held, so work that runs on a helper must not take that mutex:
// the join would wait for a thread that waits for the lock.
CMainServerConnection::~CMainServerConnection() {
    stopAndJoin();
    std::lock_guard<std::mutex> guard(helpersMutex_);
    viewerEnd_.reset();
    listeningTest_.reset();
    fileModuleWatch_.reset();
    keepAlive_.reset();
    pipeServer_.reset();
}

std::string CMainServerConnection::digestHex(std::string_view password) {
    const Md5Digest::Bytes digest = Md5Digest::compute(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(password.data()), password.size()));
    std::string hex;
    for (uint8_t byte : digest) {
        // Two digits and the terminating zero. The fixed width keeps leading zeros: byte 10
        // becomes "0a", and 16 bytes make 32 digits.
        char two[3];
        std::snprintf(two, sizeof two, "%02x", byte);
        hex += two;
    }
    return hex;
}

bool CMainServerConnection::start(std::string_view id, std::string_view password) {
    // One log-in per connection: a second start must not touch the first one's state.
    if (started_.exchange(true)) {
        return false;
    }
    // Both texts are cut before the padded ID and the digest are made from them, so two passwords
    // that agree in their first 31 bytes give the same digest.
    id = id.substr(0, kMaxLoginText);
    password = password.substr(0, kMaxLoginText);
    session_.setLoginId(std::string(id));
    paddedId_ = rurovaz::paddedId(id);
    password_ = std::string(password);
    passwordDigest_ = digestHex(password);
    session_.stopRequested = false;
    // Must stay last: run() reads the padded ID and the digest without a lock, which works because
    // they are complete before the thread starts and are not changed afterwards.
    return resume();
}

std::string CMainServerConnection::messageText() const {
    std::lock_guard<std::mutex> guard(fieldsMutex_);
    return messageText_;
}

// Copies everything under one lock, so the caller gets addresses from a single moment and can
// build its arguments without holding the mutex.
ViewerAddressing CMainServerConnection::addressing() const {
    std::lock_guard<std::mutex> guard(fieldsMutex_);
    return ViewerAddressing{
        pipeId_, paddedId_, ownOuterAddress_, agentAddress_, servers_.relayServer, context_.settings.ports.agent};
}

void CMainServerConnection::run() {
    try {
        // The lookup fills a local copy first; fieldsMutex_ is then held for the assignment alone
        // and not during network traffic.
        service::ServerAddresses servers;
        gateway_.lookUp(channel_, paddedId_, servers);
        {
            std::lock_guard<std::mutex> guard(fieldsMutex_);
            servers_ = servers;
        }
        // The same channel object serves the gateway and then the main server, so the first
        // connection has to be closed before connectToMainServer() opens the next.
        channel_.shutdownAndClose();
        context_.clock.sleepFor(milliseconds(10));
        // Reached only after a successful lookup, so a gateway that failed is not stored. An
        // exception from the storing itself also ends the attempt as kGatewayFailed.
        gateway_.storeGatewayAddress();
    } catch (const Exception& e) {
        channel_.shutdownAndClose();
        Log::write("메인서버랑 연결 Error = %s , %d\n", e.what(), errorOf(e));
        post(launcher_event::kGatewayFailed);
        return;
    }
    try {
        connectToMainServer();
    } catch (const Exception& e) {
        channel_.shutdownAndClose();
        Log::write("메인서버랑 연결 Error = %s , %d\n", e.what(), errorOf(e));
        post(launcher_event::kMainServerUnreachable);
        return;
    }
    try {
        SendWantConnectCmd(false);
    } catch (const Exception& e) {
        Log::write("SendWantConnectCmd() Error = %s , %d\n", e.what(), errorOf(e));
        post(launcher_event::kConnectionLost);
        return;
    }
    // Needs no try block: the loop catches the exceptions of the library's type itself and turns
    // them into events.
    receiveLoop();
}

void CMainServerConnection::connectToMainServer() {
    std::string address;
    {
        std::lock_guard<std::mutex> guard(fieldsMutex_);
        address = servers_.mainServer;
    }
    const uint16_t port = context_.settings.ports.main;
    const bool noDelay = channel_.open(address, port, "server");
    Log::write("서버 연결 성공 (%s:%d)", address.c_str(), static_cast<int>(port));
    // A connection without the no-delay option counts as failed although it is open: run() catches
    // this, closes the channel and posts kMainServerUnreachable.
    if (!noDelay) {
        throw Exception("Nagle's algorithm 비활성화 실패");
    }
}

// Lets a send failure through to the caller, unlike SendLogOutCmd(). The digest is sent in place
// of the password, and `force` changes nothing but CertType, from "10" to "11".
void CMainServerConnection::SendWantConnectCmd(bool force) {
    {
        std::lock_guard<std::mutex> guard(fieldsMutex_);
        behindNat_ = false;
    }
    CommandBuffer login(kLogin);
    login.append("IP", localAddress_)
        .append("CertType", force ? "11" : "10")
        .append("QoraCID", paddedId_)
        .append("PW", passwordDigest_)
        .append("ServiceType", kServiceWord)
        .append("MobileType", "PC");
    channel_.send(login);
}

// A failure is only logged, because onStop() calls this and must carry on with the rest of the
// shutdown.
void CMainServerConnection::SendLogOutCmd() {
    try {
        channel_.send(CommandBuffer(kCommand).append("CMD", "ClientLogout"));
    } catch (const Exception& e) {
        Log::write("SendLogOutCmd() 에러 %s", e.what());
    }
}

void CMainServerConnection::receiveLoop() {
    // The reader asks for bytes through this function, so an error while receiving comes out of
    // reader.next() and ends the loop below.
    FrameReader reader(channel_.codec(), [this](std::span<char> out) { channel_.receiveExactly(out); });
    try {
        for (;;) {
            // The handlers run inside this call, on the connection thread. While one of them
            // sleeps no further frame is read, and an exception it lets out ends the session like
            // a lost connection.
            dispatchMainServerFrame(reader.next(), *this);
        }
    } catch (const Exception& e) {
        // The exception's text doubles as the server's verdict: three known words have their own
        // event, and any other text is treated as the end of the connection.
        const std::string reason = e.message();
        if (reason == "PW_FAIL") {
            post(launcher_event::kPasswordRefused);
        } else if (reason == "DONT_EXIST") {
            post(launcher_event::kRefused);
        } else if (reason == "CLIENT_ANOTHER") {
            post(launcher_event::kReplacedByAnotherOperator);
        } else {
            const bool stopRequested = session_.stopRequested.load();
            Log::write("소켓 종료 %d %s", stopRequested ? 1 : 0, reason.c_str());
            // Closing the channel during a stop can end the loop too; the flag keeps that from
            // being shown to the operator as a lost connection.
            if (!stopRequested) {
                post(launcher_event::kConnectionLost);
            }
        }
    }
}

void CMainServerConnection::loginAccepted(bool late, const std::string& ownOuterAddress,
                                          const std::string& agentAddress) {
    post(launcher_event::kLoginAccepted);
    if (late) {
        context_.clock.sleepFor(milliseconds(2000));
    }
    channel_.send(CommandBuffer(kCommand).append("CMD", "ClientLogin"));
    context_.clock.sleepFor(milliseconds(100));
    startKeepAlive();
    {
        std::lock_guard<std::mutex> guard(fieldsMutex_);
        ownOuterAddress_ = ownOuterAddress;
        // True when the outer address reported by the server differs from the one this PC found
        // for itself; chooseConnectRoute() gets it as one of its facts.
        behindNat_ = ownOuterAddress_ != localAddress_;
        agentAddress_ = agentAddress;
    }
    channel_.send(CommandBuffer(kCommand)
                      .append("CMD", "RequestSeed")
                      .append("ViewConnectedWnd", viewConnectedWindow_ ? "1" : "0"));
    // Set before the window hears of it, so a viewer it starts at once is accepted.
    session_.loggedIn = true;
    post(launcher_event::kLoginFinished);
}

// Posts no event of its own; the text waits for messageText(), which another thread may call,
// hence the lock.
void CMainServerConnection::loginRefused(const std::string& shownText) {
    session_.loggedIn = false;
    std::lock_guard<std::mutex> guard(fieldsMutex_);
    messageText_ = shownText;
}

void CMainServerConnection::loginInUse() { post(launcher_event::kAlreadyInUse); }

void CMainServerConnection::showProcessList(const std::string& body) {
    // Stored before the event is posted, so the window finds the new names when it reacts.
    processes_.store(body);
    post(launcher_event::kShowProcessList);
}

void CMainServerConnection::processKilled() {
    context_.clock.sleepFor(milliseconds(100));
    post(launcher_event::kRefreshProcessList);
}

void CMainServerConnection::connectMe(const std::optional<std::string>& agentOuterAddress) {
    ConnectMeFacts facts;
    {
        // One consistent copy of the facts, so that the lock is free during the direct test. A
        // missing outer address is stored as empty text, but the route choice still sees that it
        // was missing.
        std::lock_guard<std::mutex> guard(fieldsMutex_);
        agentOuterAddress_ = agentOuterAddress.value_or("");
        facts.agentOuterAddress = agentOuterAddress;
        facts.localAddress = localAddress_;
        facts.ownOuterAddress = ownOuterAddress_;
        facts.behindNat = behindNat_;
        facts.agentAddress = agentAddress_;
    }
    switch (chooseConnectRoute(facts)) {
        case ConnectRoute::Relay:
            startViewer(ViewerMode::Relay);
            return;
        case ConnectRoute::DirectTest:
            // A passed test is only reported and starts no viewer here. A failed one leaves the
            // switch and goes on to the listening test, as the third route does directly.
            if (directTest(facts.agentAddress, context_.settings.ports.agent, context_.clock)) {
                sendDirectTestReport();
                return;
            }
            break;
        case ConnectRoute::ListeningTest:
            break;
    }
    startListeningTest();
}

void CMainServerConnection::sendDirectTestReport() {
    channel_.send(CommandBuffer(kCommand).append("CMD", "DisconnectTestSocket").append("USEDRIVER", useDriverText()));
}

void CMainServerConnection::sendTryConnectMe() {
    channel_.send(CommandBuffer(kCommand).append("CMD", "TryConnectMe").append("IP", localAddress_));
}

void CMainServerConnection::startListeningTest() {
    ListeningTest::Setup setup;
    setup.listenAddress = context_.listenAddress;
    setup.port = context_.settings.ports.agent;
    setup.token = context_.settings.listenToken;
    setup.clock = &context_.clock;
    // An exception stops here, so a failed send does not break the test that calls this; the test
    // simply goes on.
    setup.announce = [this] {
        try {
            sendTryConnectMe();
        } catch (const Exception& e) {
            Log::write("TryConnectMe not sent: %s", e.what());
        }
    };
    // Both outcomes start a viewer, with the relay as the fallback. startViewer() takes
    // fieldsMutex_ and waitMutex_ but never helpersMutex_, which is held while an older test is
    // being destroyed.
    setup.finished = [this](bool passed) {
        if (passed) {
            context_.clock.sleepFor(milliseconds(250));
            startViewer(ViewerMode::Listening);
        } else {
            Log::write("Relay로 실행\n");
            startViewer(ViewerMode::Relay);
        }
    };
    std::lock_guard<std::mutex> guard(helpersMutex_);
    // A test still running from an earlier "ConnectMe" ends first, at once.
    listeningTest_.reset();
    listeningTest_ = std::make_unique<ListeningTest>(std::move(setup));
    listeningTest_->resume();
}

void CMainServerConnection::startViewer(ViewerMode mode) {
    std::string arguments;
    try {
        arguments = viewerArguments(mode, addressing());
    } catch (const Exception& e) {
        Log::write("%s", e.what());
    }
    if (!launchViewer(arguments)) {
        return;
    }
    // Set only after the program was started, because endViewer() waits for a check-in when it
    // finds this flag.
    session_.viewerStarted = true;
    // Only in this mode must the other side be told to connect, and not before the viewer is
    // listening.
    if (mode == ViewerMode::Listening) {
        announceListeningViewer();
    }
}

bool CMainServerConnection::launchViewer(const std::string& arguments) {
    // Written before the program starts, as the arguments travel in this file and the command line
    // stays empty.
    writeHandOverFile(context_.handOverFile, context_.settings.cipher, arguments);
    try {
        context_.programs.start(viewerFileName_, "");
    } catch (const Exception& e) {
        Log::write("뷰어를 실행할수 없습니다.");
        Log::write("%s", e.what());
        post(launcher_event::kViewerStartFailed);
        return false;
    }
    return true;
}

void CMainServerConnection::announceListeningViewer() {
    // With the default limit of 30000 ms this looks for the window about 300 times, and a stop
    // ends the wait early.
    pollUntil(milliseconds(100), context_.daemonWaitLimit,
              [this] { return session_.stopRequested.load() || daemonWindowExists(); });
    // A stop is told apart from a timeout: it ends quietly, while the timeout below posts an
    // event.
    if (session_.stopRequested) {
        return;
    }
    // Looked up once more because pollUntil() returns the number of waits, not whether its
    // condition was met.
    if (!daemonWindowExists()) {
        // The operator would wait in front of the connecting window for ever.
        Log::write("RemoteViewer Daemon 대기 시간 초과\n");
        post(launcher_event::kViewerStartFailed);
        return;
    }
    Log::write("RemoteViewer Daemon 실행됨\n");
    context_.clock.sleepFor(milliseconds(1000));
    try {
        channel_.send(CommandBuffer(kCommand)
                          .append("CMD", "ConnectMe")
                          .append("IP", localAddress_)
                          .append("USEDRIVER", useDriverText())
                          .append("AgentID", paddedId_)
                          .append("CID", paddedId_));
    } catch (const Exception& e) {
        Log::write("ConnectMe not sent: %s", e.what());
    }
}

void CMainServerConnection::startSecondMonitorViewer() {
    std::string arguments;
    try {
        arguments = secondMonitorArguments(addressing());
    } catch (const Exception& e) {
        Log::write("%s", e.what());
    }
    // Unlike startViewer(), this leaves viewerStarted as it is, so this viewer alone does not make
    // endViewer() wait for a check-in.
    launchViewer(arguments);
}

void CMainServerConnection::reportRelayConnected(bool secondMonitor) {
    Log::write(secondMonitor ? "서브 모니터 뷰어 릴레이 서버 연결 성공" : "뷰어 릴레이 서버 연결 성공");
    try {
        channel_.send(CommandBuffer(kCommand)
                          .append("CMD", "ConnectRelayServer")
                          .append("USEDRIVER", useDriverText())
                          .append("RelayID", secondMonitor ? secondMonitorId(paddedId_) : paddedId_));
    } catch (const Exception& e) {
        Log::write("ConnectRelayServer not sent: %s", e.what());
    }
}

void CMainServerConnection::startFileModule() {
    std::string relayServer;
    {
        std::lock_guard<std::mutex> guard(fieldsMutex_);
        relayServer = servers_.relayServer;
    }
    // Reads as "/relay", the padded ID, then the relay server and the file port joined by a colon.
    // The server is copied under the lock above because the connection thread writes it.
    const std::string commandLine =
        "/relay " + paddedId_ + " " + relayServer + ":" + std::to_string(context_.settings.ports.file);
    try {
        context_.programs.start(kFileModule, commandLine);
    } catch (const Exception& e) {
        Log::write("file module not started: %s", e.what());
        return;
    }
    context_.clock.sleepFor(milliseconds(500));
    Log::write("파일전송프로그램 실행됨");
    std::lock_guard<std::mutex> guard(helpersMutex_);
    // The old watch is destroyed before the new one is built; a plain assignment would let both
    // exist for a moment.
    fileModuleWatch_.reset();
    fileModuleWatch_ =
        std::make_unique<FileModuleWatch>(paddedId_, context_.clock, [this] { post(launcher_event::kSessionEnded); });
    fileModuleWatch_->resume();
}

void CMainServerConnection::endViewer() {
    if (session_.viewerStarted) {
        // A viewer that has not checked in yet would start after the kill; a
        // stopped connection takes no check-in any more, so waiting is over.
        pollUntil(milliseconds(1), context_.daemonWaitLimit,
                  [this] { return session_.viewerAccepted.load() || session_.stopRequested.load(); });
    }
    // The process is found by its file name, since launchViewer() keeps no handle of what it
    // started.
    if (context_.programs.terminateFirstByImageName(viewerFileName_)) {
        Log::write("프로세스 종료");
    }
}

void CMainServerConnection::endViewerInBackground(std::function<void()> ended) {
    std::lock_guard<std::mutex> guard(helpersMutex_);
    viewerEnd_.reset();
    // `ended` runs on this helper thread, so it must not call endViewerInBackground() again: the
    // reset above would make the thread join itself.
    viewerEnd_ = std::make_unique<WorkThread>([this, ended = std::move(ended)] {
        endViewer();
        if (ended) {
            ended();
        }
    });
    viewerEnd_->resume();
}

void CMainServerConnection::refreshProcessList() {
    // Emptied before the request goes out, so names from an earlier answer are not taken for the
    // new one.
    processes_.clear();
    try {
        channel_.send(CommandBuffer(kCommand).append("CMD", "ProcessList"));
    } catch (const Exception& e) {
        Log::write("ProcessList not sent: %s", e.what());
    }
}

void CMainServerConnection::killRemoteProcess(const std::string& name) {
    try {
        channel_.send(CommandBuffer(kCommand).append("CMD", "KillProcess").append("Name", name));
    } catch (const Exception& e) {
        Log::write("KillProcess not sent: %s", e.what());
    }
}

void CMainServerConnection::startKeepAlive() {
    std::lock_guard<std::mutex> guard(helpersMutex_);
    // Checked with helpersMutex_ held. onStop() sets the flag before it takes the same mutex to
    // fetch the keep-alive, so either the stop is seen here or the new keep-alive is seen there.
    if (session_.stopRequested) {
        // A stop has begun: it must not leave a fresh keep-alive behind it.
        return;
    }
    keepAlive_.reset();
    // The callback lets the keep-alive wake waits in pollUntil(), such as the one in onStop() that
    // watches for its end.
    keepAlive_ = std::make_unique<KeepAlive>(channel_, context_.clock, [this] { notifyWaiters(); });
    keepAlive_->resume();
}

// The empty locked block matters: a waiter holds waitMutex_ from its check of the condition until
// it sleeps. Taking the mutex once puts the notification after that point; without it the wake-up
// could be missed until the interval ends.
void CMainServerConnection::notifyWaiters() {
    { std::lock_guard<std::mutex> guard(waitMutex_); }
    waitChanged_.notify_all();
}

// `done` is called with waitMutex_ held, so it must not call notifyWaiters(). If it holds at the
// start, nothing is waited for and the result is 0.
int CMainServerConnection::pollUntil(milliseconds interval, milliseconds limit, const std::function<bool()>& done) {
    Clock& clock = context_.clock;
    const Clock::TimePoint deadline = clock.now() + limit;
    int waits = 0;
    std::unique_lock<std::mutex> lock(waitMutex_);
    while (!done()) {
        const Clock::TimePoint now = clock.now();
        if (now >= deadline) {
            break;
        }
        // The last wait is shortened to the deadline: an interval of 100 ms and a limit of 250 ms
        // wait until 100, 200 and 250, which returns 3 if the condition never holds.
        clock.waitUntil(lock, waitChanged_, std::min(now + interval, deadline), done);
        ++waits;
    }
    return waits;
}

void CMainServerConnection::onStop() {
    // The flags come before the wake-up, so that a waiter which checks its condition again finds
    // the stop and leaves.
    session_.loggedIn = false;
    session_.stopRequested = true;
    notifyWaiters();
    if (pipeServer_) {
        pipeServer_->requestStop();
    }
    // The log-out needs an open channel, so it goes before closeForGood(), with a short pause
    // between the two.
    if (channel_.isOpen()) {
        SendLogOutCmd();
        context_.clock.sleepFor(milliseconds(50));
    }
    // Taken out under the lock: a log-in answer on the connection thread may
    // replace the keep-alive while this stop waits for it.
    std::unique_ptr<KeepAlive> keepAlive;
    {
        std::lock_guard<std::mutex> guard(helpersMutex_);
        keepAlive = std::move(keepAlive_);
    }
    if (keepAlive) {
        keepAlive->requestStop();
        // Bounded to 2 seconds, at most about ten waits of 200 ms, though a notification can end
        // it sooner. The lock is already released, so startKeepAlive() is not held up meanwhile.
        pollUntil(milliseconds(200), milliseconds(2000), [&keepAlive] { return !keepAlive->isRunning(); });
    }
    {
        std::lock_guard<std::mutex> guard(helpersMutex_);
        if (fileModuleWatch_) {
            // Only asked to stop; the object stays until the destructor or a newer watch replaces
            // it.
            fileModuleWatch_->requestStop();
        }
    }
    channel_.closeForGood();
    // Gives the connection thread up to 10 seconds to leave run() after its channel was closed.
    // Nothing here notifies waiters of that, hence the short 10 ms interval.
    const int waits = pollUntil(milliseconds(10), milliseconds(10000), [this] { return !isActive(); });
    Log::write("Waiting Count = %d", waits);
}

}  // namespace rurovaz::launcher
