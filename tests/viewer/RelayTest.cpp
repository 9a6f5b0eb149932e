/*
 * Checks the relay at two levels: the parsing of the opening handshake, and a running RelayServer
 * reached over real loopback sockets. The server tests dial it, send a handshake as the first
 * bytes, then read what comes back from the other side. Pairing goes by the ID in the handshake,
 * so the viewer must send the very bytes the agent sent before anything is relayed between the
 * two.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/viewer/SessionFixture.h"
#include "tools/relay/RelayServer.h"

namespace rurovaz::relay {
namespace {

// The markers written out by hand, as the service settings hold them.
RelayMarkers markers() {
    RelayMarkers m;
    m.start = "<<RUROVAZ-RELAY-01>>";
    m.startV = "<<RUROVAZ-RELAY-01>>V";
    m.startS = "<<RUROVAZ-RELAY-01>>S";
    m.end = "<<RUROVAZ-RELAY-END>";
    return m;
}

// Each accepted case is 51 bytes long: 20 of start, 11 of ID and 20 of end, or 21, 11 and 19 when
// a V or S follows the start marker and the end loses its last character. The last case has a
// 10-byte ID, so 50 bytes in all, and is refused.
TEST(RelayHandshakeTest, RecognisesEachKindByItsMarkers) {
    const struct {
        std::string bytes;
        std::optional<HandshakeKind> kind;
        const char* id;
    } cases[] = {
        {"<<RUROVAZ-RELAY-01>>ab12@@@@@@@<<RUROVAZ-RELAY-END>", HandshakeKind::Default, "ab12@@@@@@@"},
        {"<<RUROVAZ-RELAY-01>>Vab12@@@@@@@<<RUROVAZ-RELAY-END", HandshakeKind::KindV, "ab12@@@@@@@"},
        {"<<RUROVAZ-RELAY-01>>SVoice@@@@@@<<RUROVAZ-RELAY-END", HandshakeKind::KindS, "Voice@@@@@@"},
        // An ID that starts with V is still the default kind when the whole end marker follows.
        {"<<RUROVAZ-RELAY-01>>Vab1@@@@@@@<<RUROVAZ-RELAY-END>", HandshakeKind::Default, "Vab1@@@@@@@"},
        {"<<RUROVAZ-RELAY-02>>ab12@@@@@@@<<RUROVAZ-RELAY-END>", std::nullopt, ""},
        {"<<RUROVAZ-RELAY-01>>ab12@@@@@@@<<RUROVAZ-RELAY-END!", std::nullopt, ""},
        {"<<RUROVAZ-RELAY-01>>ab12@@@@@@<<RUROVAZ-RELAY-END>", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        const std::optional<Handshake> parsed = parseHandshake(c.bytes, markers());
        ASSERT_EQ(parsed.has_value(), c.kind.has_value());
        if (parsed) {
            EXPECT_EQ(parsed->kind, *c.kind);
            EXPECT_EQ(parsed->id, c.id);
        }
    }
}

int dial(uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A function that returns a value can't use ASSERT_EQ, so a failed connect is recorded and the
    // descriptor still returned.
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&target), sizeof target), 0);
    return fd;
}

void put(int fd, const std::string& bytes) {
    // MSG_NOSIGNAL turns a send to a closed peer into an error result; a SIGPIPE would end the
    // whole test process.
    ASSERT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
}

// Reads exactly n bytes, or fewer when the peer closes; bounded by a generous poll limit.
std::string take(int fd, size_t n) {
    std::string got;
    while (got.size() < n) {
        pollfd p{fd, POLLIN, 0};
        // The ten seconds bound each wait for more bytes, not the whole read.
        if (::poll(&p, 1, 10000) <= 0) {
            break;
        }
        char buffer[256];
        // Asking for no more than is still missing leaves later bytes in the socket for the next
        // call.
        const ssize_t r = ::recv(fd, buffer, std::min(sizeof buffer, n - got.size()), 0);
        if (r <= 0) {
            break;
        }
        got.append(buffer, static_cast<size_t>(r));
    }
    return got;
}

TEST(RelayServerTest, JoinsTwoConnectionsOfOneIdAndPassesBytesUnchanged) {
    RelayServer relay(markers(), 0);
    const std::string viewerHello = "<<RUROVAZ-RELAY-01>>ab12@@@@@@@<<RUROVAZ-RELAY-END>";
    const int agent = dial(relay.port());
    put(agent, viewerHello);
    // A third connection with another ID arrives between the two partners, so pairing by order of
    // arrival would fail here.
    const int stranger = dial(relay.port());
    put(stranger, "<<RUROVAZ-RELAY-01>>zz99@@@@@@@<<RUROVAZ-RELAY-END>");
    const int viewer = dial(relay.port());
    put(viewer, viewerHello);

    put(agent, std::string("RFB 003.026\n", 12));
    EXPECT_EQ(take(viewer, 12), "RFB 003.026\n");  // nothing of the relay's own comes first
    // The explicit length is needed because the first byte is zero: built from a plain C string,
    // this would be empty.
    const std::string binary("\x00\xFF\x10\x00\x64", 5);
    put(viewer, binary);
    EXPECT_EQ(take(agent, 5), binary);
    EXPECT_EQ(relay.pairCount(), 1);

    // One side ending ends the other.
    ::close(agent);
    EXPECT_EQ(take(viewer, 1), "");
    ::close(viewer);
    ::close(stranger);
}

TEST(RelayServerTest, ClosesAConnectionWithAWrongHandshake) {
    RelayServer relay(markers(), 0);
    const int fd = dial(relay.port());
    // As long as a real handshake, so the relay has all the bytes it needs to judge the markers.
    put(fd, std::string(51, 'x'));
    EXPECT_EQ(take(fd, 1), "");
    ::close(fd);
}

}  // namespace
}  // namespace rurovaz::relay
