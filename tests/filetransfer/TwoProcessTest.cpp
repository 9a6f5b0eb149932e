/*
 * Runs the command-line program as real child processes and compares whole folder trees after a
 * transfer. The fixture writes a source tree, a server or relay child starts first and supplies
 * the address, and then a get or put child is awaited for its exit code. The cases cover a
 * download cut and resumed, a download through a relay, and uploads with and without the version-1
 * switch.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include "platform/system/ProgramFolder.h"
#include "tests/filetransfer/CliServer.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Eventually.h"

namespace rurovaz::tobrel {
namespace {

namespace fs = std::filesystem;

using rurovaz::test::ChildOptions;
using rurovaz::test::ChildProcess;
using test::CliServer;

// An upper bound for waiting on a child or a condition, wide enough for slow machines; it is not
// an expected duration.
constexpr auto kGenerousLimit = std::chrono::seconds(60);

using ::rurovaz::test::fileContents;
using ::rurovaz::test::writeRandomFile;

// Every file and folder under `root`, with each file's bytes.
std::map<std::string, std::string> tree(const fs::path& root) {
    // An ordered map makes two trees comparable with ==, since the order of directory iteration is
    // unspecified.
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        // Names relative to the root let trees in different places compare equal.
        const std::string name = fs::relative(entry.path(), root).string();
        // Folders get a marker entry, so a missing empty folder shows up as a difference.
        entries[name] = entry.is_directory() ? std::string("<folder>") : fileContents(entry.path());
    }
    return entries;
}

class TobrelTwoProcesses : public ::testing::Test, protected test::ProgramFolders {
protected:
    // Covers the shapes a transfer can lose: a nested file of 1000 bytes, a file of zero length,
    // an empty folder, and a file of 3 << 20 = 3145728 bytes that is large enough to interrupt.
    TobrelTwoProcesses() {
        writeRandomFile(source() / "a" / "b" / "f", 1000, 1);
        writeRandomFile(source() / "a" / "c", 0, 2);
        fs::create_directories(source() / "a" / "empty");
        writeRandomFile(source() / "big", 3 << 20, 3);
    }

    fs::path source() const { return folder_.path() / "src"; }
};

TEST_F(TobrelTwoProcesses, DownloadCutHalfWayIsResumedToIdenticalBytes) {
    const fs::path target = folder_.path() / "dst";
    {
        // Under the speed limit the 3 MiB take seconds, so the cut lands in the middle.
        CliServer server({"--speed-limit"});
        ChildProcess get("tobrel-cli",
                         {.arguments = {"--quiet", "--speed-limit", "--connect", server.address(), "get",
                                        (source() / "a").string(), (source() / "big").string(), target.string()}});
        // Waits until at least 4096 bytes of the big file are on disk, so the kill leaves
        // something to resume from.
        ASSERT_TRUE(rurovaz::test::eventually(
            [&] {
                // The file may not exist yet; the error_code overload then returns the largest
                // uintmax_t instead of throwing. That value would pass the size check, so the
                // error has to be tested as well.
                std::error_code error;
                return fs::file_size(target / "big", error) >= 4096 && !error;
            },
            kGenerousLimit));
        server.kill();
        EXPECT_EQ(get.waitExit(kGenerousLimit), 1);
    }
    // Proves that the cut came before the end; with a complete file the resume below would show
    // nothing.
    ASSERT_LT(fs::file_size(target / "big"), fs::file_size(source() / "big"));

    CliServer server({});
    // The same request against a new server, now with --append and no speed limit, so it finds the
    // partial file in the target.
    ChildProcess resume("tobrel-cli",
                        {.arguments = {"--quiet", "--append", "--connect", server.address(), "get",
                                       (source() / "a").string(), (source() / "big").string(), target.string()}});
    EXPECT_EQ(resume.waitExit(kGenerousLimit), 0);
    EXPECT_EQ(tree(target), tree(source()));
}

TEST_F(TobrelTwoProcesses, DownloadThroughTheRelayServer) {
    // Port 0 lets the system pick a free port, which the relay reports in its first output line.
    ChildProcess relay("relay-sim", ChildOptions::piped({"--port", "0", "--bind", "127.0.0.1"}));
    const std::string line = relay.readLine();
    ASSERT_TRUE(line.starts_with("relay-sim listening on ")) << line;
    // The prefix "relay-sim listening on " is 23 characters long, so the rest is the port. The
    // ASSERT above must come first, as substr throws on a shorter line.
    const std::string address = "127.0.0.1:" + line.substr(23);

    ChildProcess agent("tobrel-cli", ChildOptions::piped({"--quiet", "--relay", "session1", address, "serve"}));
    // Waiting for this line ensures that the serving side is connected before the get starts. Both
    // sides name the same session, "session1".
    EXPECT_EQ(agent.readLine(), "connected");
    const fs::path target = folder_.path() / "relayed";
    ChildProcess get("tobrel-cli", {.arguments = {"--quiet", "--relay", "session1", address, "get",
                                                  (source() / "a").string(), target.string()}});
    EXPECT_EQ(get.waitExit(kGenerousLimit), 0);
    EXPECT_EQ(tree(target / "a"), tree(source() / "a"));
}

// One server handles both uploads in turn. The targets "up--v1" and "up--v2" are separate, so the
// second upload cannot profit from files left by the first.
TEST_F(TobrelTwoProcesses, UploadOfATreeInEachVersion) {
    CliServer server({});
    for (const char* version : {"--v1", "--v2"}) {
        const fs::path target = folder_.path() / (std::string("up") + version);
        std::vector<std::string> arguments{"--quiet",
                                           "--connect",
                                           server.address(),
                                           "put",
                                           (source() / "a").string(),
                                           (source() / "big").string(),
                                           target.string()};
        // The "--v2" round passes no version switch and so exercises the program's default.
        if (std::string(version) == "--v1") {
            arguments.insert(arguments.begin(), version);
        }
        ChildProcess put("tobrel-cli", {.arguments = arguments});
        EXPECT_EQ(put.waitExit(kGenerousLimit), 0) << version;
        EXPECT_EQ(tree(target), tree(source())) << version;
    }
}

}  // namespace
}  // namespace rurovaz::tobrel
