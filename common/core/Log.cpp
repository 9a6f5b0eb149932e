/*
 * Formats each message and passes it to the registered sinks, then to stderr and an optional file
 * as one prefixed line. The settings, sinks and file handle sit in one process-wide state guarded
 * by one mutex, so messages from different threads are handled one at a time. The write functions
 * all end in writeText(), which does the output.
 */
#include "common/core/Log.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "common/core/StringStorage.h"

namespace rurovaz {
namespace {

struct LogState {
    std::mutex mutex;
    std::string prefix;
    size_t maxMessageLength = 0;
    bool console = true;
    std::vector<Log::Sink*> sinks;
    FILE* file = nullptr;
    bool fileOpened = false;
};

LogState& state() {
    static LogState instance;
    return instance;
}

void openFileOnce(LogState& s) {
    if (s.fileOpened) {
        return;
    }
    // Set before the attempt, so a path that cannot be opened is reported once and not tried again
    // with each message.
    s.fileOpened = true;
    if (const char* path = std::getenv("RUROVAZ_LOG_FILE"); path != nullptr && *path != '\0') {
        s.file = std::fopen(path, "a");
        if (s.file == nullptr) {
            // Goes straight to stderr because the caller holds the log's mutex, which Log::write()
            // would lock again.
            std::fprintf(stderr, "%scannot open log file %s\n", s.prefix.c_str(), path);
        }
    }
}

}  // namespace

void Log::setPrefix(std::string prefix, size_t maxMessageLength) {
    LogState& s = state();
    std::lock_guard<std::mutex> guard(s.mutex);
    s.prefix = std::move(prefix);
    s.maxMessageLength = maxMessageLength;
}

void Log::setConsoleOutput(bool enabled) {
    LogState& s = state();
    std::lock_guard<std::mutex> guard(s.mutex);
    s.console = enabled;
}

void Log::write(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    writeV(fmt, args);
    va_end(args);
}

void Log::writeV(const char* fmt, va_list args) { writeText(StringStorage::formatV(fmt, args).str()); }

void Log::writeText(std::string_view message) {
    LogState& s = state();
    std::lock_guard<std::mutex> guard(s.mutex);
    if (s.maxMessageLength != 0 && message.size() > s.maxMessageLength) {
        message = message.substr(0, s.maxMessageLength);
    }
    for (Sink* sink : s.sinks) {
        // Runs with the mutex held, so a sink must not log, or add or remove sinks, from here. It
        // gets the cut text with any trailing newline still on.
        sink->write(message);
    }
    std::string_view line = message;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.remove_suffix(1);
    }
    std::string output = s.prefix;
    output.append(line);
    output.push_back('\n');
    if (s.console) {
        std::fwrite(output.data(), 1, output.size(), stderr);
    }
    openFileOnce(s);
    if (s.file != nullptr) {
        std::fwrite(output.data(), 1, output.size(), s.file);
        std::fflush(s.file);
    }
}

void Log::addSink(Sink* sink) {
    LogState& s = state();
    std::lock_guard<std::mutex> guard(s.mutex);
    s.sinks.push_back(sink);
}

void Log::removeSink(Sink* sink) {
    LogState& s = state();
    std::lock_guard<std::mutex> guard(s.mutex);
    // Drops every registration of this sink. The lock lets a message in progress finish first, so
    // the sink is no longer called once this returns.
    s.sinks.erase(std::remove(s.sinks.begin(), s.sinks.end(), sink), s.sinks.end());
}

}  // namespace rurovaz
