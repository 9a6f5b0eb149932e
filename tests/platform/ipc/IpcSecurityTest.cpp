// Other users must not reach our pipes, mailslots and windows. These tests run
// as root, so that a child can become the unprivileged user "nobody".
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/ipc/Mailslot.h"
#include "platform/ipc/NamedPipe.h"
#include "platform/ipc/WindowEndpoint.h"
#include "tests/platform/ipc/IpcTestFolder.h"
#include "tests/platform/ipc/NullWindowHandler.h"
#include "tests/support/ChildProcess.h"

namespace rurovaz::platform {
namespace {

namespace fs = std::filesystem;
using test::ChildOptions;
using test::ChildProcess;
using test::IpcTestFolder;

// Serves as both the user and the group id when the child gives up root.
constexpr uid_t kNobody = 65534;

sockaddr_un addressOf(const fs::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The structure starts out zeroed and the last byte is never written, so the path stays
    // terminated even when it has to be cut to fit.
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    return address;
}

class IpcSecurityTest : public IpcTestFolder {
protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test's body from running, so nothing below has to ask
        // again whether it is root.
        if (::geteuid() != 0) {
            GTEST_SKIP() << "needs root, to run a process as another user";
        }
    }
};

TEST_F(IpcSecurityTest, AnotherUserCannotReachPipesMailslotsOrWindows) {
    // Let everyone through the test's own folder, so that only the runtime folder keeps them out.
    fs::permissions(runtimeDir_.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    PipeServer pipe("master1");
    MailslotReader mailslot("Quorbel_Log");
    test::NullWindowHandler handler;
    WindowEndpoint window("Lanmara", "Lanmara", handler);

    // The addresses are built before the fork, so the child finds them ready in its copy of the
    // memory and need not allocate. The mailslot is a datagram socket, and connecting with another
    // type would fail for that reason instead of for the permissions.
    const struct {
        sockaddr_un address;
        int type;
    } targets[] = {
        {addressOf(pipe.path()), SOCK_STREAM},
        {addressOf(mailslot.path()), SOCK_DGRAM},
        {addressOf(window.path()), SOCK_STREAM},
    };
    constexpr size_t kTargets = sizeof(targets) / sizeof(targets[0]);
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only async-signal-safe calls here: the parent has threads.
        int errors[kTargets] = {};
        // The order matters: setuid comes last because it gives up the right to change the groups.
        // Without setgroups the child would keep root's supplementary groups and might get in
        // through one of them.
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
            ::_exit(1);
        }
        for (size_t i = 0; i < kTargets; ++i) {
            const int fd = ::socket(AF_UNIX, targets[i].type, 0);
            const bool connected =
                ::connect(fd, reinterpret_cast<const sockaddr*>(&targets[i].address), sizeof(targets[i].address)) == 0;
            // A connection that succeeds is recorded as 0, so the parent's comparison with EACCES
            // fails for that target.
            errors[i] = connected ? 0 : errno;
        }
        // Three ints are far below the size up to which a pipe write is atomic, so the report
        // arrives whole.
        const bool written = ::write(report[1], errors, sizeof(errors)) == static_cast<ssize_t>(sizeof(errors));
        ::_exit(written ? 0 : 1);
    }
    ::close(report[1]);
    int errors[kTargets] = {};
    // The parent has closed its own write end, so a child that exits without reporting ends this
    // read with 0 instead of leaving it blocked. The size is checked further down, once the child
    // has been waited for.
    const ssize_t size = ::read(report[0], errors, sizeof(errors));
    ::close(report[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_EQ(size, static_cast<ssize_t>(sizeof(errors))) << "the child could not become nobody";
    for (size_t i = 0; i < kTargets; ++i) {
        // Only EACCES shows that the permissions kept the child out; ENOENT or ECONNREFUSED would
        // mean that nothing was there to reach.
        EXPECT_EQ(errors[i], EACCES) << targets[i].address.sun_path;
    }
}

TEST_F(IpcSecurityTest, ServersDropClientsOfAnotherUser) {
    // The servers run as nobody in nobody's runtime folder; root can still connect
    // there, which is what the servers' own check of the peer is for.
    ASSERT_EQ(::chown(runtimeDir_.path().c_str(), kNobody, kNobody), 0);
    // The line "ready" comes after the server object has been built, so reading it first keeps the
    // connect below from running too early.
    ChildProcess pipeServer("ipc_peer", ChildOptions::piped({"pipe-server", "master1"}, kNobody));
    ASSERT_EQ(pipeServer.readLine(), "ready");
    ChildProcess window("ipc_peer", ChildOptions::piped({"window", "Lanmara", "Lanmara"}, kNobody));
    ASSERT_EQ(window.readLine(), "ready");

    const fs::path pipePath = runtimeRoot() / "pipe" / "master1";
    // The window's socket name holds the process id, so the path can be put together only after
    // the child has started.
    const fs::path windowPath = runtimeRoot() / "window" / ("Lanmara@" + std::to_string(window.pid()));
    const struct {
        ChildProcess& server;
        fs::path path;
        std::string logLine;
    } cases[] = {
        {pipeServer, pipePath, "pipe " + pipePath.string() + ": dropped a client of user 0"},
        {window, windowPath, "window Lanmara: dropped a request of user 0"},
    };
    for (const auto& guarded : cases) {
        SCOPED_TRACE(guarded.path);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_un address = addressOf(guarded.path);
        // The connection itself must succeed, since root passes the folder's permissions; only the
        // server can then turn the client away.
        ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
        // The server names user 0 because this test connects as root. Waiting for the line shows
        // that the drop came from the check of the user.
        guarded.server.readUntil(guarded.logLine);
        char reply[64];
        // A result of 0 is the orderly end of the stream, which means the server closed the
        // connection without sending a byte.
        EXPECT_EQ(::recv(fd, reply, sizeof(reply), 0), 0) << "a dropped client is still connected";
        ::close(fd);
    }
}

}  // namespace
}  // namespace rurovaz::platform
