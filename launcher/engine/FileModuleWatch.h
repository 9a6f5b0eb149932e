#pragma once

#include <functional>
#include <string>

#include "common/core/Clock.h"
#include "common/core/Thread.h"

namespace rurovaz::launcher {

// Looks every 500 ms for a window whose title holds the session's padded ID
// (the file module's window); once none is left it logs so and calls `gone`.
class FileModuleWatch : public Thread {
public:
    FileModuleWatch(std::string titlePart, Clock& clock, std::function<void()> gone);
    ~FileModuleWatch() override;

protected:
    void onStop() override { stopEvent_.set(); }
    void run() override;

private:
    std::string titlePart_;
    Event stopEvent_;
    std::function<void()> gone_;
};

}  // namespace rurovaz::launcher
