/*
 * Starts and ends real child processes, and checks how program names map to files and image names.
 * A child reports by writing a file in the fixture's temporary folder, so a test polls for that
 * file before it checks anything else. The pids go through remember(), and the fixture's
 * destructor kills whatever is on that list. Further tables cover failed starts and the comparison
 * of names.
 */
#include "platform/system/ProgramStart.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "platform/system/Processes.h"
#include "platform/system/ProgramFolder.h"
#include "tests/support/CaseName.h"
#include "tests/support/Eventually.h"
#include "tests/support/TempDir.h"

namespace rurovaz::platform {
namespace {

using namespace std::chrono_literals;
using test::eventually;

using ::rurovaz::test::fileContents;

// Both pid and name must match. The name is compared exactly, so it has to be given as the process
// list holds it: ArgvRecorder, not ArgvRecorder.exe.
bool isListed(pid_t pid, const std::string& imageName) {
    const std::vector<ProcessEntry> processes = listProcesses();
    return std::any_of(processes.begin(), processes.end(), [&](const ProcessEntry& process) {
        return process.pid == pid && process.imageName == imageName;
    });
}

// A process that has ended but was not reaped keeps its /proc entry.
bool goneAndReaped(pid_t pid) { return !std::filesystem::exists("/proc/" + std::to_string(pid)); }

// Starts the probe children and ends, by pid, whichever the test leaves running.
class ChildProgramTest : public testing::Test {
protected:
    // Runs even when an ASSERT leaves the test early, and before folder_ is destroyed, so the
    // children are sent the signal while their folder still exists. For a child that is already
    // gone kill just fails, and the result is ignored.
    ~ChildProgramTest() override {
        for (const pid_t pid : started_) {
            ::kill(pid, SIGKILL);
        }
    }

    // Hands the pid back so that a start can be wrapped in place; a child started without it would
    // not be killed at the end.
    pid_t remember(pid_t pid) {
        started_.push_back(pid);
        return pid;
    }

    std::filesystem::path file(const char* name) const { return folder_.path() / name; }

private:
    test::TempDir folder_;
    std::vector<pid_t> started_;
};

TEST_F(ChildProgramTest, StartsWithACommandLineInheritingNoDescriptorsAndIsListed) {
    // Both ends are open here when the child starts, and exec alone would pass them on. The child
    // counts its descriptors above 2, so inherited=0 shows that the start kept them back.
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);  // deliberately without close-on-exec
    const std::filesystem::path output = file("argv.txt");

    // The output path goes into the command line unquoted, so it must not contain a blank, or it
    // would split into two arguments.
    const pid_t pid = remember(startProgramWithCommandLine(
        "ArgvRecorder.exe", "record " + output.string() + " \"two words\" plain \"\"", WindowShow::Hidden));
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);

    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(output); }));
    // The last of the two closing line breaks is the line of the empty argument, which must not
    // get lost.
    EXPECT_EQ(fileContents(output), "inherited=0\nrecord\n" + output.string() + "\ntwo words\nplain\n\n");
    EXPECT_TRUE(isListed(pid, "ArgvRecorder"));
}

TEST_F(ChildProgramTest, PassesAnArgumentListVerbatim) {
    const std::filesystem::path output = file("argv.txt");

    // No shell and no splitting may touch a list: the quotes, $HOME and * arrive as written, and
    // the empty string becomes an empty last line.
    remember(startProgram("ArgvRecorder", {"record", output.string(), "say \"hi\"", "$HOME", "*", ""}));

    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(output); }));
    EXPECT_EQ(fileContents(output), "inherited=0\nrecord\n" + output.string() + "\nsay \"hi\"\n$HOME\n*\n\n");
}

struct TerminationCase {
    const char* mode;
    const char* image;  // one per case: the cases may run at the same time
    size_t ended;       // of the two waiting twins, in the order the process list shows them
};

// GoogleTest finds this by argument-dependent lookup and prints the mode in its messages instead
// of the raw bytes of the struct.
void PrintTo(const TerminationCase& c, std::ostream* out) { *out << c.mode; }

// WithParamInterface adds just the parameter. TestWithParam would bring in a second testing::Test
// base beside the one from ChildProgramTest.
class TerminationTest : public ChildProgramTest, public testing::WithParamInterface<TerminationCase> {};

TEST_P(TerminationTest, EndsProcessesOfTheImageNameInListOrderButNeverTheCaller) {
    const std::string image = GetParam().image;
    const pid_t first = remember(startProgram(image + ".exe", {"wait", file("first").string()}));
    const pid_t second = remember(startProgram(image + ".exe", {"wait", file("second").string()}));
    // Both twins must have reported before the third starts, so that they are certain to be
    // running when it looks for them.
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(file("first")); }));
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(file("second")); }));
    // The list order need not be the order of starting, and terminate-first ends whichever twin is
    // listed first. The pids are therefore collected as the list shows them.
    std::vector<pid_t> twins;
    for (const ProcessEntry& process : listProcesses()) {
        if (process.pid == first || process.pid == second) {
            twins.push_back(process.pid);
        }
    }
    ASSERT_EQ(twins.size(), 2u);

    // A third twin ends by its own name; it must survive its own call to report.
    std::string otherCase = image;
    // NameTwin is asked for as nametwin.EXE, so the match has to ignore both case and extension.
    // The lambda takes unsigned char because tolower is undefined for negative values other than
    // EOF.
    std::transform(otherCase.begin(), otherCase.end(), otherCase.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    const pid_t ender =
        remember(startProgram(image + ".exe", {GetParam().mode, file("ended").string(), otherCase + ".EXE"}));

    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(file("ended")); }));
    EXPECT_EQ(fileContents(file("ended")), std::to_string(GetParam().ended));
    // The entry in /proc disappears only once the child is reaped. The test never waits for it
    // itself, so this also checks that ended children do not stay behind as zombies.
    EXPECT_TRUE(eventually([&] { return goneAndReaped(ender); }));
    for (size_t i = 0; i < twins.size(); ++i) {
        // With terminate-first the count is 1: twins[0] must vanish and twins[1] must still be
        // listed. With terminate it is 2 and both must vanish.
        if (i < GetParam().ended) {
            EXPECT_TRUE(eventually([&] { return goneAndReaped(twins[i]); })) << "twin " << i;
        } else {
            EXPECT_TRUE(isListed(twins[i], image)) << "twin " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, TerminationTest,
                         testing::Values(TerminationCase{"terminate", "NameTwin", 2},
                                         TerminationCase{"terminate-first", "FirstTwin", 1}),
                         [](const testing::TestParamInfo<TerminationCase>& info) {
                             return test::caseName(info.param.mode);
                         });

struct StartFailureCase {
    const char* name;
    const char* program;
    ProgramStartError::Reason reason;
    int errorNumber;
};

class ProgramStartFailureTest : public testing::TestWithParam<StartFailureCase> {};

TEST_P(ProgramStartFailureTest, ThrowsATypedErrorWithTheErrno) {
    try {
        startProgram(GetParam().program, {});
        FAIL() << "started " << GetParam().program;
    } catch (const ProgramStartError& error) {
        EXPECT_EQ(error.reason(), GetParam().reason);
        EXPECT_EQ(error.errorNumber(), GetParam().errorNumber);
        // The error carries the full path with the extension dropped, so NoSuchProgram.exe is
        // reported as NoSuchProgram in the program folder.
        EXPECT_EQ(error.program(), programFolder() / posixProgramName(GetParam().program));
    }
}

// A name with a folder part is refused with EINVAL instead of being looked for, which would give
// ENOENT if nothing were there. The NotExecutable row needs service.ini to be present, or it would
// report Missing.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramStartFailureTest,
    testing::Values(StartFailureCase{"Missing", "NoSuchProgram.exe", ProgramStartError::Reason::Missing, ENOENT},
                    // The service settings file lies in the program folder and is not executable.
                    StartFailureCase{"NotExecutable", "service.ini", ProgramStartError::Reason::NotExecutable, EACCES},
                    StartFailureCase{"FolderPartRefused", "../bin/ArgvRecorder", ProgramStartError::Reason::Failed,
                                     EINVAL}),
    [](const auto& info) { return std::string(info.param.name); });

struct ProgramNameCase {
    const char* given;
    const char* expected;
};

TEST(PosixProgramNameTest, DropsATrailingExeOfAnyCase) {
    // One trailing .exe is dropped and no more, so x.exe.exe becomes x.exe. A bare .exe stays, as
    // nothing would be left of the name, and so does one in the middle.
    const ProgramNameCase cases[] = {
        {"Tobrel.exe", "Tobrel"}, {"Veskor.EXE", "Veskor"},   {"Lanmara", "Lanmara"},
        {".exe", ".exe"},         {"a.exe.txt", "a.exe.txt"}, {"x.exe.exe", "x.exe"},
    };
    for (const ProgramNameCase& item : cases) {
        EXPECT_EQ(posixProgramName(item.given), item.expected) << item.given;
    }
}

TEST(ImageNameMatchTest, ComparesWithoutExeAndAsciiCase) {
    EXPECT_TRUE(imageNameMatches("Veskor", "Veskor.exe"));
    EXPECT_TRUE(imageNameMatches("veskor", "VESKOR.EXE"));
    // The whole name has to match: neither name may be merely the beginning of the other.
    EXPECT_FALSE(imageNameMatches("Veskor2", "Veskor.exe"));
    EXPECT_FALSE(imageNameMatches("Veskor", "Veskor2.exe"));
    EXPECT_FALSE(imageNameMatches("Tobrel", "Veskor.exe"));
}

}  // namespace
}  // namespace rurovaz::platform
