// Byte-exact checks of the window endpoint protocol in both directions. Every
// expected byte sequence is written out by hand from the layout in WindowWire.h.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ipc/IpcError.h"
#include "platform/ipc/RuntimeFolder.h"
#include "platform/ipc/WindowEndpoint.h"
#include "platform/ipc/WindowTarget.h"
#include "tests/platform/ipc/IpcTestFolder.h"

namespace rurovaz::platform {
namespace {

using Bytes = std::vector<uint8_t>;
using test::IpcTestFolder;

// Takes the left side by value, so it can be extended and returned without changing the caller's
// bytes. This lets the tables below join headers, padding and text.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes zeros(size_t count) { return Bytes(count, 0); }

Bytes ascii(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Only a hung peer takes this long.
constexpr int kPatienceMs = 30000;

// Owns one descriptor and closes it at the end. Copying is forbidden because two owners would
// close the same descriptor twice.
class Socket {
public:
    Socket() : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {}
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket() { ::close(fd_); }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    int fd() const { return fd_; }

    static sockaddr_un address(const std::filesystem::path& path) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The structure starts zeroed and the last byte is left alone, so the path ends in a zero
        // byte.
        std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        return address;
    }

    void writeAll(const Bytes& bytes) const {
        // MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE that would end the
        // test program. A failed ASSERT leaves only this function, so the caller carries on.
        ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    }

    // Everything until the peer closes, or `limit` bytes.
    Bytes readAll(size_t limit = SIZE_MAX) const {
        Bytes bytes;
        while (bytes.size() < limit) {
            pollfd entry{fd_, POLLIN, 0};
            if (::poll(&entry, 1, kPatienceMs) <= 0) {
                ADD_FAILURE() << "the peer neither answered nor closed";
                break;
            }
            uint8_t buffer[4096];
            // Asks for no more than is left of the limit, so later bytes stay in the socket for
            // the next call. FakeWindow needs this to read a header first and its data afterwards.
            const ssize_t size = ::recv(fd_, buffer, std::min(sizeof(buffer), limit - bytes.size()), 0);
            // An error ends the reading just like a close, and the bytes read so far are returned.
            if (size <= 0) {
                break;
            }
            bytes.insert(bytes.end(), buffer, buffer + size);
        }
        return bytes;
    }

private:
    int fd_;
};

// What the endpoint hands to its handler, as text lines.
class RecordingHandler : public WindowHandler {
public:
    void onCommand(uint32_t id) override { record("command " + std::to_string(id)); }
    void onUserMessage(uint32_t message, int64_t parameter) override {
        record("user " + std::to_string(message) + " " + std::to_string(parameter));
    }
    int64_t onCopyData(uint32_t tag, std::span<const uint8_t> data) override {
        record("copydata " + std::to_string(tag) + " " + std::string(data.begin(), data.end()));
        // Eight different bytes, so the reply table can show that the result travels low byte
        // first.
        return INT64_C(0x0102030405060708);
    }
    void onBringToFront() override { record("front"); }
    void onClose() override { record("close"); }

    // The next call, waiting for it with a generous limit.
    std::string next() {
        // A missing call gives a text that matches no expected one, so the test fails instead of
        // hanging.
        if (!called_.wait(std::chrono::milliseconds(kPatienceMs))) {
            return "(no call)";
        }
        std::lock_guard<std::mutex> guard(mutex_);
        std::string call = calls_.front();
        calls_.erase(calls_.begin());
        // Two calls recorded before one wait may leave only one signal behind, so it is given
        // again while calls remain.
        if (!calls_.empty()) {
            called_.set();
        }
        return call;
    }

    size_t pending() {
        std::lock_guard<std::mutex> guard(mutex_);
        return calls_.size();
    }

private:
    void record(std::string call) {
        std::lock_guard<std::mutex> guard(mutex_);
        // The call is stored before the event is set, so a woken next() finds it in the list.
        calls_.push_back(std::move(call));
        called_.set();
    }

    std::mutex mutex_;
    std::vector<std::string> calls_;
    Event called_;
};

class WindowWireTest : public IpcTestFolder {
protected:
    // Sends one request on a connection of its own and returns everything up to the endpoint's
    // close. Shutting down the writing side lets the endpoint see the end of a request that is cut
    // short, where it would otherwise wait for the rest.
    Bytes exchange(const std::filesystem::path& path, const Bytes& request) {
        Socket client;
        const sockaddr_un address = Socket::address(path);
        EXPECT_EQ(::connect(client.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
        client.writeAll(request);
        ::shutdown(client.fd(), SHUT_WR);
        return client.readAll();
    }
};

TEST_F(WindowWireTest, EndpointAnswersHandBuiltRequestsByteForByte) {
    RecordingHandler handler;
    WindowEndpoint endpoint("Tfrm_SoundMain", "Ambrix", handler);
    const Bytes done = zeros(16);
    // A request starts with 20 bytes: the kind, a flag that is 1 for a post, two zero bytes, a
    // four-byte number, an eight-byte parameter and a four-byte data size, low byte first. 0x06,
    // 0x04 is thus 0x0406 = 1030, and eight 0xFF bytes are the parameter -1. A reply has 16 bytes
    // before its data: a four-byte status, the eight-byte result and the data size.
    const struct {
        const char* name;
        Bytes request;
        Bytes reply;
        const char* call;
    } cases[] = {
        {"query", Bytes{1, 0, 0, 0} + zeros(16), Bytes{0, 0, 0, 0} + zeros(8) + Bytes{6, 0, 0, 0} + ascii("Ambrix"),
         nullptr},
        {"sent copy-data",
         Bytes{4, 0, 0, 0, 0xE9, 0x18, 0, 0} + zeros(8) + Bytes{12, 0, 0, 0} + ascii("close_sound") + zeros(1),
         Bytes{0, 0, 0, 0, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0, 0, 0}, "copydata 6377 close_sound"},
        {"sent command", Bytes{2, 0, 0, 0, 0x06, 0x04, 0, 0} + zeros(12), done, "command 1030"},
        {"posted user message", Bytes{3, 1, 0, 0, 0x88, 0x17, 0, 0} + Bytes(8, 0xFF) + zeros(4), done, "user 6024 -1"},
        {"posted close", Bytes{6, 1, 0, 0} + zeros(16), done, "close"},
        {"sent bring to front", Bytes{5, 0, 0, 0} + zeros(16), done, "front"},
    };
    for (const auto& exchangeCase : cases) {
        SCOPED_TRACE(exchangeCase.name);
        EXPECT_EQ(exchange(endpoint.path(), exchangeCase.request), exchangeCase.reply);
        // The query has no expected call, because the endpoint answers it with the title by
        // itself.
        if (exchangeCase.call != nullptr) {
            std::string call = handler.next();
            // The copy-data text carries its zero byte; compare it apart.
            if (call.size() > 0 && call.back() == '\0') {
                call.pop_back();
            }
            EXPECT_EQ(call, exchangeCase.call);
        }
    }
    // Nothing may be left over, which would show a request handled twice or a query passed on.
    EXPECT_EQ(handler.pending(), 0u);
}

TEST_F(WindowWireTest, EndpointRefusesMalformedRequestsWithoutCallingTheHandler) {
    RecordingHandler handler;
    WindowEndpoint endpoint("Lanmara", "Lanmara", handler);
    // Status 1 with a zero result and no data.
    const Bytes refused = Bytes{1} + zeros(15);
    // The two oversized cases send only a header, so the endpoint must refuse them by the
    // announced size without waiting for data. 0x01, 0x00, 0x01, 0x00 is 65537, one byte over 64
    // KiB. Requests that end too early get no reply at all, just a closed connection.
    const struct {
        const char* name;
        Bytes request;
        Bytes reply;
    } cases[] = {
        {"kind 0", Bytes{0, 0, 0, 0} + zeros(16), refused},
        {"kind 7", Bytes{7, 0, 0, 0} + zeros(16), refused},
        {"unknown flag", Bytes{2, 2, 0, 0} + zeros(16), refused},
        {"reserved bits", Bytes{2, 0, 1, 0} + zeros(16), refused},
        {"posted copy-data", Bytes{4, 1, 0, 0} + zeros(16), refused},
        {"posted query", Bytes{1, 1, 0, 0} + zeros(16), refused},
        {"data on a command", Bytes{2, 0, 0, 0} + zeros(12) + Bytes{1, 0, 0, 0, 'x'}, refused},
        {"copy-data over 64 KiB", Bytes{4, 0, 0, 0} + zeros(12) + Bytes{0x01, 0x00, 0x01, 0x00}, refused},
        {"copy-data of 4 GiB", Bytes{4, 0, 0, 0} + zeros(12) + Bytes{0xFF, 0xFF, 0xFF, 0xFF}, refused},
        {"header cut short", Bytes{2, 0, 0, 0, 0x06, 0x04}, Bytes{}},
        {"copy-data cut short", Bytes{4, 0, 0, 0} + zeros(12) + Bytes{10, 0, 0, 0, 'a', 'b'}, Bytes{}},
    };
    for (const auto& bad : cases) {
        SCOPED_TRACE(bad.name);
        EXPECT_EQ(exchange(endpoint.path(), bad.request), bad.reply);
    }
    // Still serving, and nothing reached the handler.
    const Bytes lanmara = Bytes{0, 0, 0, 0} + zeros(8) + Bytes{7, 0, 0, 0} + ascii("Lanmara");
    // A correct query after the bad ones shows that none of them stopped the endpoint.
    EXPECT_EQ(exchange(endpoint.path(), Bytes{1, 0, 0, 0} + zeros(16)), lanmara);
    EXPECT_EQ(handler.pending(), 0u);
}

// A stand-in endpoint: takes one request and answers it with the given bytes.
class FakeWindow {
public:
    // Binding creates the socket file. As listening starts before the constructor returns, a
    // target can connect even if the answering thread has not reached accept4() yet.
    explicit FakeWindow(const std::filesystem::path& path) : path_(path) {
        const sockaddr_un address = Socket::address(path);
        EXPECT_EQ(::bind(listener_.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
        EXPECT_EQ(::listen(listener_.fd(), 4), 0);
    }
    // Closing a socket does not remove its file, so that is done here.
    ~FakeWindow() { ::unlink(path_.c_str()); }

    // Serves one connection on a thread; the future gives the request bytes.
    std::future<Bytes> answerOnce(Bytes reply) {
        // The thread uses this object's listener, so the future must be finished before the object
        // goes. The reply is captured by copy and does not depend on the caller.
        return std::async(std::launch::async, [this, reply] {
            Socket connection(::accept4(listener_.fd(), nullptr, nullptr, SOCK_CLOEXEC));
            // The target keeps its connection open while it waits for the reply, so reading until
            // the close would block. The 20-byte header is read first, then exactly as much data
            // as it announces.
            Bytes request = connection.readAll(20);
            if (request.size() == 20) {
                // Builds the size from bytes 16 to 19, low byte first: 12, 0, 0, 0 gives 12. The
                // top byte is widened before the shift, since 128 or more shifted by 24 does not
                // fit an int.
                const size_t size = request[16] | request[17] << 8 | request[18] << 16 | size_t{request[19]} << 24;
                request = request + connection.readAll(size);
            }
            connection.writeAll(reply);
            return request;
        });
    }

private:
    std::filesystem::path path_;
    Socket listener_;
};

TEST_F(WindowWireTest, TargetWritesHandBuiltRequestsAndReadsHandBuiltReplies) {
    // runtimeFolder() creates the folder, which must exist before FakeWindow can bind a socket in
    // it.
    const std::filesystem::path path = runtimeFolder(RuntimeArea::Window) / "Fake@1";
    FakeWindow fake(path);
    WindowTarget target(path);
    // The length 12 takes in the literal's zero byte after its 11 letters.
    const std::string closeSound("close_sound", 12);  // with its zero byte
    const Bytes done = zeros(16);

    // The answering thread has to be started first, because the request below blocks this thread
    // until its reply comes.
    auto request = fake.answerOnce(done);
    target.command(1031, Delivery::Send);
    EXPECT_EQ(request.get(), Bytes({2, 0, 0, 0, 0x07, 0x04, 0, 0}) + zeros(12));

    request = fake.answerOnce(done);
    target.userMessage(6024, 1, Delivery::Post);
    EXPECT_EQ(request.get(), Bytes({3, 1, 0, 0, 0x88, 0x17, 0, 0, 1}) + zeros(11));

    // The result begins at byte 4 of the reply, so a 1 there is the value 1 that copyData() must
    // return.
    request = fake.answerOnce(Bytes{0, 0, 0, 0, 1} + zeros(11));
    EXPECT_EQ(target.copyData(6377, std::span(reinterpret_cast<const uint8_t*>(closeSound.data()), closeSound.size())),
              1);
    const Bytes copyData =
        Bytes{4, 0, 0, 0, 0xE9, 0x18, 0, 0} + zeros(8) + Bytes{12, 0, 0, 0} + ascii("close_sound") + zeros(1);
    EXPECT_EQ(request.get(), copyData);

    // 17 is the length of the title, which is sent without a zero byte.
    request = fake.answerOnce(Bytes{0, 0, 0, 0} + zeros(8) + Bytes{17, 0, 0, 0} + ascii("Brindlecom Ambrix"));
    EXPECT_EQ(target.title(), "Brindlecom Ambrix");
    // The extra parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ(request.get(), (Bytes{1, 0, 0, 0} + zeros(16)));

    request = fake.answerOnce(done);
    target.bringToFront(Delivery::Post);
    EXPECT_EQ(request.get(), (Bytes{5, 1, 0, 0} + zeros(16)));
}

TEST_F(WindowWireTest, TargetTurnsBadOrFailedRepliesIntoErrors) {
    const std::filesystem::path path = runtimeFolder(RuntimeArea::Window) / "Fake@1";
    FakeWindow fake(path);
    WindowTarget target(path);
    // Replies that break the format give EPROTO, and replies that end early give ECONNRESET. The
    // title size 0x01, 0x10 is 0x1001 = 4097, one byte over 4 KiB, and is refused by the number
    // alone because no title follows. The last case announces 5 bytes and delivers one.
    const struct {
        const char* name;
        Bytes reply;
        int error;
    } cases[] = {
        {"refused", Bytes{1} + zeros(15), EPROTO},
        {"queue full", Bytes{2} + zeros(15), EAGAIN},
        {"handler failed", Bytes{3} + zeros(15), ECANCELED},
        {"unknown status", Bytes{4} + zeros(15), EPROTO},
        {"padding not zero", Bytes{0, 0, 1, 0} + zeros(12), EPROTO},
        {"title over 4 KiB", zeros(12) + Bytes{0x01, 0x10, 0, 0}, EPROTO},
        {"reply cut short", zeros(8), ECONNRESET},
        {"title cut short", zeros(12) + Bytes{5, 0, 0, 0, 'a'}, ECONNRESET},
    };
    for (const auto& bad : cases) {
        SCOPED_TRACE(bad.name);
        auto request = fake.answerOnce(bad.reply);
        try {
            // title() serves for every case because its reply may carry data, so the limits on
            // that data can be tested too.
            target.title();
            ADD_FAILURE() << "the reply was accepted";
        } catch (const IpcError& e) {
            EXPECT_EQ(e.errorNumber(), bad.error);
        }
        // Waits for the answering thread, so that the next case does not start while this
        // connection is still being served.
        request.get();
    }
}

}  // namespace
}  // namespace rurovaz::platform
