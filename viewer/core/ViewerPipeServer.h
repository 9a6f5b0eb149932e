#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "common/contracts/ViewerPipe.h"
#include "common/core/Thread.h"
#include "platform/ipc/NamedPipe.h"

namespace rurovaz::viewer {

// The viewer's side of its own pipe, from which the file module fetches its
// real arguments and through which it reports that it has them. One client at
// a time; starts over after each.
class ViewerPipeServer final : public Thread {
public:
    // The pipe's name: a millisecond tick count written as a signed 32-bit decimal.
    static std::string tickCountName();

    ViewerPipeServer(std::string name, std::function<void()> onFileModuleReady);
    ~ViewerPipeServer() override;

    const std::string& name() const { return name_; }
    // What the file module is to receive (the reply cuts it to its limit).
    void setFileModuleArguments(std::string arguments);

protected:
    void onStop() override;
    void run() override;

private:
    void serveClient(platform::PipeServer& server);
    // False when the client is to be dropped.
    bool answer(platform::PipeServer& server, viewer_pipe::Request request);

    const std::string name_;
    std::function<void()> onFileModuleReady_;
    std::mutex mutex_;
    std::string arguments_;
    platform::PipeServer* server_ = nullptr;  // while run() serves; guarded by mutex_
};

}  // namespace rurovaz::viewer
