// What the launcher does at start before its window: old files, the
// updater's replacement, another launcher already running.
#include <signal.h>

#include <fstream>

#include "common/contracts/WindowNames.h"
#include "common/core/FileVersion.h"
#include "launcher/engine/DelayedCall.h"
#include "launcher/engine/LoginSettings.h"
#include "launcher/engine/StartupHousekeeping.h"
#include "launcher/ui/LauncherTexts.h"
#include "launcher/ui/SecondInstance.h"
#include "platform/ipc/WindowTarget.h"
#include "platform/system/ProgramFolder.h"
#include "tests/launcher/ShellFixture.h"
#include "tests/support/ChildProcess.h"

namespace rurovaz::test {
namespace {

// Binary mode keeps the line ends and zero bytes exactly as given. The stream is a temporary, so
// the file is flushed and closed before the function returns.
void writeFile(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

// A program file as the build stamps it.
void writeStampedProgram(const std::filesystem::path& file, const std::string& version) {
    // The literal is split after \x7f because a hex escape takes in every hex digit that follows,
    // and the E of ELF is one. The closing zero byte is added as a separate string, since one
    // inside a literal would end the conversion to std::string early.
    writeFile(file, std::string("\x7f"
                                "ELF...") +
                        std::string(kFileVersionMarker) + version + std::string(1, '\0'));
}

// Covers the forms a list line can take: a comment, a blank line, CRLF and LF ends, a name with a
// space, a path leading upwards, an absolute path, a file that does not exist, and "..". Two of
// them are deleted and counted.
TEST(OldFilesTest, DeletesOnlyListedPlainNamesInTheProgramFolder) {
    TempDir root;
    const std::filesystem::path folder = root.path() / "programs";
    std::filesystem::create_directory(folder);
    writeFile(folder / "old-codec.dll", "x");
    writeFile(folder / "old licence.txt", "x");
    writeFile(folder / "keep.dat", "x");
    // This file really exists, so it would disappear if an entry with a path were followed.
    writeFile(root.path() / "outside.txt", "x");
    writeFile(folder / launcher::kOldFileList, "# comment\r\nold-codec.dll\r\n\r\nold licence.txt\n../outside.txt\n" +
                                                   root.path().string() + "/outside.txt\nnever-there.exe\n..\n");
    // The capture has to exist before the call whose log lines it is asked about.
    LogCapture log;
    EXPECT_EQ(launcher::removeOldFiles(folder), 2);
    EXPECT_FALSE(std::filesystem::exists(folder / "old-codec.dll"));
    EXPECT_FALSE(std::filesystem::exists(folder / "old licence.txt"));
    EXPECT_TRUE(std::filesystem::exists(folder / "keep.dat"));
    EXPECT_TRUE(std::filesystem::exists(root.path() / "outside.txt"));
    EXPECT_TRUE(log.contains("\"../outside.txt\" is not a file of the program folder"));
}

// The first check reads the list next to the running program, so adding an entry to the shipped
// list makes this test fail. The rest uses a folder without a list, where the result is 0 and the
// files stay.
TEST(OldFilesTest, ShippedListIsEmptyAndAMissingListDeletesNothing) {
    EXPECT_TRUE(launcher::readOldFileList(platform::programFolder() / launcher::kOldFileList).empty());
    TempDir folder;
    writeFile(folder.path() / "a.dll", "x");
    EXPECT_EQ(launcher::removeOldFiles(folder.path()), 0);
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "a.dll"));
}

struct ReplacementCase {
    std::string name;
    std::string current;
    std::string waiting;  // empty: no replacement file
    bool replaced;
};

class UpdaterReplacementTest : public ::testing::TestWithParam<ReplacementCase> {};

TEST_P(UpdaterReplacementTest, CopiesTheWaitingUpdaterOnlyWhenItsVersionTextIsHigher) {
    const ReplacementCase& c = GetParam();
    TempDir folder;
    // Both files get the same stamp layout, so the version text is what tells them apart. Without
    // a waiting version no second file is written at all.
    writeStampedProgram(folder.path() / "Pivarel", c.current);
    if (!c.waiting.empty()) {
        writeStampedProgram(folder.path() / "Pivarel_", c.waiting);
    }
    EXPECT_EQ(launcher::replaceUpdater(folder.path()), c.replaced);
    const std::string expected = c.replaced ? c.waiting : c.current;
    EXPECT_EQ(readFileVersion(folder.path() / "Pivarel"), expected);
}

INSTANTIATE_TEST_SUITE_P(Versions, UpdaterReplacementTest,
                         ::testing::Values(ReplacementCase{"Newer", "1.0.0.1", "1.0.0.2", true},
                                           ReplacementCase{"Same", "1.0.0.2", "1.0.0.2", false},
                                           ReplacementCase{"Older", "1.0.0.2", "1.0.0.1", false},
                                           // Compared as text: "1.0.0.10" sorts before "1.0.0.9".
                                           ReplacementCase{"ComparedAsText", "1.0.0.9", "1.0.0.10", false},
                                           ReplacementCase{"NoReplacement", "1.0.0.1", "", false}),
                         [](const auto& info) { return info.param.name; });

// A first start has no file yet, and load() must treat that as normal: no IDs, no last ID, and the
// driver box checked.
TEST(LoginSettingsTest, MissingFileGivesNoIdsAndTheBoxChecked) {
    TempDir folder;
    launcher::LoginSettings settings(folder.path() / "qora.ini");
    settings.load();
    EXPECT_TRUE(settings.ids().empty());
    EXPECT_EQ(settings.last(), "");
    EXPECT_TRUE(settings.useDriver());
}

// A qora.ini in `folder` holding `text`.
std::filesystem::path loginFile(const TempDir& folder, const std::string& text) {
    const std::filesystem::path file = folder.path() / launcher::LoginSettings::kFileName;
    writeFile(file, text);
    return file;
}

// Remembering "first" again changes last from "second" to "first" and nothing else: the count
// stays 2 and both IDs keep their places. Comparing the whole file also catches a lost usedriver
// line or a changed order.
TEST(LoginSettingsTest, KnownIdBecomesLastWithoutBeingListedTwice) {
    TempDir folder;
    const auto file = loginFile(folder, "[option]\nIDCount=2\nID0=first\nID1=second\nlast=second\nusedriver=0\n");
    launcher::LoginSettings settings(file);
    settings.load();
    EXPECT_EQ(settings.ids(), (std::vector<std::string>{"first", "second"}));
    EXPECT_FALSE(settings.useDriver());
    settings.rememberLogin("first");
    // The file is read directly after the call, so rememberLogin must have written it before
    // returning.
    EXPECT_EQ(fileContents(file), "[option]\nIDCount=2\nID0=first\nID1=second\nlast=first\nusedriver=0\n");
}

// IDs come by number up to the count; missing, empty and oddly spelled ones are left out.
TEST(LoginSettingsTest, TakesTheNumberedIdsBelowTheCountInOrder) {
    TempDir folder;
    // A count of 900 covers the numbers 0 to 899, so ID900 falls just outside. ID7 stands before
    // id2 in the file but comes after it in the result, and the lower-case key is accepted. The
    // empty ID3 is skipped, and ID02 is not taken as number 2.
    launcher::LoginSettings settings(
        loginFile(folder, "[option]\nIDCount=900\nID7=seventh\nid2=second\nID3=\nID02=padded\nID900=beyond\n"));
    settings.load();
    EXPECT_EQ(settings.ids(), (std::vector<std::string>{"second", "seventh"}));
}

// Found by fuzz_login_settings: the writer drops the first mark, so the second
// began the section line when the file was read again, and the new ID was lost.
TEST(LoginSettingsTest, FileOpeningWithTwoByteOrderMarksKeepsANewLogIn) {
    TempDir folder;
    // The six bytes before the section are the UTF-8 byte order mark twice. The empty ID1 lies
    // beyond the count of 1 and is the place the new ID has to take.
    const auto file = loginFile(folder, "\xEF\xBB\xBF\xEF\xBB\xBF[option]\nIDCount=1\nID0=abc\nID1=\n");
    launcher::LoginSettings settings(file);
    settings.load();
    EXPECT_EQ(settings.ids(), (std::vector<std::string>{"abc"}));
    settings.rememberLogin("fuzz");

    // A second object reads the file from the start, so the check does not rest on what the first
    // one holds in memory.
    launcher::LoginSettings again(file);
    again.load();
    EXPECT_EQ(again.ids(), (std::vector<std::string>{"abc", "fuzz"}));
    EXPECT_EQ(again.last(), "fuzz");
}

TEST(DelayedCallTest, CallsOnceAfterTheDelayAndNeverWhenDestroyedFirst) {
    ManualClock clock;
    std::atomic<int> calls{0};
    {
        launcher::DelayedCall cancelled(clock, std::chrono::seconds(3), [&calls] { ++calls; });
        // Time may move only once the call is waiting on the clock; otherwise the cancelled half
        // could pass without a wait ever having begun. 2999 of the 3000 ms then go by before the
        // scope ends and destroys it.
        ASSERT_TRUE(clock.awaitWaiters(1));
        clock.advance(std::chrono::milliseconds(2999));
    }
    EXPECT_EQ(calls.load(), 0);
    launcher::DelayedCall call(clock, std::chrono::seconds(3), [&calls] { ++calls; });
    clock.advance(std::chrono::seconds(3));
    // The callback can run on another thread, which is why the counter is atomic and the result is
    // polled for.
    EXPECT_TRUE(eventually([&calls] { return calls.load() == 1; }));
}

// The order of the members matters: the folder must exist before the variable is set to its path,
// and on the way out the variable is restored before the folder is removed. A launcher started by
// a test inherits the variable, so both sides use the same private runtime folder.
class OtherLauncherTest : public ::testing::Test {
protected:
    TempDir runtime_;
    ScopedEnvironment runtimeVariable_{"XDG_RUNTIME_DIR", runtime_.path().c_str()};
    RecordingBoxes boxes_;
    // Pauses pass at once, so waiting for the other launcher costs no real time.
    ManualClock clock_{ManualClock::Pauses::PassAtOnce};
};

TEST_F(OtherLauncherTest, NoneRunningAsksNothing) {
    EXPECT_EQ(launcher::settleOtherLauncher(boxes_, clock_), launcher::OtherLauncher::None);
    EXPECT_TRUE(boxes_.shown().empty());
}

TEST_F(OtherLauncherTest, CancelKeepsTheOtherOneAndBringsItToTheFront) {
    ChildProcess other("launcher-sim", ChildOptions::piped({"--pipe", "1", "--login", "x"}));
    // The simulator prints this line when it is ready, and the window lookup below depends on
    // that.
    other.readUntil("launcher-sim ready");
    const auto window = platform::findWindowByClass(window_name::kLauncherClass);
    ASSERT_TRUE(window);
    EXPECT_EQ(launcher::settleOtherLauncher(boxes_, clock_), launcher::OtherLauncher::Kept);
    EXPECT_EQ(boxes_.texts(), std::vector<std::string>{launcher::text::k411AlreadyRunning});
    // A wait of zero just asks whether the process has ended. It must still be running, since the
    // operator kept it.
    EXPECT_FALSE(other.waitExit(std::chrono::milliseconds(0)));
    EXPECT_EQ(other.readLine(), "launcher-sim: brought to the front");
}

TEST_F(OtherLauncherTest, OkEndsTheOtherOneAndGoesOn) {
    ChildProcess other("launcher-sim", ChildOptions::piped({"--pipe", "1", "--login", "x"}));
    other.readUntil("launcher-sim ready");
    boxes_.answer(true);
    EXPECT_EQ(launcher::settleOtherLauncher(boxes_, clock_), launcher::OtherLauncher::Replaced);
    // An end by signal is reported as 128 plus the signal number. SIGKILL is 9, so the expected
    // value is 137; a launcher that left by itself would give another one.
    EXPECT_EQ(other.waitExit(), 128 + SIGKILL);
}

}  // namespace
}  // namespace rurovaz::test
