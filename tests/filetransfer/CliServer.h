#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"

namespace rurovaz::tobrel::test {

// A test's own folder, holding the data and runtime folders of the programs it starts.
class ProgramFolders {
protected:
    rurovaz::test::TempDir folder_;
    rurovaz::test::ScopedEnvironment dataVariable_{"RUROVAZ_DATA_DIR", (folder_.path() / "data").c_str()};
    rurovaz::test::ScopedEnvironment runtimeVariable_{"XDG_RUNTIME_DIR", (folder_.path() / "runtime").c_str()};
};

// A tobrel-cli serving on a free loopback port, ended with the object.
class CliServer {
public:
    explicit CliServer(std::vector<std::string> options) {
        options.insert(options.end(), {"--quiet", "--listen", "0", "--bind", "127.0.0.1", "serve"});
        process_ = std::make_unique<rurovaz::test::ChildProcess>(
            "tobrel-cli", rurovaz::test::ChildOptions::piped(std::move(options)));
        const std::string line = process_->readLine();
        EXPECT_TRUE(line.starts_with("listening ")) << line;
        address_ = "127.0.0.1:" + line.substr(10);
    }
    const std::string& address() const { return address_; }
    void kill() { process_->kill(); }

private:
    std::unique_ptr<rurovaz::test::ChildProcess> process_;
    std::string address_;
};

}  // namespace rurovaz::tobrel::test
