#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include "common/text/IniFile.h"
#include "platform/system/ProgramFolder.h"
#include "tests/updater/UpdaterFixture.h"

extern char** environ;

namespace rurovaz::test {
namespace {

namespace fs = std::filesystem;

// The real updater, copied into the test's program folder beside a viewer, a
// launcher stand-in that notes its start in a file, and service settings that
// point at the test's gateway and web server.
class PivarelProgramTest : public UpdaterTest {
protected:
    PivarelProgramTest() {
        fs::copy_file(platform::programFolder() / "Pivarel", programDir_.path() / "Pivarel");
        // The script finds its folder through `$0`, so the marker lands beside it whatever the
        // working directory is.
        writeFile(programDir_.path() / "Lanmara", "#!/bin/sh\necho started > \"$(dirname \"$0\")/launcher-started\"\n");
        fs::permissions(programDir_.path() / "Lanmara", fs::perms::owner_all);
        writeFile(web() / "up" / "Veskor", programBytes("2.0.0.0"));
        // The list names the file and its size; both sizes are computed from the bytes served, so
        // they stay in step with them.
        writeFile(web() / "up" / "clientupdatelist.ini",
                  "[2.0.0.0]\r\ncount=1\r\ntotalsize=" + std::to_string(programBytes("2.0.0.0").size()) +
                      "\r\nF0=Veskor|" + std::to_string(programBytes("2.0.0.0").size()) + "\r\n");
    }

    // Runs the updater to its end (bounded); returns its wait status.
    int runPivarel() {
        // Starts from the settings found for the real program folder and changes only the servers
        // and the gateway port, in a copy saved to the test's folder.
        IniFile ini = IniFile::load(ServiceSettings::locate(platform::programFolder()));
        ini.write("servers", "gateway", "127.0.0.1");
        ini.write("servers", "web", settings_.webServer);
        ini.write("ports", "gateway", std::to_string(settings_.ports.gateway));
        ini.save(programDir_.path() / "service.ini");

        std::vector<std::string> variables = {"QT_QPA_PLATFORM=offscreen",
                                              "RUROVAZ_DATA_DIR=" + dataDir_.path().string(),
                                              "RUROVAZ_SERVICE_INI=" + (programDir_.path() / "service.ini").string()};
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string_view text(*entry);
            // `rfind(..., 0) != 0` means "does not begin with". Inherited values of these
            // variables are dropped, so that no name stands twice in the environment with
            // different values.
            if (text.rfind("QT_QPA_PLATFORM=", 0) != 0 && text.rfind("RUROVAZ_", 0) != 0) {
                variables.emplace_back(text);
            }
        }
        // These pointers lead into the strings of `variables`, which must not change or grow until
        // the spawn is done. The closing null marks the end of the list.
        std::vector<char*> envp;
        for (std::string& v : variables) {
            envp.push_back(v.data());
        }
        envp.push_back(nullptr);
        const std::string program = (programDir_.path() / "Pivarel").string();
        char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
        pid_t pid = -1;
        // posix_spawn returns an error number instead of setting errno; 0 means that the process
        // was created.
        if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()) != 0) {
            ADD_FAILURE() << "Pivarel not started";
            return -1;
        }
        int status = 0;
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // With WNOHANG, 0 means still running. After the time limit the child is killed and then
        // waited for, so that no zombie is left.
        while (::waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > limit) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                ADD_FAILURE() << "Pivarel did not end";
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return status;
    }

    // Polls for the marker, since the launcher may write it only after the updater has ended;
    // gives up after 30 seconds.
    bool launcherStarted() const {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!fs::exists(programDir_.path() / "launcher-started")) {
            if (std::chrono::steady_clock::now() > limit) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }
};

TEST_F(PivarelProgramTest, SameVersionStartsTheLauncherWithoutUpdating) {
    startGateway("http://" + webHostPort() + "/up/", kInstalledVersion);

    // A wait status of 0 means a normal end with exit code 0; exit code 1 would show as 256.
    EXPECT_EQ(runPivarel(), 0);
    EXPECT_TRUE(launcherStarted());
    EXPECT_EQ(readFile(folder_.viewerFile()), programBytes(kInstalledVersion));
    EXPECT_EQ(gatewaySim_->server().frames().at(0).frame.body, "ClientVer=1.2.0.0|!#!|\r\n");
}

TEST_F(PivarelProgramTest, NewVersionIsInstalledThenTheLauncherStarts) {
    startGateway("http://" + webHostPort() + "/up/", "2.0.0.0");

    EXPECT_EQ(runPivarel(), 0);
    EXPECT_TRUE(launcherStarted());
    EXPECT_EQ(readFile(folder_.viewerFile()), programBytes("2.0.0.0"));
}

TEST_F(PivarelProgramTest, FailedDownloadStillStartsTheLauncher) {
    // The update list still names the file, so the updater learns of the new version and fails
    // only when it fetches it. The old viewer must stay whole.
    fs::remove(web() / "up" / "Veskor");
    startGateway("http://" + webHostPort() + "/up/", "2.0.0.0");

    EXPECT_EQ(runPivarel(), 0);
    EXPECT_TRUE(launcherStarted());
    EXPECT_EQ(readFile(folder_.viewerFile()), programBytes(kInstalledVersion));
}

}  // namespace
}  // namespace rurovaz::test
