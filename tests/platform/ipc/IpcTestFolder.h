#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "tests/support/TempDir.h"

namespace rurovaz::test {

// Gives each test its own XDG_RUNTIME_DIR, set before any peer process starts so
// that the test and its peers agree on the runtime folder.
class IpcTestFolder : public ::testing::Test {
protected:
    IpcTestFolder() {
        if (const char* previous = std::getenv("XDG_RUNTIME_DIR")) {
            previous_ = previous;
        }
        ::setenv("XDG_RUNTIME_DIR", runtimeDir_.path().c_str(), 1);
    }

    ~IpcTestFolder() override {
        if (previous_) {
            ::setenv("XDG_RUNTIME_DIR", previous_->c_str(), 1);
        } else {
            ::unsetenv("XDG_RUNTIME_DIR");
        }
    }

    // <XDG_RUNTIME_DIR>/rurovaz, written out here rather than asked of the code under test.
    std::filesystem::path runtimeRoot() const { return runtimeDir_.path() / "rurovaz"; }

    TempDir runtimeDir_;

private:
    std::optional<std::string> previous_;
};

}  // namespace rurovaz::test
