#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "common/core/Thread.h"
#include "platform/ipc/NamedPipe.h"

namespace rurovaz::viewer {

// The viewer's own pipe, from which the file module fetches its real
// arguments ("checkFileTransfer") and through which it reports that it has
// them ("successFileTransfer"). One client at a time; starts over after each.
class ViewerPipeServer final : public Thread {
public:
    static constexpr size_t kMessageLimit = 512;
    static constexpr size_t kArgumentLimit = 63;

    // The pipe's name: a millisecond tick count written as a signed 32-bit decimal.
    static std::string tickCountName();

    ViewerPipeServer(std::string name, std::function<void()> onFileModuleReady);
    ~ViewerPipeServer() override;

    const std::string& name() const { return name_; }
    // What the file module is to receive; cut to 63 characters.
    void setFileModuleArguments(std::string arguments);

protected:
    void onStop() override;
    void run() override;

private:
    void serveClient(platform::PipeServer& server);

    const std::string name_;
    std::function<void()> onFileModuleReady_;
    std::mutex mutex_;
    std::string arguments_;
    platform::PipeServer* server_ = nullptr;  // while run() serves; guarded by mutex_
};

}  // namespace rurovaz::viewer
