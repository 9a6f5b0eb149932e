/*
 * Runs whole updates against a web server and a gateway simulated on the local machine, and judges
 * them by the outcome, the files on disk, the paths requested and the messages the window
 * received. A test first arranges the local folder and publishes a list, then calls startGateway
 * with the version to announce, then runUpdate. The gateway's answer decides whether the list is
 * fetched; the list decides which files are downloaded, and installing starts after the downloads
 * have succeeded.
 */
#include <gtest/gtest.h>

#include "tests/updater/UpdaterFixture.h"
#include "updater/engine/Download.h"
#include "updater/engine/UpdateRun.h"
#include "updater/engine/UpdaterMessages.h"

namespace rurovaz::test {
namespace {

using updater::UpdateRun;
using Outcome = UpdateRun::Outcome;

constexpr const char* kNewVersion = "2.0.0.0";

// The web server's update folder: the new viewer, a data file, and a data
// file in a sub-folder.
class UpdateRunTest : public UpdaterTest {
protected:
    // The contents are members declared further down, but their initialisers run before this body,
    // so they are ready here. The web folder and its server come from the base class.
    UpdateRunTest() {
        writeFile(web() / "up" / "Veskor", newViewer_);
        writeFile(web() / "up" / "main.dat", skin_);
        writeFile(web() / "up" / "skin" / "main.dat", skin_);
    }

    // The list on the web server, section kNewVersion.
    void publishList(const std::string& entries) {
        // The heading goes first, so everything a test passes in, including lines added after
        // fullList(), belongs to the section of the new version. An earlier list is overwritten.
        writeFile(web() / "up" / "clientupdatelist.ini", std::string("[") + kNewVersion + "]\r\n" + entries);
    }
    // The sizes are taken from the contents: 536 bytes for the viewer and 5003 for main.dat, which
    // gives totalsize=5539.
    std::string fullList() const {
        return "count=2\r\ntotalsize=" + std::to_string(newViewer_.size() + skin_.size()) + "\r\nF0=Veskor|" +
               std::to_string(newViewer_.size()) + "\r\nF1=main.dat|" + std::to_string(skin_.size()) + "\r\n";
    }

    // startGateway must have run before, since gateway() dereferences a pointer that is null until
    // then.
    Outcome runUpdate() { return UpdateRun(settings_, folder_, gateway(), window_).execute(); }

    size_t messageCount(uint32_t id) const {
        size_t n = 0;
        for (const WindowMessage& m : window_.messages()) {
            n += m.id == id ? 1 : 0;
        }
        return n;
    }
    // The request paths below the update folder, in order.
    std::vector<std::string> updateRequests() const {
        std::vector<std::string> paths;
        for (const std::string& path : webServer_->requests()) {
            // rfind with position 0 can match only at the start, so this is a prefix test;
            // requests outside the update folder are left out.
            if (path.rfind("/up/", 0) == 0) {
                paths.push_back(path);
            }
        }
        return paths;
    }
    // The state an unsuccessful run must leave behind: the viewer the fixture wrote, no new data
    // file, no temporary folder, and one close message so that the window does not stay open.
    void expectNothingInstalled() {
        EXPECT_EQ(readFile(folder_.viewerFile()), programBytes(kInstalledVersion));
        EXPECT_FALSE(std::filesystem::exists(programDir_.path() / "main.dat"));
        EXPECT_FALSE(std::filesystem::exists(folder_.tempFolder()));
        EXPECT_EQ(messageCount(updater::message::kClose), 1u);
    }

    const std::string newViewer_ = programBytes(kNewVersion);
    // 5003 bytes long. The DigestMismatch case writes this number out, so the two must change
    // together.
    const std::string skin_ = std::string(5000, 's') + "end";
};

// The gateway announces the installed version, so not even the list is requested. The close
// message is still sent, because the window's end depends on it even when it was never shown.
TEST_F(UpdateRunTest, SameVersionNeverShowsTheWindow) {
    startGateway("http://" + webHostPort() + "/up/", kInstalledVersion);

    EXPECT_EQ(runUpdate(), Outcome::UpToDate);

    EXPECT_EQ(messageCount(updater::message::kShow), 0u);
    EXPECT_EQ(messageCount(updater::message::kClose), 1u);
    EXPECT_TRUE(updateRequests().empty());
}

TEST_F(UpdateRunTest, WithoutLocalListTheFullSetIsInstalled) {
    std::filesystem::remove(folder_.updateList());
    publishList(fullList());
    startGateway("http://" + webHostPort() + "/up/", kNewVersion);

    EXPECT_EQ(runUpdate(), Outcome::Installed);

    // Waits for the gateway to record the query; the assertion also guards the index into frames()
    // on the next line.
    ASSERT_TRUE(gatewaySim_->server().awaitFrames(1));
    EXPECT_EQ(gatewaySim_->server().frames()[0].frame.body, "ClientVer=0.0.0.0|!#!|\r\n");
    EXPECT_EQ(readFile(folder_.viewerFile()), newViewer_);
    EXPECT_EQ(readFile(programDir_.path() / "main.dat"), skin_);
    EXPECT_EQ(readFile(folder_.updateList()), readFile(web() / "up" / "clientupdatelist.ini"));
    EXPECT_FALSE(std::filesystem::exists(folder_.tempFolder()));
    EXPECT_EQ(updateRequests(), (std::vector<std::string>{"/up/clientupdatelist.ini", "/up/Veskor", "/up/main.dat"}));
    // Shown once, bars sized from the list, the second file's progress counted on top of the first.
    const std::vector<WindowMessage> messages = window_.messages();
    EXPECT_EQ(messageCount(updater::message::kShow), 1u);
    EXPECT_EQ(messages.back().id, updater::message::kClose);
    std::vector<std::string> started;
    // Both start at -1, a value no correct run reports, so a message that never came fails the
    // comparison.
    int64_t totalRange = -1;
    int64_t lastTotalBar = -1;
    for (const WindowMessage& m : messages) {
        if (m.id == updater::message::kFileStarted) {
            started.push_back(m.recordAs<updater::message::FileStarted>()->name);
        } else if (m.id == updater::message::kTotalRange) {
            totalRange = m.wParam;
        } else if (m.id == updater::message::kProgress) {
            // Overwritten by each progress message, so the value of the last one remains.
            lastTotalBar = m.lParam;
        }
    }
    EXPECT_EQ(started, (std::vector<std::string>{"Veskor", "main.dat"}));
    // The bars count in units of 1024 bytes: 5539 / 1024 is 5, so the range is 6 and the last
    // position 5. The extra one keeps the range above zero for updates smaller than one unit.
    EXPECT_EQ(totalRange, static_cast<int64_t>((newViewer_.size() + skin_.size()) / 1024 + 1));
    EXPECT_EQ(lastTotalBar, static_cast<int64_t>((newViewer_.size() + skin_.size()) / 1024));
    // The installed viewer now reports the new version.
    EXPECT_EQ(updater::installedVersion(folder_), kNewVersion);
}

// The gateway may give just "host:port/up". The scheme and the final slash have to be added, or
// the file names would not join to a usable address. The local list is intact here, so the query
// carries the real version 1.2.0.0.
TEST_F(UpdateRunTest, AddressWithoutSchemeOrFinalSlashIsCompleted) {
    publishList(fullList());
    startGateway(webHostPort() + "/up", kNewVersion);

    EXPECT_EQ(runUpdate(), Outcome::Installed);
    EXPECT_EQ(readFile(folder_.viewerFile()), newViewer_);
    EXPECT_EQ(gatewaySim_->server().frames()[0].frame.body, "ClientVer=1.2.0.0|!#!|\r\n");
}

TEST_F(UpdateRunTest, CountZeroInstallsNothing) {
    // An entry F0 is present, yet count=0 means that it is not read: the count decides, not the
    // lines that follow.
    publishList("count=0\r\ntotalsize=0\r\nF0=Veskor|" + std::to_string(newViewer_.size()) + "\r\n");
    startGateway("http://" + webHostPort() + "/up/", kNewVersion);

    EXPECT_EQ(runUpdate(), Outcome::NothingToInstall);
    expectNothingInstalled();
    EXPECT_EQ(updateRequests(), std::vector<std::string>{"/up/clientupdatelist.ini"});
}

struct FailureCase {
    const char* name;
    std::string secondEntry;  // F1, after a good F0
    Outcome outcome;
};

class UpdateFailureTest : public UpdateRunTest, public testing::WithParamInterface<FailureCase> {};

// The first entry is good and is listed before the bad one. The old viewer surviving therefore
// shows that nothing is copied into the program folder until the whole set has arrived.
TEST_P(UpdateFailureTest, NothingIsInstalledAndTheWindowCloses) {
    publishList("count=2\r\ntotalsize=9000\r\nF0=Veskor|" + std::to_string(newViewer_.size()) + "\r\n" +
                GetParam().secondEntry);
    startGateway("http://" + webHostPort() + "/up/", kNewVersion);

    EXPECT_EQ(runUpdate(), GetParam().outcome);
    expectNothingInstalled();
    // The local list must not be replaced by a failed run, or it would describe files that were
    // never installed.
    EXPECT_EQ(readFile(folder_.updateList()).find(kNewVersion), std::string::npos);
    // Nothing was written outside the program folder either.
    EXPECT_FALSE(std::filesystem::exists(programDir_.path().parent_path() / "x"));
}

// The served main.dat has 5003 bytes, so a listed 9000 is too many and a listed 100 too few: the
// size must match exactly. DigestMismatch gives the right size, which leaves the digest as the
// cause. The last three are refused while the list is read, hence ListFailed.
INSTANTIATE_TEST_SUITE_P(Failures, UpdateFailureTest,
                         testing::Values(FailureCase{"Missing", "F1=absent.dat|10\r\n", Outcome::DownloadFailed},
                                         FailureCase{"Short", "F1=main.dat|9000\r\n", Outcome::DownloadFailed},
                                         FailureCase{"Long", "F1=main.dat|100\r\n", Outcome::DownloadFailed},
                                         FailureCase{"DigestMismatch",
                                                     "F1=main.dat|5003\r\nSHA1=" + std::string(64, '0') + "\r\n",
                                                     Outcome::DownloadFailed},
                                         FailureCase{"ParentFolder", "F1=../x|10\r\n", Outcome::ListFailed},
                                         FailureCase{"Absolute", "F1=/tmp/x|10\r\n", Outcome::ListFailed},
                                         FailureCase{"NoBar", "F1=main.dat\r\n", Outcome::ListFailed}),
                         [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST_F(UpdateRunTest, MatchingDigestIsInstalled) {
    // The added line belongs to F1, which is main.dat in fullList(), so the digest is taken from
    // that file as served.
    publishList(fullList() + "SHA1=" + updater::fileSha256(web() / "up" / "main.dat") + "\r\n");
    startGateway("http://" + webHostPort() + "/up/", kNewVersion);

    EXPECT_EQ(runUpdate(), Outcome::Installed);
    EXPECT_EQ(readFile(programDir_.path() / "main.dat"), skin_);
}

// "tmp_down" starts empty, so an entry below a sub-folder has nowhere to be
// downloaded to: it is not fetched, its install copy fails, the other files
// are installed all the same.
TEST_F(UpdateRunTest, SubFolderEntryIsNeitherDownloadedNorInstalled) {
    // The target folder exists, so the copy fails for want of a downloaded file and not for want
    // of a place to put it.
    std::filesystem::create_directories(programDir_.path() / "skin");
    // totalsize=9000 is not the sum of the entries, which is 5539, and the run still succeeds: the
    // total is not checked against the files.
    publishList("count=2\r\ntotalsize=9000\r\nF0=skin/main.dat|" + std::to_string(skin_.size()) + "\r\nF1=Veskor|" +
                std::to_string(newViewer_.size()) + "\r\n");
    startGateway("http://" + webHostPort() + "/up/", kNewVersion);

    EXPECT_EQ(runUpdate(), Outcome::Installed);

    EXPECT_EQ(updateRequests(), (std::vector<std::string>{"/up/clientupdatelist.ini", "/up/Veskor"}));
    EXPECT_FALSE(std::filesystem::exists(programDir_.path() / "skin" / "main.dat"));
    EXPECT_EQ(readFile(folder_.viewerFile()), newViewer_);
    EXPECT_TRUE(log_.contains("skin/main.dat is in a sub-folder: not downloaded"));
    EXPECT_TRUE(log_.contains("1 files of the update could not be installed"));
}

// The list is read whole into memory, so its size is bounded: one byte past
// the bound is refused before anything else is fetched, the bound itself is
// read.
struct ListSizeCase {
    const char* name;
    uint64_t size;
    Outcome outcome;
};

class UpdateListSizeTest : public UpdateRunTest, public testing::WithParamInterface<ListSizeCase> {};

TEST_P(UpdateListSizeTest, ListAboveTheBoundIsRefused) {
    // A real list padded with comment lines of one character up to the size.
    const std::string list = std::string("[") + kNewVersion + "]\r\n" + fullList();
    // Unsigned, so the wanted size must not be below that of the real list, or the difference
    // wraps round to a huge number.
    const uint64_t padding = GetParam().size - list.size();
    std::string lines;
    lines.reserve(padding);
    // Adds whole lines of 3 bytes while they fit; the 0 to 2 bytes left over become semicolons. A
    // padding of 8 gives two lines and ";;", so the file has the wanted size to the byte.
    while (lines.size() + 3 <= padding) {
        lines += ";\r\n";
    }
    lines.append(padding - lines.size(), ';');
    writeFile(web() / "up" / "clientupdatelist.ini", list + lines);
    startGateway("http://" + webHostPort() + "/up/", kNewVersion);

    EXPECT_EQ(runUpdate(), GetParam().outcome);
    // A refused list must also stop the run: the list itself is the one request, and the log names
    // the bound as the reason.
    if (GetParam().outcome == Outcome::ListFailed) {
        expectNothingInstalled();
        EXPECT_EQ(updateRequests(), std::vector<std::string>{"/up/clientupdatelist.ini"});
        EXPECT_TRUE(log_.contains("bytes a list may have"));
    } else {
        EXPECT_EQ(readFile(folder_.viewerFile()), newViewer_);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, UpdateListSizeTest,
    testing::Values(ListSizeCase{"AtTheBound", updater::UpdateList::kMaxListBytes, Outcome::Installed},
                    ListSizeCase{"OneByteMore", updater::UpdateList::kMaxListBytes + 1, Outcome::ListFailed},
                    ListSizeCase{"EightMegabytes", 8u << 20, Outcome::ListFailed}),
    [](const testing::TestParamInfo<ListSizeCase>& info) { return std::string(info.param.name); });

// Nothing is published, so the request for the list fails. The window has been shown by then,
// since it appears once a newer version is known and before the list has been read.
TEST_F(UpdateRunTest, MissingListInstallsNothing) {
    startGateway("http://" + webHostPort() + "/up/", kNewVersion);

    EXPECT_EQ(runUpdate(), Outcome::ListFailed);
    expectNothingInstalled();
    EXPECT_EQ(messageCount(updater::message::kShow), 1u);
}

TEST_F(UpdateRunTest, ReplacedProgramKeepsItsPermissions) {
    // Set on the old viewer, because the new one is written as a separate file and would otherwise
    // get the default permissions, without the right to execute.
    std::filesystem::permissions(folder_.viewerFile(), std::filesystem::perms::owner_all);
    publishList(fullList());
    startGateway("http://" + webHostPort() + "/up/", kNewVersion);

    EXPECT_EQ(runUpdate(), Outcome::Installed);
    EXPECT_EQ(std::filesystem::status(folder_.viewerFile()).permissions(), std::filesystem::perms::owner_all);
    // No staging file is left beside the installed ones.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(programDir_.path())) {
        EXPECT_EQ(entry.path().string().find(".rurovaz-new"), std::string::npos) << entry.path();
    }
}

}  // namespace
}  // namespace rurovaz::test
