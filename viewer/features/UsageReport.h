#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace rurovaz::viewer {

// Every byte but the unreserved ones (letters, digits, "-", ".", "_", "~") as "%XX".
std::string urlEncoded(std::string_view text);

// "/trv.php?ridx=<index>&value=<address, URL-encoded>" on `server` (a base URL, with or without its last slash).
std::string usageReportUrl(std::string_view server, uint32_t index, std::string_view address);

// The usage report the agent asks for (extension 41): a GET on the report server with the agent string
// "check_connect", no proxy, the local address as its value; the answer is ignored. The requests run one after
// another on a thread of their own, so the session thread that asks never waits for the network.
class UsageReporter {
public:
    static constexpr const char* kAgentString = "check_connect";

    // `localAddress`: this PC's address by the local-address rule (empty when there is none); called on the
    // reporter's thread.
    UsageReporter(std::string reportServer, std::function<std::string()> localAddress);
    // Waits for the request in flight (bounded by its time-outs); the ones still queued are dropped with a log line.
    ~UsageReporter();
    UsageReporter(const UsageReporter&) = delete;
    UsageReporter& operator=(const UsageReporter&) = delete;

    // Any thread; returns at once.
    void report(uint32_t index);

private:
    void run();
    void send(uint32_t index);

    const std::string server_;
    const std::function<std::string()> localAddress_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<uint32_t> queue_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace rurovaz::viewer
