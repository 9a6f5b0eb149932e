#pragma once

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace rurovaz::test {

// Answers every GET on 127.0.0.1 with one fixed body and records the request
// targets; just enough HTTP for a client that reads a small file.
class TinyHttpServer {
public:
    explicit TinyHttpServer(std::string body);
    ~TinyHttpServer();
    TinyHttpServer(const TinyHttpServer&) = delete;
    TinyHttpServer& operator=(const TinyHttpServer&) = delete;

    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
    std::vector<std::string> targets() const;

private:
    void serve();

    std::string body_;
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    int port_ = 0;
    std::thread thread_;
    mutable std::mutex mutex_;
    std::vector<std::string> targets_;
};

}  // namespace rurovaz::test
