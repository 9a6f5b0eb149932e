#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace rurovaz::sim {

// The service's web server: serves the files of one folder (the gateway list
// file under "rurovaz/", update lists and files) and records every usage
// report ("/trv.php" with its query), answering it with an empty page.
class WebSim {
public:
    // Port 0 takes a free port.
    WebSim(std::filesystem::path folder, const std::string& address = "127.0.0.1", uint16_t port = 0);
    ~WebSim();
    WebSim(const WebSim&) = delete;
    WebSim& operator=(const WebSim&) = delete;

    uint16_t port() const { return port_; }
    std::string baseUrl() const;
    // "/trv.php?ridx=..&value=.." as requested, in order.
    std::vector<std::string> reports() const;
    // The User-Agent of each usage report, in the same order.
    std::vector<std::string> reportAgents() const;
    // Every request path, in order.
    std::vector<std::string> requests() const;

private:
    std::unique_ptr<httplib::Server> server_;
    std::string address_;
    uint16_t port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<std::string> reports_;
    std::vector<std::string> reportAgents_;
    std::vector<std::string> requests_;
};

}  // namespace rurovaz::sim
