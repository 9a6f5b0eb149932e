/*
 * Tests windows as other processes see them: finding them, sending requests, and what happens when
 * their process hangs or dies. Most windows live in an ipc_peer process that prints a line for
 * each request its handler gets, so the tests read those lines to learn what arrived and when.
 * Command kHeldCommand blocks that handler until the test writes "release", which gives a fixed
 * point for checking what waits and what does not. Request failures come back as errno values
 * through errnoOf().
 */
#include "platform/ipc/WindowEndpoint.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "platform/ipc/IpcError.h"
#include "platform/ipc/WindowTarget.h"
#include "tests/platform/ipc/IpcTestFolder.h"
#include "tests/platform/ipc/NullWindowHandler.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ManualClock.h"

namespace rurovaz::platform {
namespace {

using test::ChildOptions;
using test::ChildProcess;
using test::IpcTestFolder;

// The command that the peer's handler holds until it reads "release".
constexpr uint32_t kHeldCommand = 7777;

class WindowEndpointTest : public IpcTestFolder {
protected:
    // A peer that registered a window of that class and title.
    static std::unique_ptr<ChildProcess> startWindow(const std::string& className, const std::string& title) {
        auto peer = std::make_unique<ChildProcess>("ipc_peer", ChildOptions::piped({"window", className, title}));
        // The peer says "ready" once its window is registered, so callers can look for it without
        // polling.
        EXPECT_EQ(peer->readLine(), "ready");
        return peer;
    }

    // Throws if there is no such window, which ends the test at once instead of letting it go on
    // with an empty result.
    static WindowInfo find(const std::string& className) {
        std::optional<WindowInfo> window = findWindowByClass(className);
        if (!window) {
            throw std::runtime_error("no window of class " + className);
        }
        return *window;
    }

    // Returns 0 when the request succeeds. Only IpcError is turned into a number; other exceptions
    // pass through and fail the test.
    static int errnoOf(const std::function<void()>& request) {
        try {
            request();
        } catch (const IpcError& e) {
            return e.errorNumber();
        }
        return 0;
    }
};

TEST_F(WindowEndpointTest, FindsWindowsByClassByTitleAndByPartOfATitle) {
    auto viewer = startWindow("QORA_Viewer Daemon", "Veskor - session 1234");
    auto launcher = startWindow("Lanmara", "Lanmara");

    const std::optional<WindowInfo> byClass = findWindowByClass("QORA_Viewer Daemon");
    ASSERT_TRUE(byClass);
    EXPECT_EQ(byClass->pid, viewer->pid());
    EXPECT_EQ(byClass->title, "Veskor - session 1234");
    // A class must match as a whole: "QORA_Viewer" is only the beginning of the registered name.
    // The same holds for the title "Veskor" below.
    EXPECT_FALSE(findWindowByClass("QORA_Viewer"));

    const std::optional<WindowInfo> byTitle = findWindowByTitle("Lanmara");
    ASSERT_TRUE(byTitle);
    EXPECT_EQ(byTitle->pid, launcher->pid());
    EXPECT_EQ(byTitle->className, "Lanmara");
    EXPECT_FALSE(findWindowByTitle("Veskor"));

    // There is no search by part of a title; a caller lists the windows and filters them, as done
    // here.
    const std::vector<WindowInfo> windows = enumerateWindows();
    ASSERT_EQ(windows.size(), 2u);
    std::vector<pid_t> containing;
    for (const WindowInfo& window : windows) {
        if (window.title.find("session 1234") != std::string::npos) {
            containing.push_back(window.pid);
        }
    }
    EXPECT_EQ(containing, std::vector<pid_t>{viewer->pid()});

    // The viewer renames its window every second; finders see the new title.
    viewer->writeLine("title Veskor - session 1234 [00:01]");
    // The peer confirms the change, so the search below cannot run too early.
    viewer->readUntil("title set");
    const std::optional<WindowInfo> renamed = findWindowByTitle("Veskor - session 1234 [00:01]");
    ASSERT_TRUE(renamed);
    EXPECT_EQ(renamed->pid, viewer->pid());
}

TEST_F(WindowEndpointTest, EveryKindOfRequestReachesTheHandler) {
    auto peer = startWindow("TfrmClientMain", "Tobrel");
    WindowTarget target(find("TfrmClientMain"));
    const struct {
        const char* name;
        std::function<void(WindowTarget&)> request;
        const char* handled;
    } cases[] = {
        {"sent command", [](WindowTarget& t) { t.command(1030, Delivery::Send); }, "command 1030"},
        {"posted command", [](WindowTarget& t) { t.command(1031, Delivery::Post); }, "command 1031"},
        {"sent user message", [](WindowTarget& t) { t.userMessage(6024, 1, Delivery::Send); }, "user 6024 1"},
        {"posted user message", [](WindowTarget& t) { t.userMessage(6024, 0, Delivery::Post); }, "user 6024 0"},
        {"negative parameter", [](WindowTarget& t) { t.userMessage(6024, -2, Delivery::Send); }, "user 6024 -2"},
        {"bring to front", [](WindowTarget& t) { t.bringToFront(Delivery::Send); }, "front"},
        {"close", [](WindowTarget& t) { t.close(Delivery::Post); }, "close"},
    };
    // A post may return before its handler has run, so readLine() does the waiting. Reading one
    // line per request also keeps a late line from being taken for the next case.
    for (const auto& request : cases) {
        SCOPED_TRACE(request.name);
        request.request(target);
        EXPECT_EQ(peer->readLine(), request.handled);
    }
}

TEST_F(WindowEndpointTest, CopyDataBringsBackTheHandlersResult) {
    auto peer = startWindow("Tfrm_SoundMain", "Brindlecom Ambrix");
    WindowTarget target(find("Tfrm_SoundMain"));
    const std::string text = "81985529216486895";  // 0x0123456789ABCDEF
    const int64_t result = target.copyData(1060, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    // The peer returns the text as a number. Its eight bytes all differ, so a cut or swapped
    // result would not compare equal.
    EXPECT_EQ(result, INT64_C(0x0123456789ABCDEF));
    EXPECT_EQ(peer->readLine(), "copydata 1060 81985529216486895");
}

TEST_F(WindowEndpointTest, SendWaitsForTheHandlerWhilePostsOnlyWaitForDelivery) {
    auto peer = startWindow("Lanmara", "Lanmara");
    const WindowInfo window = find("Lanmara");

    // With manual reset the event stays set, so it can be checked after the sender has ended.
    Event sendReturned(Event::Reset::Manual);
    // The send needs its own thread, because it blocks until this thread writes "release".
    auto sender = std::async(std::launch::async, [&] {
        WindowTarget(window).command(kHeldCommand, Delivery::Send);
        sendReturned.set();
    });
    // The peer prints this line from inside the handler, so from here on the handler is known to
    // be held.
    ASSERT_EQ(peer->readLine(), "command 7777");
    // The handler is held: the send cannot have returned, and posts must still get through.
    EXPECT_FALSE(sendReturned.isSet());
    WindowTarget poster(window);
    for (uint32_t id : {2029u, 2030u, 2033u}) {
        // If a post waited for the handler, this loop would never reach the "release" below and
        // the test would hang.
        poster.command(id, Delivery::Post);
    }
    EXPECT_FALSE(sendReturned.isSet());

    peer->writeLine("release");
    // Waits for the sender's thread to end, so the event is set by the time it is checked.
    sender.get();
    EXPECT_TRUE(sendReturned.isSet());
    EXPECT_EQ(peer->readLine(), "released");
    // The posts were queued while the handler was held and must run after it, in the order they
    // were sent.
    EXPECT_EQ(peer->readLine(), "command 2029");
    EXPECT_EQ(peer->readLine(), "command 2030");
    EXPECT_EQ(peer->readLine(), "command 2033");
}

TEST_F(WindowEndpointTest, ASendGivesUpAtItsLimitOnTheSendersClock) {
    auto peer = startWindow("Lanmara", "Lanmara");
    // The limit is measured on this clock, so the test needs no real ten seconds.
    ManualClock clock;
    WindowTarget target(find("Lanmara"), clock);
    target.setResultLimit(std::chrono::seconds(10));

    auto sender =
        std::async(std::launch::async, [&] { return errnoOf([&] { target.command(kHeldCommand, Delivery::Send); }); });
    // The clock may move only once the send is under way; moved earlier, the limit could start
    // from the later time and not run out.
    ASSERT_EQ(peer->readLine(), "command 7777");
    // 11 seconds pass the limit of 10.
    clock.advance(std::chrono::seconds(11));
    EXPECT_EQ(sender.get(), ETIMEDOUT);
    peer->writeLine("release");
    // The peer outlives the sender that gave up: its handler finishes and it goes on printing.
    EXPECT_EQ(peer->readLine(), "released");
}

TEST_F(WindowEndpointTest, AWindowWhoseProcessDiedIsAnErrorAndIsSkipped) {
    auto peer = startWindow("QORA_Viewer Daemon", "Veskor");
    // Looked up before the kill, because the finders leave out windows of dead processes.
    const WindowInfo window = find("QORA_Viewer Daemon");
    peer->kill();
    ASSERT_TRUE(std::filesystem::exists(window.path)) << "a killed process leaves its socket file";

    // Both requests run while the socket file still exists. The searches that follow remove it,
    // and a connection would then fail for another reason.
    EXPECT_EQ(errnoOf([&] { WindowTarget(window).command(1030, Delivery::Send); }), ECONNREFUSED);
    EXPECT_EQ(errnoOf([&] { WindowTarget(window).command(1030, Delivery::Post); }), ECONNREFUSED);
    EXPECT_FALSE(findWindowByClass("QORA_Viewer Daemon"));
    EXPECT_TRUE(enumerateWindows().empty());
    // The searches above also clear away the dead window's file.
    EXPECT_FALSE(std::filesystem::exists(window.path));
}

TEST_F(WindowEndpointTest, AWindowThatDiesDuringASendIsAnErrorNotAHang) {
    auto peer = startWindow("Lanmara", "Lanmara");
    const WindowInfo window = find("Lanmara");
    auto sender = std::async(std::launch::async, [&] {
        return errnoOf([&] { WindowTarget(window).command(kHeldCommand, Delivery::Send); });
    });
    // The kill must wait until the command is in the handler. The connection then exists and
    // breaks with ECONNRESET; an earlier kill could give ECONNREFUSED.
    ASSERT_EQ(peer->readLine(), "command 7777");
    peer->kill();
    EXPECT_EQ(sender.get(), ECONNRESET);
}

TEST_F(WindowEndpointTest, UnregisteringRemovesTheSocketFile) {
    test::NullWindowHandler handler;
    std::filesystem::path path;
    {
        // This window belongs to the test process itself. The handler is declared before it and so
        // outlives the endpoint that refers to it.
        WindowEndpoint endpoint("Lanmara", "Lanmara", handler);
        path = endpoint.path();
        // The file name is the class, "@" and the process id, which keeps windows of the same
        // class in different processes apart.
        EXPECT_EQ(path, runtimeRoot() / "window" / ("Lanmara@" + std::to_string(::getpid())));
        EXPECT_TRUE(std::filesystem::exists(path));
        EXPECT_TRUE(findWindowByClass("Lanmara"));
    }
    // Leaving the block destroyed the endpoint, and with it the file and the entry that finders
    // see.
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(findWindowByClass("Lanmara"));
}

}  // namespace
}  // namespace rurovaz::platform
