/*
 * Serves one fixed body over loopback from a background thread, one connection at a time. The
 * constructor has the socket listening before it starts the thread, so a client may connect as
 * soon as the object exists. The thread shares the target list with the test under a mutex, and a
 * byte in the wake pipe ends it.
 */
#include "tests/launcher/TinyHttpServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace rurovaz::test {

TinyHttpServer::TinyHttpServer(std::string body) : body_(std::move(body)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port was left zero, so bind lets the kernel pick a free one, and getsockname writes it
    // back into `address`.
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 8) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ::pipe2(wake_, O_CLOEXEC) != 0) {
        throw std::runtime_error("tiny HTTP server cannot listen");
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread(&TinyHttpServer::serve, this);
}

TinyHttpServer::~TinyHttpServer() {
    const char stop = 1;
    [[maybe_unused]] const ssize_t written = ::write(wake_[1], &stop, 1);
    // The thread must be gone before the descriptors it polls are closed.
    thread_.join();
    ::close(listener_);
    ::close(wake_[0]);
    ::close(wake_[1]);
}

std::vector<std::string> TinyHttpServer::targets() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return targets_;
}

void TinyHttpServer::serve() {
    for (;;) {
        pollfd waits[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        // The wake pipe goes first: a connection that arrives together with the stop byte is not
        // answered.
        if (::poll(waits, 2, -1) < 0 || waits[1].revents != 0) {
            return;
        }
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            continue;
        }
        std::string request;
        char chunk[1024];
        // Reads up to the blank line that ends the headers, since one recv may bring only part of
        // them.
        while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
            const ssize_t n = ::recv(client, chunk, sizeof chunk, 0);
            if (n <= 0) {
                break;
            }
            request.append(chunk, static_cast<size_t>(n));
        }
        // "GET /a.txt HTTP/1.1" gives "/a.txt". The target is stored before the answer is sent, so
        // a client that has its answer finds it in targets().
        const size_t start = request.find(' ');
        const size_t end = request.find(' ', start + 1);
        if (start != std::string::npos && end != std::string::npos) {
            std::lock_guard<std::mutex> guard(mutex_);
            targets_.push_back(request.substr(start + 1, end - start - 1));
        }
        const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body_.size()) +
                                   "\r\nConnection: close\r\n\r\n" + body_;
        [[maybe_unused]] const ssize_t sent = ::send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
        ::close(client);
    }
}

}  // namespace rurovaz::test
