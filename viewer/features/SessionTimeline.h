#pragma once

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string_view>

#include "common/core/Clock.h"

namespace rurovaz::viewer {

enum class TimelineEvent { ChatLine, FileTransfer, CommandSent, ClipboardExchange };

// What the session's features tell the recording's timeline, from any thread. `detail` says what happened ("line
// received", a file's name and size, a command's number), never the words of a chat line or of clipboard text.
class SessionTimeline {
public:
    virtual ~SessionTimeline() = default;
    virtual void noteEvent(TimelineEvent kind, std::string_view detail) = 0;
};

// The local date and time of a moment; tests give fixed ones.
using LocalTimeSource = std::function<std::tm()>;
LocalTimeSource systemLocalTime();

// The text file beside a recording (its name with ".txt"): a line when the recording starts, one per event and one
// when it ends, each "<local date and time>\t+<time into the movie>\t<kind>\t<detail>", written through at once so
// that what was noted survives a crash. Thread-safe.
class TimelineFile {
public:
    // Opens (and empties) the file; a file that cannot be written is logged and the timeline stays silent.
    TimelineFile(const std::filesystem::path& moviePath, Clock& clock, LocalTimeSource localTime);
    ~TimelineFile();
    TimelineFile(const TimelineFile&) = delete;
    TimelineFile& operator=(const TimelineFile&) = delete;

    static std::filesystem::path pathFor(const std::filesystem::path& moviePath);

    void note(TimelineEvent kind, std::string_view detail);

private:
    void writeLine(std::string_view kind, std::string_view detail);

    Clock& clock_;
    const LocalTimeSource localTime_;
    const Clock::TimePoint start_;
    std::mutex mutex_;
    std::ofstream file_;
};

}  // namespace rurovaz::viewer
