/*
 * Follows a growing file by reading it whole at each look and keeping just a byte offset, taken_,
 * behind the last line handed out; contains() and text() ignore that offset.
 */
#include "tests/integration/support/OutputFollower.h"

#include "tests/support/Eventually.h"
#include "tests/support/TempDir.h"

namespace rurovaz::integration {

std::optional<std::string> OutputFollower::nextLineWith(const std::string& text) {
    const std::string written = test::fileContents(file_);
    for (size_t start = taken_; start < written.size();) {
        const size_t end = written.find('\n', start);
        if (end == std::string::npos) {
            return std::nullopt;  // still being written
        }
        std::string line = written.substr(start, end - start);
        start = end + 1;
        if (line.find(text) != std::string::npos) {
            // The offset moves on a match alone. Lines passed over in a look without one stay
            // untaken, so a later call can still find another text in them.
            taken_ = start;
            return line;
        }
    }
    return std::nullopt;
}

std::optional<std::string> OutputFollower::awaitLine(const std::string& text, std::chrono::milliseconds limit) {
    std::optional<std::string> line;
    test::eventually([&] { return (line = nextLineWith(text)).has_value(); }, limit);
    return line;
}

bool OutputFollower::contains(const std::string& text) const { return this->text().find(text) != std::string::npos; }

std::string OutputFollower::text() const { return test::fileContents(file_); }

}  // namespace rurovaz::integration
