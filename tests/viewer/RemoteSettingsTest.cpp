// The settings file: every key's default, changes written at once, an unwritable file ignored, the start-up
// thread with its 100 ms fallback on the clock, and an older file that replaces the new one at the next start.
#include <gtest/gtest.h>

#include <fstream>
#include <future>

#include "tests/support/LogCapture.h"
#include "tests/support/ManualClock.h"
#include "tests/support/TempDir.h"
#include "viewer/features/RemoteSettings.h"
#include "viewer/features/SettingsFolder.h"

namespace rurovaz::viewer::test {
namespace {

using ::rurovaz::test::fileContents;
using ::rurovaz::test::LogCapture;
using ::rurovaz::test::TempDir;

// Creates the missing parent folders and replaces existing content. The stream is a temporary,
// closed at the end of the statement, so the text is on disk before the caller goes on.
void writeFile(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

// The folder is empty, so each value read here comes from the key's own default rather than from a
// file. The text keys default to the word "none", not to an empty string.
TEST(RemoteSettingsTest, AMissingFileReadsEveryDefault) {
    TempDir folder;
    const RemoteSettings settings(folder.path() / RemoteSettings::kFileName);
    const std::vector<std::pair<option::Integer, int64_t>> defaults{
        {option::kQuality, 40021},  {option::kAlwaysTop, 1},      {option::kAutoScroll, 1}, {option::kCursor, 1},
        {option::kCursorInvert, 0}, {option::kViewInputChar, 0},  {option::kUseHotKey, 1},  {option::kSendAltTab, 0},
        {option::kSound, 0},        {option::kSaveScreenSize, 0},
    };
    for (const auto& [key, value] : defaults) {
        EXPECT_EQ(settings.get(key), value) << key.key;
    }
    EXPECT_EQ(settings.get(option::kRecordFolder), "none");
    EXPECT_EQ(settings.get(option::kShotFolder), "none");
}

TEST(RemoteSettingsTest, AChangeIsWrittenAtOnceInSectionOption) {
    TempDir folder;
    const std::filesystem::path file = folder.path() / RemoteSettings::kFileName;
    RemoteSettings settings(file);
    settings.set(option::kUseHotKey, 0);
    settings.set(option::kShotFolder, "/home/op/사진");
    // Read while the settings object is still alive, so a write put off until destruction would
    // fail. Only the two changed keys appear; keys left at their default are not written.
    EXPECT_EQ(fileContents(file), "[option]\nUseHotKey=0\nshot=/home/op/사진\n");
    // A second object on the same path shows that the values survive in the file, the non-ASCII
    // folder name included.
    const RemoteSettings again(file);
    EXPECT_FALSE(again.isOn(option::kUseHotKey));
    EXPECT_EQ(again.get(option::kShotFolder), "/home/op/사진");
}

TEST(RemoteSettingsTest, AFileThatCannotBeWrittenIsLoggedAndTheValueKept) {
    TempDir folder;
    // A file where the folder should be: no one can write under it, root included.
    const std::filesystem::path blocked = folder.path() / "blocked";
    writeFile(blocked, "");
    LogCapture log;
    RemoteSettings settings(blocked / RemoteSettings::kFileName);
    settings.set(option::kAlwaysTop, 0);
    // The failed write does not undo the change: the value in memory is 0 although the default is
    // 1.
    EXPECT_FALSE(settings.isOn(option::kAlwaysTop));
    EXPECT_TRUE(log.contains("not written"));
}

// The lookup gives only the common data folder; the QORA folder below it is added, and exists by
// the time await() returns. The second argument is the fallback, which this case does not use.
TEST(SettingsFolderTest, TheFolderIsMadeUnderTheCommonDataFolder) {
    TempDir data;
    SettingsFolder folder([&] { return data.path(); }, "/program");
    EXPECT_EQ(folder.await(), data.path() / "QORA");
    EXPECT_TRUE(std::filesystem::is_directory(data.path() / "QORA"));
}

TEST(SettingsFolderTest, ALookupThatBlocksGivesTheProgramFolderAfter100Ms) {
    ManualClock clock;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    TempDir data;
    LogCapture log;
    {
        // The lookup captures the future and the folder by reference, so both are declared outside
        // this block and outlive the SettingsFolder.
        SettingsFolder folder(
            [&] {
                released.wait();
                return data.path();
            },
            "/program", clock);
        auto waiting = std::async(std::launch::async, [&] { return folder.await(); });
        // The clock may move only once await() is waiting on it. Advanced earlier, the 99 ms could
        // pass before the time limit had begun to count.
        ASSERT_TRUE(clock.awaitWaiters(1));
        clock.advance(std::chrono::milliseconds(99));
        // This wait is in real time and only gives a wrong early return the chance to show; on the
        // manual clock 99 of the 100 ms have passed.
        EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
        clock.advance(std::chrono::milliseconds(1));
        EXPECT_EQ(waiting.get(), std::filesystem::path("/program"));
        EXPECT_TRUE(log.contains("SHGetFolderPath() 함수 블로킹 걸렸다 쓰레드 강제 종료 시킨다."));
        // Lets the blocked lookup finish before the folder object is destroyed at the end of the
        // block.
        release.set_value();
    }
}

TEST(SettingsFolderTest, AFolderThatCannotBeMadeGivesTheProgramFolder) {
    TempDir data;
    // A plain file takes the folder's name, so the lookup succeeds but the directory can't be
    // created.
    writeFile(data.path() / "QORA", "a file where the folder should be");
    SettingsFolder folder([&] { return data.path(); }, "/program");
    EXPECT_EQ(folder.await(), std::filesystem::path("/program"));
}

TEST(OlderSettingsTest, AnOlderFileReplacesTheNewOneAtTheNextStart) {
    TempDir appData;
    TempDir data;
    const std::filesystem::path older = appData.path() / "Brindlecom" / "QORA" / "QORASetting.ini";
    const std::filesystem::path file = data.path() / "QORA" / RemoteSettings::kFileName;
    writeFile(file, "[option]\nUseHotKey=1\nAlwaysTop=1\n");
    writeFile(older, "[option]\nUseHotKey=0\n");
    LogCapture log;
    // The move has to come before RemoteSettings is built on the same path, so that the object
    // reads the older file's values.
    moveOlderSettings(appData.path(), file);
    EXPECT_FALSE(std::filesystem::exists(older));
    const RemoteSettings settings(file);
    EXPECT_FALSE(settings.isOn(option::kUseHotKey));
    EXPECT_TRUE(settings.isOn(option::kAlwaysTop));  // the older file had none: the default
    // Shows a replacement rather than a merge: AlwaysTop=1 stood in the new file and is also the
    // default, so only its absence from the text tells the two apart.
    EXPECT_EQ(fileContents(file), "[option]\nUseHotKey=0\n");
    EXPECT_TRUE(log.contains("Src Path : " + older.string() + " , Dst Path : " + file.string()));
}

TEST(OlderSettingsTest, WithoutAnOlderFileNothingMovesAndNothingIsLogged) {
    TempDir appData;
    TempDir data;
    const std::filesystem::path file = data.path() / RemoteSettings::kFileName;
    writeFile(file, "[option]\nUseHotKey=0\n");
    LogCapture log;
    moveOlderSettings(appData.path(), file);
    EXPECT_EQ(fileContents(file), "[option]\nUseHotKey=0\n");
    EXPECT_FALSE(log.contains("Src Path"));
}

TEST(OlderSettingsTest, AFailedMoveIsLoggedWithItsErrorAndThePaths) {
    TempDir appData;
    TempDir data;
    const std::filesystem::path older = appData.path() / "Brindlecom" / "QORA" / "QORASetting.ini";
    writeFile(older, "[option]\n");
    // The parent folder "gone" is never created, so the move fails with ENOENT, and the older file
    // must still be in its place afterwards.
    const std::filesystem::path missingFolder = data.path() / "gone" / RemoteSettings::kFileName;
    LogCapture log;
    moveOlderSettings(appData.path(), missingFolder);
    EXPECT_TRUE(log.contains("Move File 실패 " + std::to_string(ENOENT)));
    EXPECT_TRUE(log.contains("Src Path : "));
    EXPECT_TRUE(std::filesystem::exists(older));
}

TEST(OlderSettingsTest, NoUserFolderLogsTheErrorCode) {
    LogCapture log;
    // An empty path stands for a user folder that could not be found.
    moveOlderSettings({}, "/nowhere/RemoteSetting.ini");
    EXPECT_TRUE(log.contains("Error Code = "));
}

}  // namespace
}  // namespace rurovaz::viewer::test
