#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace rurovaz::integration {

// Generous for a loaded two-core machine, short for a hang.
inline constexpr std::chrono::milliseconds kWaitLimit{30000};

// A text file that another process writes as it goes (a program's log, a stand-in's output), read line by
// line in order: each line found is taken, and the next wait looks only at the lines after it.
class OutputFollower {
public:
    explicit OutputFollower(std::filesystem::path file) : file_(std::move(file)) {}

    const std::filesystem::path& file() const { return file_; }

    // The next whole line after those taken that holds `text`, once it is written (bounded); it and the lines
    // before it are taken. Nothing when no such line came in time.
    std::optional<std::string> awaitLine(const std::string& text, std::chrono::milliseconds limit = kWaitLimit);
    // Whether any line written so far, taken or not, holds `text`.
    bool contains(const std::string& text) const;
    // Everything written so far, for failure messages.
    std::string text() const;

private:
    std::optional<std::string> nextLineWith(const std::string& text);

    std::filesystem::path file_;
    size_t taken_ = 0;
};

}  // namespace rurovaz::integration
