/*
 * Queues usage reports and sends them as HTTP GET requests, one at a time, on a worker thread.
 * report() appends an index under the mutex and wakes run(), which takes the oldest one and calls
 * send() with the mutex released. The destructor sets the stop flag, empties the queue and joins
 * the thread.
 */
#include "viewer/features/UsageReport.h"

#include <cstdio>

#include "common/core/Exception.h"
#include "common/core/Log.h"
#include "platform/http/HttpClient.h"

namespace rurovaz::viewer {

std::string urlEncoded(std::string_view text) {
    std::string out;
    for (const char c : text) {
        // Unsigned, since a negative char would be widened and print as more than two hex digits.
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
            byte == '-' || byte == '.' || byte == '_' || byte == '~') {
            out.push_back(c);
        } else {
            // Room for the percent sign, two digits and the closing null: a space, 0x20, becomes
            // "%20".
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
            out.append(escaped);
        }
    }
    return out;
}

std::string usageReportUrl(std::string_view server, uint32_t index, std::string_view address) {
    // Every trailing slash goes, since the path added below brings its own.
    while (!server.empty() && server.back() == '/') {
        server.remove_suffix(1);
    }
    return std::string(server) + "/trv.php?ridx=" + std::to_string(index) + "&value=" + urlEncoded(address);
}

// The thread is the last member, so the mutex, the queue and the flag exist before run() touches
// them.
UsageReporter::UsageReporter(std::string reportServer, std::function<std::string()> localAddress)
    : server_(std::move(reportServer)), localAddress_(std::move(localAddress)), thread_([this] { run(); }) {}

UsageReporter::~UsageReporter() {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        stopping_ = true;
        if (!queue_.empty()) {
            Log::write("usage reports not sent: %zu", queue_.size());
        }
        queue_.clear();
    }
    wake_.notify_one();
    thread_.join();
}

void UsageReporter::report(uint32_t index) {
    {
        std::lock_guard<std::mutex> guard(mutex_);
        queue_.push_back(index);
    }
    wake_.notify_one();
}

void UsageReporter::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (stopping_) {
            return;
        }
        const uint32_t index = queue_.front();
        // Taken off before it is sent, so a failed report is not tried again.
        queue_.pop_front();
        lock.unlock();
        send(index);
        lock.lock();
    }
}

void UsageReporter::send(uint32_t index) {
    platform::HttpOptions options;
    options.userAgent = kAgentString;
    options.connectTimeout = std::chrono::seconds(5);
    options.totalTimeout = std::chrono::seconds(10);
    const std::string url = usageReportUrl(server_, index, localAddress_());
    try {
        platform::httpGet(url, options);
    } catch (const Exception& e) {
        Log::write("usage report %u not sent: %s", index, e.what());
    }
}

}  // namespace rurovaz::viewer
