/*
 * Tests where the runtime folder lies, how it is created, when it is refused and how pipe,
 * mailslot and window names become socket paths in it. The fixture points XDG_RUNTIME_DIR at a
 * fresh folder, so expected paths are built from runtimeDir_ and runtimeRoot(). A folder that
 * others could reach must raise UnsafeRuntimeFolder and stay as it was, while a bad name raises
 * IpcError with an errno value.
 */
#include "platform/ipc/RuntimeFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

#include "platform/ipc/IpcError.h"
#include "tests/platform/ipc/IpcTestFolder.h"

namespace rurovaz::platform {
namespace {

namespace fs = std::filesystem;
using test::IpcTestFolder;

// lstat() reports a symbolic link itself and not its target, which the link case below depends on.
// On failure the test is marked failed and the zeroed status is returned.
struct stat statusOf(const fs::path& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status;
}

class RuntimeFolderTest : public IpcTestFolder {};

TEST_F(RuntimeFolderTest, CreatesPrivateFoldersEvenUnderAStrictUmask) {
    // A umask that takes the owner's write bit must not leave us a folder we cannot use.
    const mode_t previous = ::umask(0277);
    // Under umask 0277 a plain mkdir with mode 0700 would give 0500, a folder in which its owner
    // cannot create anything.
    const fs::path folder = runtimeFolder(RuntimeArea::Pipe);
    ::umask(previous);

    EXPECT_EQ(folder, runtimeDir_.path() / "rurovaz" / "pipe");
    for (const fs::path& path : {runtimeRoot(), folder}) {
        const struct stat status = statusOf(path);
        EXPECT_TRUE(S_ISDIR(status.st_mode)) << path;
        // The mask 07777 also covers the setuid, setgid and sticky bits, so none of these may be
        // set either.
        EXPECT_EQ(status.st_mode & 07777, 0700u) << path;
        EXPECT_EQ(status.st_uid, ::geteuid()) << path;
    }
}

TEST_F(RuntimeFolderTest, LocationFollowsXdgRuntimeDirElseTmp) {
    EXPECT_EQ(runtimeFolderLocation(), runtimeDir_.path() / "rurovaz");
    // The fallback carries the effective user id, so that users who share /tmp get different
    // folders.
    const fs::path fallback = "/tmp/rurovaz-" + std::to_string(::geteuid());
    ::setenv("XDG_RUNTIME_DIR", "", 1);
    // An empty variable counts the same as a missing one.
    EXPECT_EQ(runtimeFolderLocation(), fallback);
    ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(runtimeFolderLocation(), fallback);
}

// One way in which a runtime folder can be unacceptable. Each case spoils a single property, so a
// refusal can be traced to that property.
struct UnsafeCase {
    const char* name;
    bool needsRoot;
    // Prepares the runtime folder under `root`; returns the folder that must be refused.
    std::function<fs::path(const fs::path& root)> prepare;
};

TEST_F(RuntimeFolderTest, RefusesFoldersOthersCanReachAndChangesNothing) {
    const UnsafeCase cases[] = {
        {"root open to everyone", false,
         [](const fs::path& root) {
             fs::create_directory(root);
             // Permissions are set in a separate step because the umask would cut down the mode
             // given at creation.
             fs::permissions(root, fs::perms::all);
             return root;
         }},
        {"area readable by others", false,
         [](const fs::path& root) {
             fs::create_directories(root / "pipe");
             // The root is private here, so the refusal must name the area folder below it.
             fs::permissions(root, fs::perms::owner_all);
             fs::permissions(root / "pipe", fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
             return root / "pipe";
         }},
        {"root is a symbolic link", false,
         [this](const fs::path& root) {
             fs::create_directory(runtimeDir_.path() / "elsewhere");
             // The link's target is private and owned by the user; only the link itself gives a
             // reason to refuse.
             fs::permissions(runtimeDir_.path() / "elsewhere", fs::perms::owner_all);
             fs::create_directory_symlink(runtimeDir_.path() / "elsewhere", root);
             return root;
         }},
        {"root owned by another user", true,
         [](const fs::path& root) {
             fs::create_directory(root);
             fs::permissions(root, fs::perms::owner_all);
             // The mode stays 0700, so ownership is the only difference from an acceptable folder.
             EXPECT_EQ(::chown(root.c_str(), 65534, 65534), 0);
             return root;
         }},
    };
    for (const UnsafeCase& unsafe : cases) {
        SCOPED_TRACE(unsafe.name);
        if (unsafe.needsRoot && ::geteuid() != 0) {
            continue;  // only root can give a folder to someone else
        }
        // Clears what the previous case left. For a link, remove_all() deletes the link and not
        // the folder it points to.
        fs::remove_all(runtimeRoot());
        const fs::path refused = unsafe.prepare(runtimeRoot());
        // Comparing the status before and after shows that the refused folder was not quietly
        // repaired by a chmod or chown.
        const struct stat before = statusOf(refused);
        try {
            runtimeFolder(RuntimeArea::Pipe);
            ADD_FAILURE() << "the folder was accepted";
        } catch (const UnsafeRuntimeFolder& e) {
            EXPECT_EQ(e.folder(), refused);
        }
        const struct stat after = statusOf(refused);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_uid, before.st_uid);
    }
}

TEST_F(RuntimeFolderTest, MapsWindowsNamesToSocketPaths) {
    const fs::path pipes = runtimeRoot() / "pipe";
    EXPECT_EQ(runtimeSocketPath(RuntimeArea::Pipe, R"(\\.\pipe\master1234)"), pipes / "master1234");
    // The prefix is matched without regard to case, and a bare name such as "-5321" is taken as it
    // is.
    EXPECT_EQ(runtimeSocketPath(RuntimeArea::Pipe, R"(\\.\PIPE\master1234)"), pipes / "master1234");
    EXPECT_EQ(runtimeSocketPath(RuntimeArea::Pipe, "-5321"), pipes / "-5321");
    EXPECT_EQ(runtimeSocketPath(RuntimeArea::Mailslot, R"(\\.\mailslot\Quorbel_Log)"),
              runtimeRoot() / "mailslot" / "Quorbel_Log");
    EXPECT_EQ(runtimeSocketPath(RuntimeArea::Window, "QORA_Viewer Daemon@42"),
              runtimeRoot() / "window" / "QORA_Viewer Daemon@42");
}

TEST_F(RuntimeFolderTest, RefusesNamesThatLeaveTheirFolderOrDoNotFit) {
    // A prefix with nothing behind it counts as an empty name. The explicit length 3 keeps the
    // zero byte inside "a\0b", which would end the path early. 200 characters exceed the 108 bytes
    // that Linux gives a socket address for its path.
    const struct {
        std::string name;
        int error;
    } cases[] = {
        {"", EINVAL},
        {R"(\\.\pipe\)", EINVAL},
        {".", EINVAL},
        {"..", EINVAL},
        {"../window/Lanmara@1", EINVAL},
        {std::string("a\0b", 3), EINVAL},
        {std::string(200, 'x'), ENAMETOOLONG},
    };
    for (const auto& bad : cases) {
        SCOPED_TRACE(bad.name);
        try {
            runtimeSocketPath(RuntimeArea::Pipe, bad.name);
            ADD_FAILURE() << "the name was accepted";
        } catch (const IpcError& e) {
            EXPECT_EQ(e.errorNumber(), bad.error);
        }
    }
}

}  // namespace
}  // namespace rurovaz::platform
