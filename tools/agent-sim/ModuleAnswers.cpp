/*
 * Holds a fixed table of two-byte replies, and collects text from a growing file until whole lines
 * can be handed out.
 */
#include "tools/agent-sim/ModuleAnswers.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "common/core/Exception.h"

namespace rurovaz::agentsim {

std::optional<std::vector<uint8_t>> moduleAnswer(uint8_t subtype) {
    switch (subtype) {
        case 6:
        case 29:
            return std::vector<uint8_t>{100, 29};
        case 9:
        case 30:
            return std::vector<uint8_t>{100, 30};
        case 47:
        case 49:
            return std::vector<uint8_t>{100, 48};
        default:
            return std::nullopt;
    }
}

// Without O_NONBLOCK, opening a FIFO would wait for a writer, and reading one that has a writer
// but no data would wait too.
OrderFeed::OrderFeed(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {
    if (fd_ < 0) {
        throw SystemError("cannot read the orders in " + path, errno);
    }
}

OrderFeed::~OrderFeed() { ::close(fd_); }

std::string OrderFeed::takeLines() {
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd_, buffer, sizeof buffer);
        if (got > 0) {
            partial_.append(buffer, static_cast<size_t>(got));
            continue;
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        break;  // nothing more for now: the end of what was written, or a FIFO without news
    }
    // With "ab\ncd" collected, "ab\n" is handed out and "cd" stays in partial_ until its line feed
    // arrives.
    const size_t end = partial_.rfind('\n');
    if (end == std::string::npos) {
        return {};
    }
    std::string lines = partial_.substr(0, end + 1);
    partial_.erase(0, end + 1);
    return lines;
}

}  // namespace rurovaz::agentsim
