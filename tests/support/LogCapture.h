#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "common/core/Log.h"

namespace rurovaz::test {

// Records every log message while it lives.
class LogCapture : public Log::Sink {
public:
    LogCapture();
    ~LogCapture() override;

    void write(std::string_view message) override;

    std::vector<std::string> messages() const;
    // True when some message contains `text`.
    bool contains(std::string_view text) const;
    // Bounded poll until some message contains `text`; false when `limit` passed first.
    bool awaitMessage(std::string_view text, std::chrono::milliseconds limit = std::chrono::seconds(20)) const;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> messages_;
};

}  // namespace rurovaz::test
