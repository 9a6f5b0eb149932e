/*
 * Tests the named pipe server and client against each other, in one process and across processes
 * through the ipc_peer helper. The programs' messages are texts with their zero byte, built by
 * withZero() and fetched by readOnce(), where an empty string stands for the end of the connection
 * or a stop. Failures arrive as IpcError, and the tests compare its errno value because callers
 * can tell a missing pipe, a dead server and a live one apart by it.
 */
#include "platform/ipc/NamedPipe.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <future>
#include <string>

#include "platform/ipc/IpcError.h"
#include "tests/platform/ipc/IpcTestFolder.h"
#include "tests/support/ChildProcess.h"

namespace rurovaz::platform {
namespace {

using test::ChildOptions;
using test::ChildProcess;
using test::IpcTestFolder;

// A message as the programs write it: the text and its terminating zero byte.
std::string withZero(const std::string& text) { return std::string(text.c_str(), text.size() + 1); }

// Does a single read of at most 512 bytes, so it suits only short messages. A read of 0 bytes
// gives an empty string.
std::string readOnce(PipeClient& client) {
    char buffer[512];
    return std::string(buffer, client.read(buffer, sizeof(buffer)));
}

std::string readOnce(PipeServer& server) {
    char buffer[512];
    return std::string(buffer, server.read(buffer, sizeof(buffer)));
}

class NamedPipeTest : public IpcTestFolder {};

TEST_F(NamedPipeTest, ClientExchangesMessagesWithAServerProcess) {
    ChildProcess peer("ipc_peer", ChildOptions::piped({"pipe-server", "master1234"}));
    ASSERT_EQ(peer.readLine(), "ready");

    PipeClient client(R"(\\.\pipe\master1234)");
    for (const std::string message : {"checkClient:visitor@@@@", "MyMsg 1031"}) {
        const std::string sent = withZero(message);
        client.write(sent.data(), sent.size());
        EXPECT_EQ(readOnce(client), withZero("answer:" + std::string(message)));
    }
    // "client" is the line the peer prints for the connection; the first message comes after it.
    EXPECT_EQ(peer.readUntil("got MyMsg 1031"), (std::vector<std::string>{"client", "got checkClient:visitor@@@@"}));
}

TEST_F(NamedPipeTest, ServerAnswersOneClientProcessAfterAnother) {
    // The server exists before any peer starts, so a client finds the pipe at once.
    PipeServer server("-123456");
    for (const std::string round : {"1", "2"}) {
        SCOPED_TRACE(round);
        ChildProcess peer("ipc_peer", ChildOptions::piped({"pipe-client", "-123456", "checkFileTransfer" + round}));
        ASSERT_TRUE(server.waitForClient());
        EXPECT_EQ(readOnce(server), withZero("checkFileTransfer" + round));
        const std::string reply = withZero("/server 52142 #" + round);
        server.write(reply.data(), reply.size());
        EXPECT_EQ(peer.readLine(), "reply /server 52142 #" + round);
        EXPECT_EQ(peer.readLine(), "done");
        // The client has closed its end.
        EXPECT_EQ(readOnce(server), "");
        // Ends this round's connection, so that the same server object can wait for the second
        // client.
        server.disconnect();
    }
}

TEST_F(NamedPipeTest, StopEndsEveryWaitOfServerAndClient) {
    PipeServer idle("idle");
    auto waiting = std::async(std::launch::async, [&] { return idle.waitForClient(); });
    // The waiting thread may not have reached waitForClient() yet; the result must be false in
    // either order.
    idle.stop();
    EXPECT_FALSE(waiting.get());
    EXPECT_TRUE(idle.isStopped());

    PipeServer server("busy");
    // Client and server share this thread, so the constructor has to return before waitForClient()
    // accepts the connection.
    PipeClient client("busy");
    ASSERT_TRUE(server.waitForClient());
    auto serverRead = std::async(std::launch::async, [&] { return readOnce(server); });
    auto clientRead = std::async(std::launch::async, [&] { return readOnce(client); });
    server.stop();
    client.stop();
    EXPECT_EQ(serverRead.get(), "");
    EXPECT_EQ(clientRead.get(), "");
    char byte = 'x';
    try {
        // A stopped read returns 0 bytes, but a stopped write has to throw, as its data would
        // otherwise be lost unnoticed.
        server.write(&byte, 1);
        ADD_FAILURE() << "a stopped server wrote";
    } catch (const IpcError& e) {
        EXPECT_EQ(e.errorNumber(), ECANCELED);
    }
}

TEST_F(NamedPipeTest, OpeningAPipeNobodyServesFailsWithErrno) {
    try {
        PipeClient client(R"(\\.\pipe\master999)");
        ADD_FAILURE() << "opened a pipe that does not exist";
    } catch (const IpcError& e) {
        EXPECT_EQ(e.errorNumber(), ENOENT);
        // The message must name the pipe, since the errno value alone does not say which one is
        // missing.
        EXPECT_NE(e.message().find("master999"), std::string::npos) << e.message();
    }
}

TEST_F(NamedPipeTest, ReplacesTheSocketOfADeadServerButNotOfALiveOne) {
    ChildProcess peer("ipc_peer", ChildOptions::piped({"pipe-server", "master77"}));
    ASSERT_EQ(peer.readLine(), "ready");
    try {
        // The name is taken while its server lives, so a second server must fail and leave the
        // first one in place.
        PipeServer thief("master77");
        ADD_FAILURE() << "took the pipe of a live server";
    } catch (const IpcError& e) {
        EXPECT_EQ(e.errorNumber(), EADDRINUSE);
    }

    peer.kill();
    const auto socketFile = runtimeRoot() / "pipe" / "master77";
    ASSERT_TRUE(std::filesystem::exists(socketFile)) << "a killed server leaves its socket file";
    try {
        // The socket file is still there but nobody listens, hence ECONNREFUSED and not the ENOENT
        // of a missing pipe.
        PipeClient client("master77");
        ADD_FAILURE() << "reached a dead server";
    } catch (const IpcError& e) {
        EXPECT_EQ(e.errorNumber(), ECONNREFUSED);
    }

    // The new server has to replace the leftover file. The message that follows proves that
    // clients reach the successor.
    PipeServer successor("master77");
    PipeClient client("master77");
    ASSERT_TRUE(successor.waitForClient());
    const std::string message = withZero("checkClient:next");
    client.write(message.data(), message.size());
    EXPECT_EQ(readOnce(successor), message);
}

}  // namespace
}  // namespace rurovaz::platform
