/*
 * Writes a text log beside a recording, each line stamped with the local time and the time since
 * the log was opened. Construction writes the first line and destruction the last; notes from
 * other threads pass through the same writer, where a mutex guards the file.
 */
#include "viewer/features/SessionTimeline.h"

#include <cstdio>
#include <string>

#include "common/core/Log.h"

namespace rurovaz::viewer {

namespace {

const char* kindName(TimelineEvent kind) {
    switch (kind) {
        case TimelineEvent::ChatLine:
            return "chat";
        case TimelineEvent::FileTransfer:
            return "file";
        case TimelineEvent::CommandSent:
            return "command";
        case TimelineEvent::ClipboardExchange:
            return "clipboard";
    }
    return "event";
}

// One event, one line: control characters in a detail (a remote file name may hold any) become spaces.
std::string oneLine(std::string_view detail) {
    std::string line(detail);
    for (char& c : line) {
        // The cast matters where char is signed: a UTF-8 byte such as 0xEA would be negative,
        // count as below 0x20 and be replaced by a space.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            c = ' ';
        }
    }
    return line;
}

}  // namespace

LocalTimeSource systemLocalTime() {
    return [] {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        // Fills the caller's own structure, so threads asking at the same moment share no buffer.
        localtime_r(&now, &local);
        return local;
    };
}

TimelineFile::TimelineFile(const std::filesystem::path& moviePath, Clock& clock, LocalTimeSource localTime)
    : clock_(clock), localTime_(std::move(localTime)), start_(clock.now()), file_(pathFor(moviePath)) {
    if (!file_) {
        Log::write("session timeline %s not written", pathFor(moviePath).c_str());
        return;
    }
    writeLine("recording", "started " + moviePath.filename().string());
}

TimelineFile::~TimelineFile() { writeLine("recording", "stopped"); }

std::filesystem::path TimelineFile::pathFor(const std::filesystem::path& moviePath) {
    std::filesystem::path path = moviePath;
    // Replaces the last extension only: "a.b.avi" becomes "a.b.txt".
    return path.replace_extension(".txt");
}

void TimelineFile::note(TimelineEvent kind, std::string_view detail) { writeLine(kindName(kind), oneLine(detail)); }

void TimelineFile::writeLine(std::string_view kind, std::string_view detail) {
    const std::tm local = localTime_();
    const auto intoMovie = std::chrono::duration_cast<std::chrono::milliseconds>(clock_.now() - start_).count();
    char stamp[128];
    // The hours are not wrapped at 24. For example, 3723045 ms into the movie gives +01:02:03.045.
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d\t+%02lld:%02lld:%02lld.%03lld",
                  local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<long long>(intoMovie / 3600000), static_cast<long long>(intoMovie / 60000 % 60),
                  static_cast<long long>(intoMovie / 1000 % 60), static_cast<long long>(intoMovie % 1000));
    // The stamp is built in local variables before the lock, which keeps lines from mixing in the
    // file.
    std::lock_guard hold(mutex_);
    // Also true after a failed write, so later lines are then dropped silently.
    if (!file_) {
        return;
    }
    file_ << stamp << '\t' << kind << '\t' << detail << '\n' << std::flush;
}

}  // namespace rurovaz::viewer
