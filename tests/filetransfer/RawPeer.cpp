/*
 * Plays the remote side of a PeerSession over a Unix socket pair. SetUp makes the pair,
 * startReading runs the session on its own thread until it ends or throws, and give and take move
 * raw bytes on the test's end. The text readers and the ping check build on take, so a silent or
 * closed module becomes a test failure, not a hang.
 */
#include "tests/filetransfer/RawPeer.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>

#include "filetransfer/engine/Wire.h"
#include "tests/support/Eventually.h"

namespace rurovaz::tobrel::test {

namespace {
// take grants this anew for each piece it waits for, while awaitProtocol has it once for the whole
// wait.
constexpr int kGenerousLimitMs = 10000;
}

void RawPeer::SetUp() {
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    connection_ = std::make_unique<Connection>(platform::UniqueFd(fds[0]), connectionClock_);
    // The Connection owns the other descriptor; this one is a plain number that TearDown has to
    // close.
    raw_ = fds[1];
    settings_.receiveFolder = folder_.path() / "TobrelFile";
}

void RawPeer::TearDown() {
    // Comes before the join, because a thread still waiting for a packet would otherwise keep the
    // join waiting.
    connection_->close();
    if (reader_.joinable()) {
        reader_.join();
    }
    ::close(raw_);
}

void RawPeer::startReading(bool speedLimit) {
    session_ = std::make_unique<PeerSession>(window_, settings_, speedLimit);
    reader_ = std::thread([this] {
        try {
            while (session_->handleNextPacket(*connection_)) {
            }
        } catch (const std::exception& error) {
            // An exception that left the thread's function would end the whole test program, so
            // its text is kept. The string has no lock: read it after the thread is joined.
            readerError_ = error.what();
        }
    });
}

std::shared_ptr<TcpCommonObject> RawPeer::awaitProtocol() {
    std::shared_ptr<TcpCommonObject> object;
    ::rurovaz::test::eventually([&] { return (object = session_->protocol()) != nullptr; },
                                std::chrono::milliseconds(kGenerousLimitMs));
    return object;
}

void RawPeer::give(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // May accept only part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed module
        // into an error return instead of a SIGPIPE.
        const ssize_t sent = ::send(raw_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (sent <= 0) {
            ADD_FAILURE() << "cannot write to the module";
            return;
        }
        done += static_cast<size_t>(sent);
    }
}

std::string RawPeer::take(size_t size) {
    std::string bytes(size, '\0');
    size_t done = 0;
    while (done < size) {
        pollfd entry{raw_, POLLIN, 0};
        if (::poll(&entry, 1, kGenerousLimitMs) != 1) {
            ADD_FAILURE() << "the module wrote " << done << " of " << size << " expected bytes";
            return bytes.substr(0, done);
        }
        const ssize_t got = ::recv(raw_, bytes.data() + done, size - done, 0);
        if (got <= 0) {
            ADD_FAILURE() << "the module closed after " << done << " of " << size << " bytes";
            return bytes.substr(0, done);
        }
        done += static_cast<size_t>(got);
    }
    return bytes;
}

std::string RawPeer::takeV2Text() {
    const std::string prefix = take(9);
    uint64_t length = 0;
    // The length is little-endian, so the loop starts at the highest byte: 2C 01 and six zeros
    // give 300.
    for (int i = 7; i >= 0; --i) {
        length = length << 8 | static_cast<uint8_t>(prefix[static_cast<size_t>(i)]);
    }
    EXPECT_EQ(prefix[8], '\0');
    EXPECT_LT(length, 1u << 20);
    const std::string stream = take(static_cast<size_t>(length));
    std::string text(1 << 20, '\0');
    // uncompress reads the room available from this variable and leaves the inflated length in it;
    // a text above 1 MiB fails the check.
    uLongf size = text.size();
    EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(text.data()), &size, reinterpret_cast<const Bytef*>(stream.data()),
                         stream.size()),
              Z_OK);
    text.resize(size);
    return text;
}

std::string RawPeer::takeV1LineUnits() {
    std::string units;
    for (;;) {
        // Reading whole two-byte units keeps the search for the line end aligned. A short unit
        // means that take has already failed.
        const std::string unit = take(2);
        if (unit.size() != 2) {
            return units;
        }
        units += unit;
        if (units.size() >= 4 && units.compare(units.size() - 4, 4, std::string("\r\0\n\0", 4)) == 0) {
            return units.substr(0, units.size() - 4);
        }
    }
}

void RawPeer::expectInSyncAfterPing() {
    // The explicit length keeps the zero bytes, at which a plain literal would end. A stray byte
    // written earlier by the module would shift the sixteen bytes read and break the comparison.
    const std::string ping("QORA\0\0\x0F\x27\0\0\0\0\0\0\0\0", 16);
    const std::string pong("QORA\0\0\x0F\x27\x01\0\0\0\0\0\0\0", 16);
    give(ping);
    EXPECT_EQ(take(16), pong);
}

}  // namespace rurovaz::tobrel::test
