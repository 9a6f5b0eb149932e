// logview [NAME]: shows the debug log that the file and sound modules send to
// the mailslot NAME ("Quorbel_Log" when not given), one line per record, until
// interrupted.
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "common/contracts/LogRecord.h"
#include "common/text/CodePage.h"
#include "platform/ipc/IpcError.h"
#include "platform/ipc/Mailslot.h"
#include "tools/support/CommandLine.h"

namespace {

using rurovaz::platform::MailslotReader;

constexpr const char* kUsage = "usage: logview [NAME]";

// The reader that the signal handler has to stop, or null while there is none. It points to a
// local variable of show, hence the care there about when it is set and cleared.
std::atomic<MailslotReader*> activeReader{nullptr};

// Stopping the reader only writes to an eventfd, which a signal handler may do.
void stopReading(int) {
    // Loaded once, so the pointer that is tested is also the one that is used.
    if (MailslotReader* reader = activeReader.load()) {
        reader->stop();
    }
}

void onInterrupt(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

void printLine(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    // Without a flush after each line, output into a pipe or file would lag behind the log.
    std::fflush(stdout);
}

int show(const std::string& name) {
    MailslotReader reader(name);
    // Set before the handler is installed, so an early signal already finds the reader.
    activeReader = &reader;
    onInterrupt(stopReading);
    std::vector<uint8_t> record(rurovaz::log_record::kSize);
    // Tests whether there is a size, not its value: a record of 0 bytes keeps the loop going, and
    // only an empty result ends it.
    while (const std::optional<size_t> size = reader.read(record.data(), record.size())) {
        try {
            printLine(rurovaz::log_record::decode(std::span(record.data(), *size)));
        } catch (const rurovaz::CodePageError& e) {
            // A record that cannot be decoded costs just this message; the loop goes on with the
            // next one.
            std::fprintf(stderr, "logview: a record of %zu bytes is not UTF-16LE: %s\n", *size, e.what());
        }
    }
    // Undone in reverse order: first the handler goes, then the pointer, and last the reader
    // itself.
    onInterrupt(SIG_DFL);
    activeReader = nullptr;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (rurovaz::tools::answerHelp(argc, argv, kUsage)) {
        return 0;
    }
    if (argc > 2) {
        return rurovaz::tools::usageError(kUsage);
    }
    const std::string name = argc == 2 ? argv[1] : rurovaz::log_record::kSlotName;
    try {
        return show(name);
    } catch (const rurovaz::platform::IpcError& e) {
        std::fprintf(stderr, "logview: %s (error %d)\n", e.what(), e.errorNumber());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "logview: %s\n", e.what());
    }
    return 1;
}
