#include "tools/service-sim/WebSim.h"

#include <httplib.h>

#include <chrono>

#include "common/core/Exception.h"

namespace rurovaz::sim {

WebSim::WebSim(std::filesystem::path folder, const std::string& address, uint16_t port)
    : server_(std::make_unique<httplib::Server>()), address_(address) {
    if (!server_->set_mount_point("/", folder.string())) {
        throw Exception("web folder " + folder.string() + " does not exist");
    }
    server_->Get("/trv.php", [this](const httplib::Request& request, httplib::Response& response) {
        std::string query;
        for (const auto& [key, value] : request.params) {
            query += (query.empty() ? "?" : "&") + key + "=" + value;
        }
        std::lock_guard<std::mutex> guard(mutex_);
        reports_.push_back("/trv.php" + query);
        reportAgents_.push_back(request.get_header_value("User-Agent"));
        response.set_content("", "text/plain");
    });
    // Noted when a request arrives, not after its answer went out: a client that
    // asks again at once would otherwise see its requests listed out of order.
    server_->set_pre_routing_handler([this](const httplib::Request& request, httplib::Response&) {
        std::lock_guard<std::mutex> guard(mutex_);
        requests_.push_back(request.path);
        return httplib::Server::HandlerResponse::Unhandled;
    });
    const int bound =
        port == 0 ? server_->bind_to_any_port(address) : (server_->bind_to_port(address, port) ? port : -1);
    if (bound <= 0) {
        throw Exception("web server cannot listen on " + address + ":" + std::to_string(port));
    }
    port_ = static_cast<uint16_t>(bound);
    thread_ = std::thread([this] { server_->listen_after_bind(); });
}

WebSim::~WebSim() {
    // A stop before the serving loop runs would be lost; the socket listens
    // already, so only this short start is waited for (bounded).
    for (int i = 0; i < 10000 && !server_->is_running(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    server_->stop();
    thread_.join();
}

std::string WebSim::baseUrl() const { return "http://" + address_ + ":" + std::to_string(port_) + "/"; }

std::vector<std::string> WebSim::reports() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return reports_;
}

std::vector<std::string> WebSim::reportAgents() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return reportAgents_;
}

std::vector<std::string> WebSim::requests() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return requests_;
}

}  // namespace rurovaz::sim
