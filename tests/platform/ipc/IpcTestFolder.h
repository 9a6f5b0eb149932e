#pragma once

#include <gtest/gtest.h>

#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"

namespace rurovaz::test {

// Gives each test its own XDG_RUNTIME_DIR, set before any peer process starts so
// that the test and its peers agree on the runtime folder.
class IpcTestFolder : public ::testing::Test {
protected:
    // <XDG_RUNTIME_DIR>/rurovaz, written out here rather than asked of the code under test.
    std::filesystem::path runtimeRoot() const { return runtimeDir_.path() / "rurovaz"; }

    TempDir runtimeDir_;

private:
    ScopedEnvironment runtime_{"XDG_RUNTIME_DIR", runtimeDir_.path().c_str()};
};

}  // namespace rurovaz::test
