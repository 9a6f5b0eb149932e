#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "filetransfer/engine/Connection.h"

namespace rurovaz::tobrel {
namespace {

// A text longer than one piece of a read comes back whole; a text announced
// longer than what the peer sends before it closes is a ConnectionError.
TEST(TobrelConnection, ReadBytesTakesWhatArrivesAndRefusesAShortText) {
    const struct {
        size_t sent;
        size_t asked;
    } cases[] = {
        {0, 0},           {5, 5},
        {200000, 200000},  // four pieces of 64 KiB, the last one short
        {200000, 150000},  // the rest stays for the next read
        {3, 4},           {70000, 64u << 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sent << " bytes sent, " << c.asked << " asked");
        int fds[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        std::string sent(c.sent, '\0');
        for (size_t i = 0; i < sent.size(); ++i) {
            sent[i] = static_cast<char>('a' + i % 23);
        }
        Connection connection{platform::UniqueFd(fds[0])};
        // The peer writes from its own thread: 200,000 bytes do not fit the socket's buffer.
        std::thread peer([&] {
            size_t done = 0;
            while (done < sent.size()) {
                const ssize_t wrote = ::send(fds[1], sent.data() + done, sent.size() - done, MSG_NOSIGNAL);
                if (wrote <= 0) {
                    break;
                }
                done += static_cast<size_t>(wrote);
            }
            ::close(fds[1]);
        });
        if (c.asked <= c.sent) {
            EXPECT_EQ(connection.readBytes(c.asked), sent.substr(0, c.asked));
        } else {
            EXPECT_THROW(connection.readBytes(c.asked), ConnectionError);
        }
        connection.close();
        peer.join();
    }
}

}  // namespace
}  // namespace rurovaz::tobrel
