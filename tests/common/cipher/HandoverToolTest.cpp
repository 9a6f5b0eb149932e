/*
 * Runs the real handover program as a child process and checks its exit code, output and files.
 * runHandover() spawns it, waits and collects both output streams; the tests then compare its
 * files with what HandOverFile reads in this process, so the tool and the class must agree on the
 * format. Both sides have to work from the same cipher constants, which is why the fixture loads
 * the settings from the program folder instead of using the fixed test constants.
 */
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "common/cipher/HandOverFile.h"
#include "common/settings/ServiceSettings.h"
#include "platform/system/ProgramFolder.h"
#include "tests/common/cipher/CipherTestData.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"

// POSIX leaves this declaration to the program. Handing it to the child passes on variables set in
// this process, which the data folder test relies on.
extern char** environ;

namespace rurovaz {
namespace {

// An exitCode of -1 means the tool did not start, was stopped at the time limit or was ended by a
// signal. A real exit code is never negative, so the two cannot be confused.
struct ToolRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// A file that cannot be opened yields an empty string, so callers check the exit code or the size
// as well.
std::string contentsOf(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs the handover program from the program folder with stdout and stderr
// going to files in `folder`; waits for it with a generous bound.
ToolRun runHandover(const std::vector<std::string>& args, const std::filesystem::path& folder) {
    const std::filesystem::path program = platform::programFolder() / "handover";
    const std::filesystem::path out = folder / "stdout.txt";
    const std::filesystem::path err = folder / "stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child opens these files itself before the program starts. O_TRUNC matters because a test
    // runs the tool several times in one folder, and old output must not survive into the next
    // run.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // argv holds only pointers; the strings belong to program and args, which outlive the spawn
    // call. The casts are needed because posix_spawn takes pointers to non-const characters.
    std::vector<char*> argv = {const_cast<char*>(program.c_str())};
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);

    ToolRun run;
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number instead of setting errno, so the returned value is what
    // strerror gets.
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << program << ": " << std::strerror(spawned);
        return run;
    }
    int status = 0;
    pid_t ended = 0;
    // With WNOHANG, waitpid returns 0 while the child still runs. 3000 polls with a 10 ms pause
    // give the 30 s bound.
    for (int poll = 0; poll < 3000 && ended == 0; ++poll) {
        ended = ::waitpid(pid, &status, WNOHANG);
        if (ended == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // After the kill, the blocking wait reaps the child, so it neither stays behind as a zombie
    // nor goes on writing into the test's folder.
    if (ended != pid) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        ADD_FAILURE() << "handover did not end within 30 s";
        return run;
    }
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // Read only after the child has ended, when its output is complete.
    run.out = contentsOf(out);
    run.err = contentsOf(err);
    return run;
}

class HandoverToolTest : public ::testing::Test {
protected:
    // The tool finds its settings the same way.
    const CipherConstants constants_ = ServiceSettings::load(ServiceSettings::locate(platform::programFolder())).cipher;
    test::TempDir folder_;
};

TEST_F(HandoverToolTest, WritesWithGivenSeedsAndReadsBack) {
    const std::filesystem::path file = folder_.path() / "QORAOpt.bin";
    const std::string text = "qoraid=987654321<br>ip=127.0.0.1<br>port=52141";
    // kTestSeeds, spelled in hex and decimal.
    const ToolRun write = runHandover(
        {"write", "--seeds", "0x11223344,1432778632,0X99aabbcc,3723427584,195948557", "--text", text, file.string()},
        folder_.path());
    ASSERT_EQ(write.exitCode, 0) << write.err;
    EXPECT_EQ(write.err, "");

    const std::string bytes = contentsOf(file);
    // The header depends only on the constants and the seeds, so it can be predicted here; the
    // record behind it is checked by reading it back.
    const SealedCipher::SeedHeader header = SealedCipher(constants_).writeSeedHeader(test::kTestSeeds);
    // Must stop the test on failure, since the next check takes iterators header.size() bytes into
    // the string.
    ASSERT_GE(bytes.size(), header.size());
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + header.size()),
              std::vector<uint8_t>(header.begin(), header.end()));
    EXPECT_EQ(HandOverFile(file, constants_).read(), text);

    const ToolRun read = runHandover({"read", file.string()}, folder_.path());
    EXPECT_EQ(read.exitCode, 0) << read.err;
    EXPECT_EQ(read.out, text + "\n");
    EXPECT_EQ(read.err, "");
}

TEST_F(HandoverToolTest, PicksRandomSeedsWhenNoneAreGiven) {
    const std::filesystem::path first = folder_.path() / "first.bin";
    const std::filesystem::path second = folder_.path() / "second.bin";
    ASSERT_EQ(runHandover({"write", "--text", "relay=42", first.string()}, folder_.path()).exitCode, 0);
    ASSERT_EQ(runHandover({"write", "--text", "relay=42", second.string()}, folder_.path()).exitCode, 0);
    // Text and constants are the same for both files, so the difference comes from the seeds.
    // Reading needs no seeds because each file carries its own in the header.
    EXPECT_NE(contentsOf(first), contentsOf(second));
    EXPECT_EQ(HandOverFile(first, constants_).read(), "relay=42");
    EXPECT_EQ(runHandover({"read", second.string()}, folder_.path()).out, "relay=42\n");
}

TEST_F(HandoverToolTest, WithoutAFileUsesTheHandOverPlaceOfTheDataFolder) {
    const test::ScopedEnvironment dataVariable("RUROVAZ_DATA_DIR", folder_.path().c_str());
    const std::filesystem::path place = folder_.path() / "Brindlecom" / "QORAOpt.bin";

    // Has to run before the write below, while there is nothing at the default place.
    const ToolRun missing = runHandover({"read"}, folder_.path());
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find(place.string() + ": cannot be opened"), std::string::npos) << missing.err;

    // The test never makes the Brindlecom folder itself, so this also shows that a missing folder
    // does not stop a write.
    ASSERT_EQ(runHandover({"write", "--text", "pipe=77<br>qoraid=demo"}, folder_.path()).exitCode, 0);
    EXPECT_EQ(HandOverFile(place, constants_).read(), "pipe=77<br>qoraid=demo");
    EXPECT_EQ(runHandover({"read"}, folder_.path()).out, "pipe=77<br>qoraid=demo\n");
}

TEST_F(HandoverToolTest, FailsWithOneLineAndExitCode1) {
    const std::string empty = (folder_.path() / "empty.bin").string();
    std::ofstream(empty).close();
    const std::string missing = (folder_.path() / "missing.bin").string();
    const std::string target = (folder_.path() / "target.bin").string();

    struct Case {
        std::vector<std::string> args;
        std::string expected;
    };
    // 4294967296 is 2^32, one more than a 32-bit seed can hold, and 0x1G starts as valid hex, so a
    // parser that stopped at the first bad character would accept it.
    const std::vector<Case> cases = {
        {{"read", empty}, empty + ": 0 bytes end inside the seed header"},
        {{"read", missing}, missing + ": cannot be opened"},
        {{}, "missing command"},
        {{"write", target}, "write needs --text"},
        {{"write", "--text"}, "--text needs a value"},
        {{"write", "--seeds", "1,2,3,4,0x1G", "--text", "x", target}, "seed \"0x1G\""},
        {{"write", "--seeds", "1,2,3,4,4294967296", "--text", "x", target}, "seed \"4294967296\""},
        {{"write", "--seeds", "1,2,3,4", "--text", "x", target}, "exactly five seeds, got 4"},
        {{"read", "--verbose", missing}, "unknown option \"--verbose\""},
        {{"read", missing, empty}, "more than one FILE"},
    };
    for (const Case& c : cases) {
        const ToolRun run = runHandover(c.args, folder_.path());
        EXPECT_EQ(run.exitCode, 1) << c.expected;
        EXPECT_EQ(run.out, "") << c.expected;
        EXPECT_TRUE(run.err.starts_with("handover: ")) << run.err;
        EXPECT_NE(run.err.find(c.expected), std::string::npos) << run.err;
        // The first line feed must also be the last character, which means exactly one line. For
        // empty text both sides would be equal as well, so the prefix check above is what rules
        // that out.
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    }
    // Covers all the refused writes at once: none of them may have left a file.
    EXPECT_FALSE(std::filesystem::exists(target));
}

}  // namespace
}  // namespace rurovaz
