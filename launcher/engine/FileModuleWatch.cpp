/*
 * Polls the window titles on a thread until none contains titlePart_, then calls gone_ once and
 * ends.
 */
#include "launcher/engine/FileModuleWatch.h"

#include <chrono>

#include "common/core/Exception.h"
#include "common/core/Log.h"
#include "platform/ipc/WindowTarget.h"

namespace rurovaz::launcher {
namespace {

bool anyTitleHolds(const std::string& part) {
    try {
        for (const platform::WindowInfo& window : platform::enumerateWindows()) {
            if (window.title.find(part) != std::string::npos) {
                return true;
            }
        }
    } catch (const Exception& e) {
        // Counted as still open: a listing fault must not end the session.
        Log::write("windows not listed: %s", e.what());
        return true;
    }
    return false;
}

}  // namespace

FileModuleWatch::FileModuleWatch(std::string titlePart, Clock& clock, std::function<void()> gone)
    : titlePart_(std::move(titlePart)), stopEvent_(Event::Reset::Auto, clock), gone_(std::move(gone)) {}

// Joins here, while the members that run() uses still exist; the base destructor runs only after
// they are destroyed.
FileModuleWatch::~FileModuleWatch() { stopAndJoin(); }

void FileModuleWatch::run() {
    for (;;) {
        // The stop event doubles as the poll interval, so a stop cuts the wait short and ends the
        // thread without calling gone_. The first look comes after 500 ms, and a window not there
        // by then counts as gone.
        if (stopEvent_.wait(std::chrono::milliseconds(500))) {
            return;
        }
        if (!anyTitleHolds(titlePart_)) {
            Log::write("파일전송 윈도우 종료됨");
            gone_();
            return;
        }
    }
}

}  // namespace rurovaz::launcher
