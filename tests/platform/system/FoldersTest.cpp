/*
 * Checks how well-known folders are derived from environment variables and from the text of a
 * user-dirs.dirs file. Most tests pass in a FolderEnvironment built by hand, so their results do
 * not depend on the machine; one sets a real variable and calls commonAppDataFolder() without
 * arguments. UserDirs gets its entries through parse or load, and folder() then answers for one
 * UserFolder at a time.
 */
#include "platform/system/Folders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>

#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"

namespace rurovaz::platform {
namespace {

// Sets just the home folder, so that each test adds the variables it is about and everything else
// falls back to paths below /home/ana.
FolderEnvironment homeOnly() {
    FolderEnvironment environment;
    environment.home = "/home/ana";
    return environment;
}

struct CommonFolderCase {
    const char* name;
    const char* dataDir;
    const char* xdgDataHome;
    const char* expected;
};

class CommonAppDataFolderTest : public testing::TestWithParam<CommonFolderCase> {};

TEST_P(CommonAppDataFolderTest, FollowsTheOrderOfTheEnvironmentVariables) {
    FolderEnvironment environment = homeOnly();
    environment.dataDir = GetParam().dataDir;
    environment.xdgDataHome = GetParam().xdgDataHome;
    EXPECT_EQ(commonAppDataFolder(environment), std::filesystem::path(GetParam().expected));
}

// The order is dataDir, then xdgDataHome, then .local/share below home. An empty string counts as
// not set, and a relative path such as xdg/data is passed over, so that row ends at the home
// folder.
INSTANTIATE_TEST_SUITE_P(Cases, CommonAppDataFolderTest,
                         testing::Values(CommonFolderCase{"OwnVariableFirst", "/srv/rv", "/xdg/data", "/srv/rv"},
                                         CommonFolderCase{"XdgNext", "", "/xdg/data", "/xdg/data"},
                                         CommonFolderCase{"HomeLast", "", "", "/home/ana/.local/share"},
                                         CommonFolderCase{"RelativeXdgIgnored", "", "xdg/data",
                                                          "/home/ana/.local/share"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CommonAppDataFolderFromEnvironmentTest, ReadsRurovazDataDir) {
    const test::TempDir folder;
    // Declared after folder, so its scope ends first and the variable does not outlast the folder
    // it names.
    const test::ScopedEnvironment variable("RUROVAZ_DATA_DIR", folder.path().c_str());
    EXPECT_EQ(commonAppDataFolder(), folder.path());
}

struct UserDirsCase {
    const char* name;
    const char* text;
    UserFolder folder;
    const char* expected;
};

class UserDirsParseTest : public testing::TestWithParam<UserDirsCase> {};

TEST_P(UserDirsParseTest, ReadsTheFolderOrFallsBack) {
    const UserDirs dirs = UserDirs::parse(GetParam().text, homeOnly());
    EXPECT_EQ(dirs.folder(GetParam().folder), std::filesystem::path(GetParam().expected));
}

// Shared by several rows. It mixes a comment line, a path with a blank, a CRLF line end, an
// absolute path and a bare $HOME/.
constexpr const char* kTypicalFile =
    "# This file is written by xdg-user-dirs-update\n"
    "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n"
    "XDG_DOCUMENTS_DIR=\"$HOME/My Files/Docs\"\r\n"
    "XDG_PICTURES_DIR=\"/media/photos\"\n"
    "XDG_VIDEOS_DIR=\"$HOME/\"\n";

// An entry counts only if its value is quoted, the quote is closed, and the path is absolute or
// starts with $HOME as a whole word; otherwise the default below home is used. So Desk, an
// unquoted /x and $HOMEX/d all give /home/ana/Desktop. The HomeItself row also needs the trailing
// slash dropped, because path comparison tells /home/ana/ from /home/ana.
INSTANTIATE_TEST_SUITE_P(
    Cases, UserDirsParseTest,
    testing::Values(
        UserDirsCase{"HomeRelative", kTypicalFile, UserFolder::Desktop, "/home/ana/Bureau"},
        UserDirsCase{"BlanksAndCrLf", kTypicalFile, UserFolder::Documents, "/home/ana/My Files/Docs"},
        UserDirsCase{"Absolute", kTypicalFile, UserFolder::Pictures, "/media/photos"},
        UserDirsCase{"HomeItself", kTypicalFile, UserFolder::Videos, "/home/ana"},
        UserDirsCase{"EscapedQuote", "XDG_DESKTOP_DIR=\"$HOME/a\\\"b\"\n", UserFolder::Desktop, "/home/ana/a\"b"},
        UserDirsCase{"EmptyText", "", UserFolder::Desktop, "/home/ana/Desktop"},
        UserDirsCase{"DocumentsFallback", "", UserFolder::Documents, "/home/ana/Documents"},
        UserDirsCase{"PicturesFallback", "", UserFolder::Pictures, "/home/ana/Pictures"},
        UserDirsCase{"VideosFallback", "", UserFolder::Videos, "/home/ana/Videos"},
        UserDirsCase{"CommentedOut", "#XDG_DESKTOP_DIR=\"/x\"\n", UserFolder::Desktop, "/home/ana/Desktop"},
        UserDirsCase{"RelativeRefused", "XDG_DESKTOP_DIR=\"Desk\"\n", UserFolder::Desktop, "/home/ana/Desktop"},
        UserDirsCase{"UnquotedRefused", "XDG_DESKTOP_DIR=/x\n", UserFolder::Desktop, "/home/ana/Desktop"},
        UserDirsCase{"UnterminatedRefused", "XDG_DESKTOP_DIR=\"/x\n", UserFolder::Desktop, "/home/ana/Desktop"},
        UserDirsCase{"OtherVariableRefused", "XDG_DESKTOP_DIR=\"$HOMEX/d\"\n", UserFolder::Desktop,
                     "/home/ana/Desktop"},
        UserDirsCase{"AppDataIsConfigFolder", "", UserFolder::AppData, "/home/ana/.config"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UserDirsLoadTest, ReadsTheFileInTheConfigFolder) {
    const test::TempDir config;
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before load reads it.
    std::ofstream(config.path() / "user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n";
    FolderEnvironment environment = homeOnly();
    // The home folder stays /home/ana. The file is thus found through xdgConfigHome, while $HOME
    // inside it still expands to home, giving /home/ana/Papers.
    environment.xdgConfigHome = config.path().string();

    const UserDirs dirs = UserDirs::load(environment);

    EXPECT_EQ(dirs.folder(UserFolder::Documents), std::filesystem::path("/home/ana/Papers"));
    // With xdgConfigHome set, AppData is that folder itself and not .config below home.
    EXPECT_EQ(dirs.folder(UserFolder::AppData), config.path());
}

}  // namespace
}  // namespace rurovaz::platform
