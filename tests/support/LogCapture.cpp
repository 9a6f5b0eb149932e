/*
 * Collects log messages in memory by registering itself as a log sink for its lifetime; the mutex
 * lets one thread write messages while another reads them.
 */
#include "tests/support/LogCapture.h"

#include "tests/support/Eventually.h"

namespace rurovaz::test {

LogCapture::LogCapture() { Log::addSink(this); }

LogCapture::~LogCapture() { Log::removeSink(this); }

void LogCapture::write(std::string_view message) {
    std::lock_guard<std::mutex> guard(mutex_);
    messages_.emplace_back(message);
}

std::vector<std::string> LogCapture::messages() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return messages_;
}

bool LogCapture::contains(std::string_view text) const {
    std::lock_guard<std::mutex> guard(mutex_);
    for (const std::string& message : messages_) {
        if (message.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

bool LogCapture::awaitMessage(std::string_view text, std::chrono::milliseconds limit) const {
    // contains() takes and releases the mutex on each try, so write() can add messages between
    // tries.
    return eventually([&] { return contains(text); }, limit);
}

}  // namespace rurovaz::test
