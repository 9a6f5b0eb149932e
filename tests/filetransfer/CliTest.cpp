/*
 * Runs the tobrel-cli program as a child process and judges it by its exit code and what it
 * prints. A shared fixture gives each test its own temporary folder and collects a finished run's
 * output in a file; fixtures derived from it add tables of command lines. The help, usage and
 * refusal tests wait for the program to end, while the listening test reads the announced port
 * through a pipe and connects to it. A refusal needs two programs: a server started first, then
 * the command that asks it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/net/Tcp.h"
#include "tests/filetransfer/CliServer.h"
#include "tests/support/CaseName.h"
#include "tests/support/ChildProcess.h"

// tobrel-cli as its user meets it: help, where serve listens, and failures that say why.
namespace rurovaz::tobrel {
namespace {

namespace fs = std::filesystem;

using rurovaz::test::ChildOptions;
using rurovaz::test::ChildProcess;
using test::CliServer;

constexpr auto kGenerousLimit = std::chrono::seconds(60);

// The folder and the environment variables come from a base class, so they are in place before a
// test body starts a program and outlast the objects local to that body.
class TobrelCli : public ::testing::Test, protected test::ProgramFolders {
protected:
    struct Run {
        // An empty value equals no number, so a run that gave no exit code fails the comparisons
        // in the tests.
        std::optional<int> exitCode;
        std::string output;  // standard output and error
    };

    Run run(const std::vector<std::string>& arguments) {
        // The counter keeps several runs of one test apart: the first writes to output1, the
        // second to output2.
        const fs::path output = folder_.path() / ("output" + std::to_string(++runs_));
        ChildProcess cli("tobrel-cli", {.arguments = arguments, .outputFile = output, .errorsWithOutput = true});
        const auto exitCode = cli.waitExit(kGenerousLimit);
        // Read after the wait, so that a program that has ended has written all its output.
        return {exitCode, rurovaz::test::fileContents(output)};
    }

    int runs_ = 0;
};

class TobrelCliHelp : public TobrelCli, public ::testing::WithParamInterface<std::vector<std::string>> {};

TEST_P(TobrelCliHelp, PrintsTheUsageAndStartsNothing) {
    const Run help = run(GetParam());
    EXPECT_EQ(help.exitCode, 0) << help.output;
    EXPECT_NE(help.output.find("usage: tobrel-cli"), std::string::npos) << help.output;
    EXPECT_NE(help.output.find("WHOLE file system"), std::string::npos) << help.output;
    // One of the cases carries a complete serve command, so help has to win over it; a started
    // server would have announced itself with this word.
    EXPECT_EQ(help.output.find("listening"), std::string::npos) << help.output;
}

INSTANTIATE_TEST_SUITE_P(Cases, TobrelCliHelp,
                         ::testing::Values(std::vector<std::string>{"--help"}, std::vector<std::string>{"-h"},
                                           std::vector<std::string>{"--listen", "0", "serve", "--help"},
                                           std::vector<std::string>{"--connect", "127.0.0.1:1", "ls", "/", "-h"}),
                         [](const testing::TestParamInfo<std::vector<std::string>>& info) {
                             // gtest accepts only letters, digits and underscores in a case name,
                             // so the joined words go through caseName first.
                             std::string words;
                             for (const std::string& word : info.param) {
                                 words += word + " ";
                             }
                             return rurovaz::test::caseName(words);
                         });

TEST_F(TobrelCli, WrongUsageFailsWithTheUsage) {
    const Run wrong = run({"--listen", "0", "ls", "/"});
    // A wrong command line ends with 64, a refused request with 1, so the two can be told apart by
    // exit code.
    EXPECT_EQ(wrong.exitCode, 64);
    EXPECT_NE(wrong.output.find("usage: tobrel-cli"), std::string::npos) << wrong.output;
}

struct BindCase {
    const char* name;
    std::vector<std::string> options;
    bool reachableFromOtherAddresses;
};

// gtest finds this by the argument's type and prints the name instead of the raw bytes of the
// struct.
void PrintTo(const BindCase& c, std::ostream* out) { *out << c.name; }

class TobrelCliBind : public TobrelCli, public ::testing::WithParamInterface<BindCase> {};

// 127.0.0.2 is this machine too, but a socket bound to 127.0.0.1 does not take it.
TEST_P(TobrelCliBind, ServeListensOnThisMachineOnlyUnlessTold) {
    std::vector<std::string> arguments = GetParam().options;
    // Port 0 lets the system pick a free port, which is why the number has to be read from the
    // server's first line.
    arguments.insert(arguments.end(), {"--quiet", "--listen", "0", "serve"});
    ChildProcess server("tobrel-cli", ChildOptions::piped(arguments));
    const std::string line = server.readLine();
    ASSERT_TRUE(line.starts_with("listening ")) << line;
    // The prefix "listening " is ten characters long, so "listening 40123" leaves "40123".
    const auto port = static_cast<uint16_t>(std::stoul(line.substr(10)));

    // Shows that the server accepts connections at all; without it, a refusal at the second
    // address would say nothing about the bind address.
    EXPECT_TRUE(platform::connectTcp("127.0.0.1", port));
    bool reached = false;
    // A refused connection comes as a TcpError and leaves reached false. Any other error number
    // fails the test, so a different network failure does not pass for a refusal.
    try {
        reached = static_cast<bool>(platform::connectTcp("127.0.0.2", port));
    } catch (const platform::TcpError& error) {
        EXPECT_EQ(error.errorNumber(), ECONNREFUSED) << error.what();
    }
    EXPECT_EQ(reached, GetParam().reachableFromOtherAddresses);
}

INSTANTIATE_TEST_SUITE_P(Cases, TobrelCliBind,
                         ::testing::Values(BindCase{"Default", {}, false},
                                           BindCase{"AnyAddress", {"--bind", "0.0.0.0"}, true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct RefusalCase {
    const char* name;
    // "@" stands for the served folder, "#" for a local folder of the asking side.
    std::vector<std::string> command;
    const char* reason;
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class TobrelCliRefusal : public TobrelCli, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(TobrelCliRefusal, SaysWhyAndFailsWithoutChangingAnything) {
    const fs::path served = folder_.path() / "served";
    const fs::path local = folder_.path() / "local";
    fs::create_directories(served / "d");
    fs::create_directories(local);
    std::ofstream(served / "f") << "kept";
    CliServer server({});

    std::vector<std::string> arguments{"--quiet", "--connect", server.address()};
    for (std::string word : GetParam().command) {
        // Only the first character is replaced: with /t/served as the served folder, "@/f" becomes
        // "/t/served/f", and a bare "#" becomes the local folder itself.
        if (word.starts_with("@")) {
            word = served.string() + word.substr(1);
        } else if (word.starts_with("#")) {
            word = local.string() + word.substr(1);
        }
        arguments.push_back(word);
    }
    const Run refused = run(arguments);
    EXPECT_EQ(refused.exitCode, 1) << refused.output;
    EXPECT_NE(refused.output.find(GetParam().reason), std::string::npos) << refused.output;
    EXPECT_TRUE(fs::is_directory(served / "d"));
    // RemoveMissing names this file ahead of the missing one, so its survival shows that one bad
    // path keeps the whole request from removing anything.
    EXPECT_EQ(rurovaz::test::fileContents(served / "f"), "kept");
    // GetOneMissing also asks for a file that exists; the empty folder shows that this one was not
    // fetched either.
    EXPECT_EQ(std::distance(fs::directory_iterator(local), fs::directory_iterator()), 0);
}

// The reason for PutMissing lacks "on the peer", because there the missing file is on the asking
// side.
INSTANTIATE_TEST_SUITE_P(
    Cases, TobrelCliRefusal,
    ::testing::Values(
        RefusalCase{"GetMissing", {"get", "@/missing", "#"}, "/served/missing: no such file or folder on the peer"},
        RefusalCase{"GetOneMissing", {"get", "@/f", "@/missing", "#"}, "no such file or folder on the peer"},
        RefusalCase{"RemoveMissing", {"rm", "@/f", "@/missing"}, "no such file or folder on the peer"},
        RefusalCase{"RenameMissing", {"mv", "@/missing", "@/other"}, "no such file or folder on the peer"},
        RefusalCase{"PutMissing", {"put", "#/missing", "@/d"}, "no such file or folder"},
        RefusalCase{"ListMissing", {"ls", "@/missing"}, "cannot list"},
        RefusalCase{"MakeExistingFolder", {"mkdir", "@/d"}, "could not make the folder"},
        RefusalCase{"MakeFolderWithoutParent", {"mkdir", "@/none/new"}, "could not make the folder"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace rurovaz::tobrel
