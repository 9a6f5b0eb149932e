#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

namespace rurovaz {

// The debug log. Each program sets its prefix once ("Remote Viewer : ",
// "Viewer Launcher : ", ...); every message becomes one line on stderr, and
// also in the file named by RUROVAZ_LOG_FILE when that is set. Messages keep
// the programs' printf formats; a trailing newline in a format is not doubled.
class Log {
public:
    // Receives every message (without prefix) after it was formatted; tests use it.
    class Sink {
    public:
        virtual ~Sink() = default;
        virtual void write(std::string_view message) = 0;
    };

    // maxMessageLength 0 means unlimited; longer messages are cut.
    static void setPrefix(std::string prefix, size_t maxMessageLength = 0);
    // Off: only the sinks and the log file see messages (fuzzers turn stderr off).
    static void setConsoleOutput(bool enabled);
    static void write(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
    static void writeV(const char* fmt, va_list args);
    static void writeText(std::string_view message);

    static void addSink(Sink* sink);
    static void removeSink(Sink* sink);
};

}  // namespace rurovaz
