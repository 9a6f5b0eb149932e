/*
 * Gives the transport tests a peer whose bytes are written and checked by hand, without the
 * engine's own framing code. A test either calls listen and then accept, or calls connect; after
 * that read, write and closeConnection work on the one connection. The object owns both
 * descriptors and closes them when destroyed.
 */
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "tests/support/Loopback.h"

namespace rurovaz::test {

// The far end of a sound connection, in plain sockets on 127.0.0.1: listens
// (or connects), and reads with a generous bound so a broken test fails rather than hangs.
class RawPeer {
public:
    RawPeer() = default;
    ~RawPeer() {
        closeConnection();
        if (listening_ >= 0) {
            ::close(listening_);
        }
    }
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;

    uint16_t listen() {
        ::rurovaz::test::LoopbackListener listener = ::rurovaz::test::listenOnLoopback();
        // Takes the descriptor over from the listener object, which would otherwise close it at
        // the end of this method.
        listening_ = listener.socket.release();
        return listener.port;
    }
    bool accept() {
        if (!readable(listening_)) {
            return false;
        }
        connection_ = ::accept(listening_, nullptr, nullptr);
        return connection_ >= 0;
    }
    bool connect(uint16_t port) {
        connection_ = ::socket(AF_INET, SOCK_STREAM, 0);
        const sockaddr_in address = loopback(port);
        return ::connect(connection_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    }

    // Exactly `size` bytes; fewer when the stream ended or nothing came for ten seconds.
    std::string read(size_t size) {
        std::string bytes;
        // The ten-second bound applies to each wait, not to the whole read. A closed stream also
        // counts as readable; recv then returns 0 and ends the loop.
        while (bytes.size() < size && readable(connection_)) {
            char buffer[4096];
            const ssize_t got = ::recv(connection_, buffer, std::min(sizeof(buffer), size - bytes.size()), 0);
            if (got <= 0) {
                break;
            }
            bytes.append(buffer, static_cast<size_t>(got));
        }
        return bytes;
    }
    // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise SIGPIPE
    // would end the test program.
    void write(const std::string& bytes) { ::send(connection_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    void closeConnection() {
        if (connection_ >= 0) {
            ::close(connection_);
            // Marks the connection as closed, so the destructor does not close the same descriptor
            // number a second time.
            connection_ = -1;
        }
    }

private:
    static sockaddr_in loopback(uint16_t port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return address;
    }
    static bool readable(int fd) {
        pollfd entry{fd, POLLIN, 0};
        return ::poll(&entry, 1, 10000) == 1;
    }

    int listening_ = -1;
    int connection_ = -1;
};

}  // namespace rurovaz::test
