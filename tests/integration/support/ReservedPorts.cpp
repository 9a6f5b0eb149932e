/*
 * Picks free ports between a fixed lower bound and the start of the ephemeral range, and holds
 * each by an flock on a file named after it. The constructor walks the range from a random port
 * until it has enough, and throws when the range runs out first. The locks stay open as long as
 * the object lives.
 */
#include "tests/integration/support/ReservedPorts.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>

#include "platform/net/Tcp.h"

namespace rurovaz::integration {
namespace {

constexpr uint16_t kLowest = 20000;
constexpr const char* kLockFolder = "/tmp/rurovaz-test-ports";

// The first port of the ephemeral range; the reserved ports stay below it.
uint16_t ephemeralStart() {
    std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
    // This value stands when the file cannot be opened, as the extraction then leaves it alone.
    int low = 32768;
    range >> low;
    return static_cast<uint16_t>(low);
}

// Whether a listener on every address can have the port now (a listening viewer binds it so).
bool freeEverywhere(uint16_t port) {
    in_addr any{};
    any.s_addr = htonl(INADDR_ANY);
    try {
        platform::listenTcp(any, port, 1);
        return true;
    } catch (const platform::TcpError&) {
        return false;
    }
}

}  // namespace

ReservedPorts::ReservedPorts(size_t count) {
    std::filesystem::create_directories(kLockFolder);
    ::chmod(kLockFolder, 01777);
    const uint16_t end = ephemeralStart();
    if (end <= kLowest) {
        throw std::runtime_error("no ports below the ephemeral range " + std::to_string(end));
    }
    const int span = end - kLowest;
    std::random_device seed;
    int next = static_cast<int>(std::uniform_int_distribution<int>(0, span - 1)(seed));
    // Tries each port at most once, wrapping at the end: with a range start of 32768 the span is
    // 12768, and after port 32767 comes 20000.
    for (int tried = 0; tried < span && ports_.size() < count; ++tried, next = (next + 1) % span) {
        const auto port = static_cast<uint16_t>(kLowest + next);
        const std::string file = std::string(kLockFolder) + "/" + std::to_string(port);
        // Close-on-exec matters: a child that inherited the descriptor would keep the lock after
        // the rig has closed its own.
        const int lock = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (lock < 0) {
            continue;
        }
        // The lock comes before the probe, so two rigs do not probe the same port at once. A port
        // locked elsewhere is skipped, not waited for.
        if (::flock(lock, LOCK_EX | LOCK_NB) != 0 || !freeEverywhere(port)) {
            ::close(lock);
            continue;
        }
        ports_.push_back(port);
        locks_.push_back(lock);
    }
    if (ports_.size() < count) {
        throw std::runtime_error("only " + std::to_string(ports_.size()) + " free ports of " + std::to_string(count));
    }
}

ReservedPorts::~ReservedPorts() {
    for (const int lock : locks_) {
        ::close(lock);
    }
}

}  // namespace rurovaz::integration
