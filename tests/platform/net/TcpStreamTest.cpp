/*
 * Tests a TCP stream against a plain socket held by the test: reading and writing, deadlines,
 * waiting for input, the peer's end, abort from another thread and failed connects. Calls that may
 * block run in std::async, while the test thread plays the peer, moves the clock or aborts.
 * Deadlines are counted on a manual clock, so no test sleeps through one; kBound is real time and
 * limits how long a test waits for such a call to end. Expected failures are caught by failureOf()
 * and compared by kind, step and errno.
 */
#include "platform/net/TcpStream.h"

#include <sys/socket.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <future>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/Eventually.h"
#include "tests/support/Loopback.h"
#include "tests/support/ManualClock.h"

namespace rurovaz::platform {
namespace {

using namespace std::chrono_literals;

constexpr auto kBound = std::chrono::seconds(20);  // real time, for a thread that must end

// The i / 251 term shifts the sequence, which would otherwise repeat every 256 bytes, so a lost or
// misplaced block shows up. With seed 1, byte 0 is 1 while byte 256 is 1792 + 1 + 1 = 1794, which
// is 2 in eight bits.
std::vector<uint8_t> pattern(size_t size, uint8_t seed) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<uint8_t>(i * 7 + i / 251 + seed);
    }
    return bytes;
}

// Runs the call and gives back the TcpError it ended with.
TcpError failureOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const TcpError& error) {
        return error;
    }
    // A call that returns normally must not pass for a failure. This exception leaves the helper
    // and fails the test; so does one of another type than TcpError, which is not caught here.
    throw std::logic_error("the call did not fail");
}

// A stream connected over loopback to a plain socket on the peer's side.
class TcpStreamTest : public ::testing::Test {
protected:
    // One thread can do both sides: the kernel completes the connection into the listener's queue,
    // so connect() returns before acceptTcp() takes it. The listener closes at the end of this
    // method, which leaves the accepted connection open.
    void SetUp() override {
        test::LoopbackListener listener = test::listenOnLoopback();
        stream_.connect("127.0.0.1", listener.port);
        peer_ = acceptTcp(listener.socket.get());
        ASSERT_TRUE(peer_);
    }

    void peerWrites(const std::vector<uint8_t>& bytes) {
        // ASSERT returns from this helper only, not from the test that called it, but still marks
        // the test as failed.
        ASSERT_TRUE(writeAll(peer_.get(), bytes.data(), bytes.size()));
    }

    std::vector<uint8_t> peerReads(size_t size) {
        std::vector<uint8_t> bytes(size);
        // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(readExactly(peer_.get(), bytes.data(), size));
        return bytes;
    }

    // Closes the peer's socket with a reset instead of an orderly end.
    void peerResets() {
        // Lingering switched on with a time of zero makes the close drop unsent data and send a
        // reset.
        const linger immediately{1, 0};
        ::setsockopt(peer_.get(), SOL_SOCKET, SO_LINGER, &immediately, sizeof immediately);
        peer_.reset();
    }

    // Without a deadline this waits until all the bytes are there. When the read throws, the local
    // vector is lost, so bytes that came early are kept only if the stream holds them itself.
    std::vector<uint8_t> read(size_t size, const std::optional<Deadline>& deadline = std::nullopt) {
        std::vector<uint8_t> bytes(size);
        stream_.readExactly(bytes.data(), size, deadline);
        return bytes;
    }

    ManualClock clock_;
    TcpStream stream_;
    UniqueFd peer_;
};

TEST_F(TcpStreamTest, ReadsOfEverySizeAndWritesCarryTheBytesInOrder) {
    // Small reads come from the stream's buffer, a read larger than it goes past it.
    const std::vector<uint8_t> sent = pattern(3 * 1024 * 1024, 1);
    // The peer writes on a thread of its own: 3 MiB may not fit in the socket buffers, and a write
    // from this thread could then block before the first read.
    auto writer = std::async(std::launch::async, [&] { peerWrites(sent); });
    std::vector<uint8_t> received;
    // These reads take 200108 bytes together and leave 2945620 for the last one. The 3-byte read
    // after the large one checks that no byte is lost or repeated when the stream goes back to its
    // buffer.
    for (const size_t size : {size_t{1}, size_t{4}, size_t{100}, size_t{200000}, size_t{3}}) {
        const std::vector<uint8_t> part = read(size);
        received.insert(received.end(), part.begin(), part.end());
    }
    const std::vector<uint8_t> rest = read(sent.size() - received.size());
    received.insert(received.end(), rest.begin(), rest.end());
    writer.get();
    EXPECT_EQ(received, sent);

    const std::vector<uint8_t> reply = pattern(2 * 1024 * 1024, 2);
    auto reader = std::async(std::launch::async, [&] { return peerReads(reply.size()); });
    stream_.writeAll(reply.data(), reply.size());
    EXPECT_EQ(reader.get(), reply);
}

// A message of asked bytes, of which sentFirst arrive before the deadline; sentFirst must be
// smaller than asked, or the read would succeed.
struct PartialCase {
    const char* name;
    size_t asked;
    size_t sentFirst;
};

class TcpStreamPartialTest : public TcpStreamTest, public ::testing::WithParamInterface<PartialCase> {};

// Part of a message, then a deadline that has passed: the read times out and
// loses nothing; once the rest is there the next read has the message whole.
TEST_P(TcpStreamPartialTest, AReadThatTimesOutKeepsWhatArrived) {
    const PartialCase& c = GetParam();
    const std::vector<uint8_t> message = pattern(c.asked, 3);
    const auto split = message.begin() + static_cast<std::ptrdiff_t>(c.sentFirst);
    peerWrites({message.begin(), split});
    // Delivery over loopback takes a moment, so the test waits until the first part can be seen.
    // Otherwise the read could time out with nothing received and the case would prove nothing.
    ASSERT_TRUE(test::eventually([&] { return stream_.pendingBytes() == c.sentFirst; }));
    // A deadline of 0 s from now has already passed, so the read takes what is there and does not
    // wait for more.
    const TcpError error = failureOf([&] { read(c.asked, Deadline::after(clock_, 0s)); });
    EXPECT_EQ(error.kind(), TcpErrorKind::TimedOut);
    EXPECT_EQ(error.step(), TcpStep::Read);
    EXPECT_EQ(error.errorNumber(), ETIMEDOUT);
    // The count is the same as before the read, whether the bytes still lie in the socket or were
    // moved into the stream.
    EXPECT_EQ(stream_.pendingBytes(), c.sentFirst);

    auto rest = std::async(std::launch::async, [&] { peerWrites({split, message.end()}); });
    EXPECT_EQ(read(c.asked), message);
    rest.get();
}

// The sizes cover both ways of reading, the small one through the stream's buffer and the large
// one past it.
INSTANTIATE_TEST_SUITE_P(Sizes, TcpStreamPartialTest,
                         ::testing::Values(PartialCase{"SmallRead", 4, 2}, PartialCase{"LargeRead", 200000, 30000}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TcpStreamTest, ADeadlineEndsAWaitingReadOnlyOnceTheClockReachesIt) {
    const Deadline deadline = Deadline::after(clock_, 5s);
    auto reading = std::async(std::launch::async, [&] { return read(4, deadline); });
    // One second short of the deadline the read must still be good, whether or not it has begun to
    // wait by now.
    clock_.advance(4s);
    peerWrites({1, 2, 3, 4});
    ASSERT_EQ(reading.wait_for(kBound), std::future_status::ready);
    EXPECT_EQ(reading.get(), (std::vector<uint8_t>{1, 2, 3, 4}));

    // Counted from the clock's present 4 s, this deadline lies at 9 s. Advancing by 5 s lands
    // exactly on it, so a deadline counts as passed at the moment it is reached.
    const Deadline next = Deadline::after(clock_, 5s);
    auto timingOut = std::async(std::launch::async, [&] { return failureOf([&] { read(4, next); }); });
    clock_.advance(5s);
    ASSERT_EQ(timingOut.wait_for(kBound), std::future_status::ready);
    EXPECT_EQ(timingOut.get().kind(), TcpErrorKind::TimedOut);
}

// The peer is connected but reads nothing, so the buffers fill and the write has to wait. Only the
// clock can end it.
TEST_F(TcpStreamTest, AWriteThatThePeerDoesNotTakeTimesOut) {
    const std::vector<uint8_t> flood = pattern(64 * 1024 * 1024, 4);  // far more than both socket buffers
    const Deadline deadline = Deadline::after(clock_, 30s);
    auto writing = std::async(
        std::launch::async, [&] { return failureOf([&] { stream_.writeAll(flood.data(), flood.size(), deadline); }); });
    clock_.advance(30s);
    ASSERT_EQ(writing.wait_for(kBound), std::future_status::ready);
    const TcpError error = writing.get();
    EXPECT_EQ(error.kind(), TcpErrorKind::TimedOut);
    EXPECT_EQ(error.step(), TcpStep::Write);
    EXPECT_EQ(error.errorNumber(), ETIMEDOUT);
}

TEST_F(TcpStreamTest, WaitInputSeesDataTheEndOfTheStreamAndItsDeadline) {
    const Deadline passed = Deadline::after(clock_, 0s);
    // Running out of time is an ordinary answer here, false, and not the TimedOut error that a
    // read throws.
    EXPECT_FALSE(stream_.waitInput(passed));
    peerWrites({9, 8, 7});
    EXPECT_TRUE(stream_.waitInput());
    EXPECT_EQ(read(1), std::vector<uint8_t>{9});
    EXPECT_TRUE(stream_.waitInput(passed));  // the rest waits in the stream's buffer
    EXPECT_EQ(stream_.pendingBytes(), 2u);
    EXPECT_EQ(read(2), (std::vector<uint8_t>{8, 7}));
    // The end of the stream counts as input: a caller that waits before reading must wake up to
    // learn of it from the read.
    peer_.reset();
    EXPECT_TRUE(stream_.waitInput());
}

struct PeerEndCase {
    const char* name;
    bool reset;            // a reset instead of an orderly close
    TcpStep step;          // what this side does next
    std::set<int> errnos;  // what it may be told
};

class TcpStreamPeerEndTest : public TcpStreamTest, public ::testing::WithParamInterface<PeerEndCase> {};

TEST_P(TcpStreamPeerEndTest, ThePeersEndIsPeerClosedWithItsErrno) {
    const PeerEndCase& c = GetParam();
    if (c.reset) {
        peerResets();
    } else {
        peer_.reset();
    }
    // A write to a closed peer can succeed at first, because it only fills the local buffer. The
    // loop repeats it until the reset is noticed; a thousand rounds of 64 KiB keep it from running
    // forever, and failureOf() reports it if none fails.
    const std::vector<uint8_t> data(64 * 1024, 'x');
    const TcpError error = failureOf([&] {
        if (c.step == TcpStep::Read) {
            read(1);
            return;
        }
        // The first writes may still land in the buffer before the peer's reset arrives.
        for (int attempt = 0; attempt < 1000; ++attempt) {
            stream_.writeAll(data.data(), data.size());
        }
    });
    EXPECT_EQ(error.kind(), TcpErrorKind::PeerClosed) << error.what();
    EXPECT_EQ(error.step(), c.step);
    EXPECT_TRUE(c.errnos.count(error.errorNumber())) << error.errorNumber();
}

// An orderly close gives a read no errno, hence 0, though it is still an error, because the byte
// asked for cannot come. For a write it depends on timing which of the two numbers the system
// reports, so either is accepted.
INSTANTIATE_TEST_SUITE_P(Ends, TcpStreamPeerEndTest,
                         ::testing::Values(PeerEndCase{"CloseThenRead", false, TcpStep::Read, {0}},
                                           PeerEndCase{"ResetThenRead", true, TcpStep::Read, {ECONNRESET}},
                                           PeerEndCase{"CloseThenWrite", false, TcpStep::Write, {EPIPE, ECONNRESET}},
                                           PeerEndCase{"ResetThenWrite", true, TcpStep::Write, {EPIPE, ECONNRESET}}),
                         [](const auto& info) { return std::string(info.param.name); });

// The step is both the operation that perform() runs and the step its error must name.
struct OperationCase {
    const char* name;
    TcpStep step;
};

// One call of each kind, as a waiting reader, writer or waiter makes it.
void perform(TcpStream& stream, TcpStep step) {
    // Static, so that the 64 MiB are filled once and shared by the calls that write.
    static const std::vector<uint8_t> flood(64 * 1024 * 1024, 'y');  // more than the socket buffers take
    std::vector<uint8_t> buffer(16);
    switch (step) {
        case TcpStep::Read:
            stream.readExactly(buffer.data(), buffer.size());
            return;
        case TcpStep::Write:
            stream.writeAll(flood.data(), flood.size());
            return;
        case TcpStep::Wait:
            stream.waitInput();
            return;
        // The steps of connecting are no operation on a ready stream; a table row that names one
        // is a mistake in the test.
        default:
            throw std::logic_error("not an operation");
    }
}

// Reads what the peer still has to read, up to the end of the stream.
void drainToTheEnd(int fd) {
    std::vector<char> buffer(1024 * 1024);
    // Starts at 1 to enter the loop; recv() gives 0 at the end of the stream. If the other side
    // did not shut its socket down, this would block.
    for (ssize_t got = 1; got > 0;) {
        got = ::recv(fd, buffer.data(), buffer.size(), 0);
        ASSERT_GE(got, 0) << errno;
    }
}

class TcpStreamAbortTest : public TcpStreamTest, public ::testing::WithParamInterface<OperationCase> {};

// A reader with nothing to read, a writer whose peer takes nothing: abort() from
// another thread ends each at once, and every later call too.
TEST_P(TcpStreamAbortTest, AbortFromAnotherThreadEndsTheWaitAndEveryLaterCall) {
    const TcpStep step = GetParam().step;
    auto waiting = std::async(std::launch::async, [&] { return failureOf([&] { perform(stream_, step); }); });
    // Abort may come before the other thread has begun its call or while it waits; the expected
    // result is the same, so the test needs no step to line the two up.
    std::thread([&] { stream_.abort(); }).join();
    ASSERT_EQ(waiting.wait_for(kBound), std::future_status::ready);
    const TcpError error = waiting.get();
    EXPECT_EQ(error.kind(), TcpErrorKind::Aborted) << error.what();
    EXPECT_EQ(error.step(), step);
    EXPECT_EQ(error.errorNumber(), ECANCELED);

    // Abort is lasting: a call that starts after it fails too, without waiting for the peer.
    EXPECT_EQ(failureOf([&] { perform(stream_, step); }).kind(), TcpErrorKind::Aborted);
    EXPECT_TRUE(stream_.isAborted());
    drainToTheEnd(peer_.get());  // the socket was shut down: the peer sees the stream end
}

// Waiting for input is left out because an abort makes it return false instead of throwing; it has
// a test of its own.
INSTANTIATE_TEST_SUITE_P(Operations, TcpStreamAbortTest,
                         ::testing::Values(OperationCase{"Read", TcpStep::Read},
                                           OperationCase{"Write", TcpStep::Write}),
                         [](const auto& info) { return std::string(info.param.name); });

// False is also the answer to a passed deadline, so a caller that must know the reason has to ask
// isAborted().
TEST_F(TcpStreamTest, AbortEndsAWaitForInputWithNoInput) {
    auto waiting = std::async(std::launch::async, [&] { return stream_.waitInput(); });
    std::thread([&] { stream_.abort(); }).join();
    ASSERT_EQ(waiting.wait_for(kBound), std::future_status::ready);
    EXPECT_FALSE(waiting.get());
    EXPECT_FALSE(stream_.waitInput());
}

class TcpStreamWithoutSocketTest : public ::testing::TestWithParam<OperationCase> {};

// A stream that never got a socket fails every call, so that no reader spins on it.
TEST_P(TcpStreamWithoutSocketTest, EveryCallFailsWithNotConnected) {
    TcpStream stream;
    EXPECT_FALSE(stream.hasSocket());
    const TcpError error = failureOf([&] { perform(stream, GetParam().step); });
    EXPECT_EQ(error.kind(), TcpErrorKind::System);
    EXPECT_EQ(error.step(), GetParam().step);
    EXPECT_EQ(error.errorNumber(), ENOTCONN);
}

// Waiting for input belongs in this table: without a socket it throws like the others, rather than
// returning false.
INSTANTIATE_TEST_SUITE_P(Operations, TcpStreamWithoutSocketTest,
                         ::testing::Values(OperationCase{"Read", TcpStep::Read}, OperationCase{"Write", TcpStep::Write},
                                           OperationCase{"WaitInput", TcpStep::Wait}),
                         [](const auto& info) { return std::string(info.param.name); });

// Each write must go out whole before the other begins. The 4 MiB blocks are large so that a write
// is unlikely to finish in one go, which gives the other thread a chance to cut in.
TEST_F(TcpStreamTest, WritesFromTwoThreadsNeverInterleave) {
    const std::vector<uint8_t> first(4 * 1024 * 1024, 'a');
    const std::vector<uint8_t> second(4 * 1024 * 1024, 'b');
    auto reader = std::async(std::launch::async, [&] { return peerReads(first.size() + second.size()); });
    std::thread other([&] { stream_.writeAll(second.data(), second.size()); });
    stream_.writeAll(first.data(), first.size());
    other.join();
    const std::vector<uint8_t> received = reader.get();
    const auto middle = received.begin() + static_cast<std::ptrdiff_t>(first.size());
    // Either thread may win, so each half is compared with its own outermost byte instead of a
    // fixed letter. The last check makes sure that the halves come from different writes.
    EXPECT_TRUE(std::all_of(received.begin(), middle, [&](uint8_t b) { return b == received.front(); }));
    EXPECT_TRUE(std::all_of(middle, received.end(), [&](uint8_t b) { return b == received.back(); }));
    EXPECT_NE(received.front(), received.back());
}

// The step, kind and errno are what the error must report; abortFirst aborts the stream before it
// has ever connected.
struct ConnectCase {
    const char* name;
    std::string host;
    bool abortFirst;
    TcpStep step;
    TcpErrorKind kind;
    int errorNumber;
};

class TcpStreamConnectTest : public ::testing::TestWithParam<ConnectCase> {};

TEST_P(TcpStreamConnectTest, AFailedConnectSaysWhichStepAndWhy) {
    const ConnectCase& c = GetParam();
    // A port that nobody listens on, so a connect that gets as far as the network is refused.
    const uint16_t closedPort = test::freeLoopbackPort();
    TcpStream stream;
    if (c.abortFirst) {
        stream.abort();
    }
    const TcpError error = failureOf([&] { stream.connect(c.host, closedPort); });
    EXPECT_EQ(error.step(), c.step);
    EXPECT_EQ(error.kind(), c.kind);
    EXPECT_EQ(error.errorNumber(), c.errorNumber);
    // A failed connect leaves the stream without a socket, as it was before.
    EXPECT_FALSE(stream.hasSocket());
}

// An abort made before the connect is remembered: that row reports the abort, not the refusal the
// closed port would give.
INSTANTIATE_TEST_SUITE_P(Failures, TcpStreamConnectTest,
                         ::testing::Values(ConnectCase{"NobodyListens", "127.0.0.1", false, TcpStep::Connect,
                                                       TcpErrorKind::System, ECONNREFUSED},
                                           ConnectCase{"NoHost", "", false, TcpStep::Resolve, TcpErrorKind::System,
                                                       EHOSTUNREACH},
                                           ConnectCase{"AbortedBefore", "127.0.0.1", true, TcpStep::Connect,
                                                       TcpErrorKind::Aborted, ECANCELED}),
                         [](const auto& info) { return std::string(info.param.name); });

// The pair is of local sockets, so this also shows that the stream can carry bytes over a
// connected socket that it did not open itself.
TEST(TcpStreamAdoptTest, AdoptedSocketCarriesBytesAndASecondSocketIsRefused) {
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    UniqueFd peer(ends[1]);
    TcpStream stream;
    stream.adopt(UniqueFd(ends[0]));
    ASSERT_TRUE(writeAll(peer.get(), "hello", 5));
    char received[5];
    stream.readExactly(received, sizeof received);
    // The five bytes have no terminating zero, so the string is built with its length.
    EXPECT_EQ(std::string(received, 5), "hello");

    int more[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, more), 0);
    UniqueFd morePeer(more[1]);
    // A stream takes one socket for its life; a second is turned down with EISCONN instead of
    // replacing the first.
    const TcpError error = failureOf([&] { stream.adopt(UniqueFd(more[0])); });
    EXPECT_EQ(error.errorNumber(), EISCONN);
}

}  // namespace
}  // namespace rurovaz::platform
