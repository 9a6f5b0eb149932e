/*
 * Checks a registry-like store that keeps its string values in an INI file, using real files in a
 * temporary folder. The fixture points RUROVAZ_DATA_DIR at that folder, and
 * RegistryStore::localMachine() finds its file from there, so stores opened separately in one
 * test, even in forked children, share one registry.ini.
 */
#include "platform/registry/RegistryStore.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>

#include "common/text/IniFile.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"

namespace rurovaz::platform {
namespace {

constexpr const char* kKey = "Software\\Brindlecom\\RUROVaz";

// Points the common application-data folder at a fresh folder (below a
// sub-folder that does not exist yet) for the life of the test.
class RegistryStoreTest : public testing::Test {
protected:
    std::filesystem::path dataDir() const { return folder_.path() / "data"; }

private:
    test::TempDir folder_;
    // Must stay below folder_: its initialiser calls dataDir(), which reads folder_, and members
    // are initialised in the order they are declared.
    test::ScopedEnvironment dataVariable_{"RUROVAZ_DATA_DIR", dataDir().c_str()};
};

TEST_F(RegistryStoreTest, WritesAndReadsBackAStringInTheDataFolder) {
    RegistryStore store = RegistryStore::localMachine();
    EXPECT_EQ(store.file(), dataDir() / "registry.ini");

    store.writeString(kKey, "IP", "10.20.30.40");
    store.writeString(kKey, "IP", "10.20.30.41");

    // A newly opened store has to see the value, which shows that it reached the file and not just
    // the memory of the first store.
    EXPECT_EQ(RegistryStore::localMachine().readString(kKey, "IP"), "10.20.30.41");
    // Key paths and value names compare without case, as registry keys do.
    EXPECT_EQ(store.readString("software\\brindlecom\\ruROVAZ", "ip"), "10.20.30.41");
    EXPECT_EQ(test::fileContents(store.file()), "[Software\\Brindlecom\\RUROVaz]\nIP=10.20.30.41\n");
}

TEST_F(RegistryStoreTest, AbsentFileKeyOrValueReadsAsNothing) {
    RegistryStore store = RegistryStore::localMachine();
    // Nothing has been written yet, so there is no registry.ini to open; that must read as nullopt
    // and not throw.
    EXPECT_EQ(store.readString(kKey, "IP"), std::nullopt);

    store.writeString(kKey, "Other", "1");

    EXPECT_EQ(store.readString(kKey, "IP"), std::nullopt);
    EXPECT_EQ(store.readString("Software\\Elsewhere", "Other"), std::nullopt);
}

TEST_F(RegistryStoreTest, RefusesAValueThatWouldBreakTheFile) {
    RegistryStore store = RegistryStore::localMachine();
    store.writeString(kKey, "IP", "10.0.0.1");

    // Written as it stands, the text after the line break would read back as a section header. The
    // write throws instead, and the earlier value stays in place.
    EXPECT_THROW(store.writeString(kKey, "IP", "10.0.0.2\n[Injected]"), IniError);

    EXPECT_EQ(store.readString(kKey, "IP"), "10.0.0.1");
}

TEST_F(RegistryStoreTest, WritersInTwoProcessesBothLand) {
    constexpr int kWritesEach = 40;
    pid_t writers[2];
    for (int writer = 0; writer < 2; ++writer) {
        writers[writer] = ::fork();
        ASSERT_GE(writers[writer], 0);
        if (writers[writer] == 0) {
            int status = 0;
            // No exception may escape into the child's copy of the test runner, which would then
            // carry on with the tests. It becomes exit status 1, and _exit leaves without running
            // the exit handlers or flushing the buffers copied from the parent.
            try {
                RegistryStore store = RegistryStore::localMachine();
                for (int i = 0; i < kWritesEach; ++i) {
                    // The names run from W0_0 to W1_39, so no write replaces another. A count
                    // below 80 at the end means that one process overwrote what the other had
                    // stored.
                    store.writeString(kKey, "W" + std::to_string(writer) + "_" + std::to_string(i), "x");
                }
            } catch (...) {
                status = 1;
            }
            ::_exit(status);
        }
    }
    for (const pid_t writer : writers) {
        int status = -1;
        ASSERT_EQ(::waitpid(writer, &status, 0), writer);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    const IniFile stored = IniFile::load(RegistryStore::localMachine().file());
    EXPECT_EQ(stored.keys(kKey).size(), 2u * kWritesEach);
}

}  // namespace
}  // namespace rurovaz::platform
