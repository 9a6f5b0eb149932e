/*
 * Obtains a usable command line, from the process's own arguments or by a question over the
 * viewer's pipe. The second way blocks the caller until a pipe callback stores a reply or clears
 * it and sets the event; the mutex guards that reply.
 */
#include "filetransfer/engine/TobrelStartup.h"

#include <mutex>

#include "common/contracts/ViewerPipe.h"
#include "common/core/Clock.h"
#include "common/core/Log.h"
#include "filetransfer/engine/NamedPipeClient.h"

namespace rurovaz::tobrel {

std::optional<TobrelInitialize> resolveStartup(const std::vector<std::string>& arguments, const std::string& codePage,
                                               const BeforeConfirming& beforeConfirming) {
    TobrelInitialize initialize;
    const std::string text = TobrelInitialize::joinArguments(arguments);
    Log::write("Arguments : %s", text.c_str());
    // Zoz replaces whatever type a switch chose; the speed limit set by the switch stays.
    if (initialize.init(text) == 0) {
        initialize.setAppType(AppType::Zoz);
        return initialize;
    }
    // Without arguments there is no pipe name, and front() on an empty vector is undefined.
    if (arguments.empty()) {
        return std::nullopt;
    }

    NamedPipeClient pipe(arguments.front(), codePage);
    Event answered(Event::Reset::Manual);
    std::mutex mutex;
    std::optional<std::string> reply;
    // Both handlers are set before connect, so an early answer is not missed.
    pipe.onReadFromServer = [&](const std::string& block) {
        Log::write("OnReadFromServer : %s", block.c_str());
        std::lock_guard guard(mutex);
        reply = block;
        answered.set();
    };
    pipe.onError = [&](int, const std::string& error) {
        Log::write("OnError %s", error.c_str());
        std::lock_guard guard(mutex);
        reply.reset();
        answered.set();
    };
    Log::write("PP_NONE");
    if (!pipe.connect(std::string(viewer_pipe::kAskArguments))) {
        Log::write("error");
        return std::nullopt;
    }
    // There is no time limit: only one of the two handlers ends this wait.
    answered.wait();
    std::optional<std::string> argumentText;
    {
        std::lock_guard guard(mutex);
        argumentText = reply;
    }
    if (!argumentText) {
        Log::write("PP_ERROR");
        Log::write("error");
        return std::nullopt;
    }
    Log::write("PP_SUCCESS");
    // The piped text goes through the same init, but here the type it chose is kept.
    const bool understood = initialize.init(*argumentText) == 0;
    if (understood && beforeConfirming) {
        beforeConfirming(initialize);
    }
    pipe.onError = nullptr;  // the close that follows is ours
    pipe.sendToServer(std::string(viewer_pipe::kArgumentsTaken));
    pipe.disconnect();
    if (!understood) {
        return std::nullopt;
    }
    return initialize;
}

}  // namespace rurovaz::tobrel
