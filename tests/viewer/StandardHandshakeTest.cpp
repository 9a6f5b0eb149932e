/*
 * Plays the server's side of the standard RFB opening from scripted bytes and compares what the
 * viewer sends back byte for byte. Server bytes are queued in wire order before the hand-shake
 * reads them, so a step that reads too much or too little shifts all that follows it. Some tests
 * run a whole session from the fixture, which goes on to send its pixel format, encodings and
 * first update request; others build StandardHandshake directly on a ScriptedStream and a
 * StreamReader, and there the viewer's bytes end with ClientInit. The last two tests go past the
 * opening to the messages of a running standard session.
 */
#include <gtest/gtest.h>

#include "tests/support/LogCapture.h"
#include "tests/viewer/SessionFixture.h"
#include "viewer/core/StandardHandshake.h"
#include "viewer/core/ViewerMessages.h"
#include "viewer/core/VncAuthentication.h"

namespace rurovaz::viewer::test {
namespace {

using ::testing::_;

// Gives the same answer however often it is asked and counts the requests, so a test can tell that
// the hand-shake asked exactly once. An empty optional stands for an operator who gave no
// password, which is not the same as an empty password.
class OnePassword : public PasswordSource {
public:
    explicit OnePassword(std::optional<std::string> answer) : answer_(std::move(answer)) {}
    std::optional<std::string> password() override {
        ++asked;
        return answer_;
    }
    int asked = 0;

private:
    std::optional<std::string> answer_;
};

// A fixed challenge makes the DES answer a constant. The 16-byte response to it for "secret" is
// written out in three tests, so changing these bytes means working out all of those answers
// again.
constexpr std::array<uint8_t, 16> kChallenge{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

// The standard ServerInit: size, a 32-bit pixel format, the name with its length.
std::vector<uint8_t> standardServerInit(uint16_t width, uint16_t height, std::string_view name) {
    // After the size come 16 bytes of pixel format: 32 bits per pixel, depth 24, little-endian,
    // true colour, three maxima of 255, shifts 16, 8 and 0, and three bytes of padding. With the
    // name's length that makes 24 bytes before the name, so "x11 desktop" gives 35 in all.
    return Bytes()
        .u16(width)
        .u16(height)
        .u8(32)
        .u8(24)
        .u8(0)
        .u8(1)
        .u16(255)
        .u16(255)
        .u16(255)
        .u8(16)
        .u8(8)
        .u8(0)
        .zeros(3)
        .u32(static_cast<uint32_t>(name.size()))
        .text(name)
        .data;
}

// The 32-bit pixel format and the default encodings, written out from their layouts.
std::vector<uint8_t> expectedStandardFormat() {
    Bytes out;
    // SetPixelFormat: type 0, three bytes of padding, then the same 16-byte layout that
    // standardServerInit writes, 20 bytes in all.
    out.u8(0).zeros(3).u8(32).u8(24).u8(0).u8(1).u16(255).u16(255).u16(255).u8(16).u8(8).u8(0).zeros(3);
    // SetEncodings: type 2, padding, and a count that must equal the length of the list below. A
    // new encoding needs both changed.
    out.u8(2).u8(0).u16(9);
    // The order is part of what is checked, since a client lists its encodings by preference. The
    // negative numbers go out in two's complement: -239 becomes 0xFFFFFF11.
    for (int32_t e : {7, 16, 5, 1, 0, -239, -224, -223, -308}) {
        out.u32(static_cast<uint32_t>(e));
    }
    return out.data;
}

std::vector<uint8_t> fullUpdateRequest(uint16_t width, uint16_t height) {
    // The zero after the type is the incremental flag: the server is asked for the whole area from
    // 0,0, not only for changes.
    return Bytes().u8(3).u8(0).u16(0).u16(0).u16(width).u16(height).data;
}

class StandardHandshakeTest : public SessionFixture {
protected:
    SessionConfig standardConfig() {
        SessionConfig config;
        config.standard = true;
        config.shared = true;
        config.standardOptions.serverAddress = "127.0.0.1:5901";
        return config;
    }

    // The source is handed over as a bare pointer after the session is made and before the
    // hand-shake, so the caller's object has to live until the hand-shake is over. Null will do
    // where no password is asked for.
    void start(PasswordSource* passwords) {
        startSession(standardConfig());
        session->setPasswordSource(passwords);
    }

    // A hand-shake that succeeds returns "no error", so the caller's text comparison fails
    // visibly. An exception that is not a SessionError passes through and fails the test by
    // itself.
    std::string handshakeError() {
        try {
            session->handshake();
        } catch (const SessionError& e) {
            return e.what();
        }
        return "no error";
    }
};

struct VersionCase {
    const char* server;
    const char* answer;
    std::vector<uint8_t> security;  // what the server sends after the versions, up to the result
    std::vector<uint8_t> choice;    // what the viewer answers to it
};

// The fixture is already a gtest test class, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second Test base.
class StandardVersionTest : public StandardHandshakeTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(StandardVersionTest, SecurityNoneReachesTheSessionAtEachVersion) {
    const VersionCase& c = GetParam();
    stream.give(Bytes().text(c.server).data);
    stream.give(c.security);
    stream.give(standardServerInit(640, 480, "x11 desktop"));
    start(nullptr);
    session->handshake();

    Bytes expected;
    // For 3.3 the choice is empty, so the ClientInit byte directly follows the version line; from
    // 3.7 on the chosen type stands between them.
    expected.text(c.answer).raw(c.choice).u8(1);  // ClientInit: shared
    expected.raw(expectedStandardFormat()).raw(fullUpdateRequest(640, 480));
    EXPECT_EQ(stream.takeSent(), expected.data);
    // Nothing may be left over, and nothing may be taken twice. If the viewer waited for a result
    // after None in 3.3 or 3.7, it would read the size 640 by 480 (02 80 01 E0) as that result and
    // go wrong from there.
    EXPECT_EQ(stream.unread(), 0u);
    const SessionState state = session->state();
    EXPECT_EQ(state.width, 640);
    EXPECT_EQ(state.height, 480);
    EXPECT_EQ(state.desktopName, "x11 desktop");
    EXPECT_EQ(framebuffer.width(), 640);
    EXPECT_TRUE(window.awaitMessage(message::kSessionRunning, 0));
    EXPECT_TRUE(launcher.codes().empty());
}

INSTANTIATE_TEST_SUITE_P(Versions, StandardVersionTest,
                         ::testing::Values(
                             // 3.3: the server names the type as a 32-bit word; no result after None.
                             VersionCase{"RFB 003.003\n", "RFB 003.003\n", Bytes().u32(1).data, {}},
                             // 3.5 is answered as 3.3.
                             VersionCase{"RFB 003.005\n", "RFB 003.003\n", Bytes().u32(1).data, {}},
                             // 3.7: a list, the viewer's choice; still no result after None.
                             VersionCase{"RFB 003.007\n", "RFB 003.007\n", Bytes().u8(1).u8(1).data, {1}},
                             // 3.8: the result follows None too. Types unknown here are passed over.
                             VersionCase{
                                 "RFB 003.008\n", "RFB 003.008\n", Bytes().u8(3).u8(16).u8(5).u8(1).u32(0).data, {1}},
                             // Newer minor versions (3.889) get 3.8.
                             VersionCase{"RFB 003.889\n", "RFB 003.008\n", Bytes().u8(1).u8(1).u32(0).data, {1}}));

TEST_F(StandardHandshakeTest, VncAuthenticationAnswersTheChallengeWithDes) {
    // Each expected answer made with OpenSSL's command-line single DES on the bit-reversed key.
    const struct {
        std::string password;
        std::vector<uint8_t> response;
    } cases[] = {
        {"secret", {0xee, 0x22, 0x53, 0x9f, 0x33, 0xa5, 0x98, 0x3e, 0xc1, 0x2f, 0x9c, 0x2e, 0xdb, 0xc9, 0x95, 0xdd}},
        // Only the first eight characters count.
        {"secretpassword",
         {0x7f, 0xcb, 0x7c, 0xcc, 0x1b, 0xce, 0x0a, 0x0c, 0x61, 0x7c, 0x95, 0x7b, 0xb4, 0x0e, 0x3c, 0xde}},
        {"", {0x49, 0x1e, 0x89, 0x0d, 0xe9, 0xac, 0xe9, 0x32, 0x83, 0x8a, 0x49, 0x79, 0x2f, 0x22, 0x13, 0xf3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.password);
        // The password fills an eight-byte DES key: "secretpassword" counts as "secretpa", while
        // "secret" is filled up with zeros, which is why their answers differ.
        const std::array<uint8_t, 16> response = vncAuthenticationResponse(c.password, kChallenge);
        EXPECT_EQ(std::vector<uint8_t>(response.begin(), response.end()), c.response);
    }
}

TEST_F(StandardHandshakeTest, VncAuthenticationAsksForThePasswordAndSendsTheResponse) {
    // The list holds two types, 2 (VNC Authentication) and then 1 (None). The challenge, a result
    // of 0 and the ServerInit follow.
    stream.give(Bytes().text("RFB 003.008\n").u8(2).u8(2).u8(1).data);
    stream.give(std::vector<uint8_t>(kChallenge.begin(), kChallenge.end()));
    stream.give(Bytes().u32(0).data);
    stream.give(standardServerInit(16, 16, "lab"));
    OnePassword passwords("secret");
    start(&passwords);
    session->handshake();
    // The server listed None after VNC Authentication: its order is its preference.
    Bytes expected;
    expected.text("RFB 003.008\n").u8(2);
    expected.raw({0xee, 0x22, 0x53, 0x9f, 0x33, 0xa5, 0x98, 0x3e, 0xc1, 0x2f, 0x9c, 0x2e, 0xdb, 0xc9, 0x95, 0xdd});
    expected.u8(1).raw(expectedStandardFormat()).raw(fullUpdateRequest(16, 16));
    EXPECT_EQ(stream.takeSent(), expected.data);
    EXPECT_EQ(passwords.asked, 1);
}

TEST_F(StandardHandshakeTest, RefusalsEndTheSessionWithTheServersReason) {
    const struct {
        const char* name;
        // The server's whole script. In the first row the type word 0 means refusal, and 9 is the
        // length of "Too many!". The sixteen zeros in the password rows are the challenge, and the
        // word 1 after them is the failed result. "HTTP/1.1 200" is twelve bytes, as long as an
        // RFB version line, so it fails by its content and not by the stream running out.
        std::vector<uint8_t> server;
        // Empty in the rows that end before a password matters, and also in "no password given",
        // where its absence is the case itself.
        std::optional<std::string> password;
        const char* error;
        SessionFailure failure;
        // The server's own words without the viewer's text around them; empty where the server
        // sent none.
        const char* reason;
    } cases[] = {
        {"3.3 refusal", Bytes().text("RFB 003.003\n").u32(0).u32(9).text("Too many!").data, std::nullopt,
         "the server refused the connection: Too many!", SessionFailure::Refused, "Too many!"},
        {"3.8 empty list", Bytes().text("RFB 003.008\n").u8(0).u32(4).text("busy").data, std::nullopt,
         "the server refused the connection: busy", SessionFailure::Refused, "busy"},
        {"3.8 wrong password",
         Bytes().text("RFB 003.008\n").u8(1).u8(2).zeros(16).u32(1).u32(19).text("Authentication fail").data, "guess",
         "authentication failed: Authentication fail", SessionFailure::AuthenticationFailed, "Authentication fail"},
        // 3.7 sends no reason with the failed result.
        {"3.7 wrong password", Bytes().text("RFB 003.007\n").u8(1).u8(2).zeros(16).u32(1).data, "guess",
         "authentication failed", SessionFailure::AuthenticationFailed, ""},
        {"no password given", Bytes().text("RFB 003.008\n").u8(1).u8(2).zeros(16).data, std::nullopt,
         "the server wants a password and none was given", SessionFailure::NoPassword, ""},
        {"only unknown types", Bytes().text("RFB 003.008\n").u8(2).u8(16).u8(30).data, std::nullopt,
         "the server offers no security type this viewer speaks (offered: 16 30 )", SessionFailure::NoCommonSecurity,
         ""},
        {"3.3 with a type beyond it", Bytes().text("RFB 003.003\n").u32(19).data, std::nullopt,
         "the server wants security type 19, not offered here", SessionFailure::NoCommonSecurity, ""},
        {"not RFB", Bytes().text("HTTP/1.1 200").data, std::nullopt,
         "not a VNC server (its greeting is not an RFB version)", SessionFailure::NotVncServer, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own stream, reader and hand-shake, because a refusal can leave bytes
        // unread that would otherwise open the next case.
        ScriptedStream fresh;
        StreamReader reader(fresh);
        fresh.give(c.server);
        OnePassword passwords(c.password);
        StandardHandshake opening(fresh, reader, &passwords);
        try {
            opening.run(true);
            // Without this, a run that returns normally would skip the checks in the catch block
            // and the case would pass.
            ADD_FAILURE() << "the hand-shake succeeded";
        } catch (const SessionError& e) {
            EXPECT_STREQ(e.what(), c.error);
            EXPECT_EQ(e.failure(), c.failure);
            EXPECT_EQ(e.serverReason(), c.reason);
        }
    }
    // A reason of 4 GiB is not allocated: 4096 bytes are kept and the stream ends before the rest.
    ScriptedStream fresh;
    StreamReader reader(fresh);
    fresh.give(Bytes().text("RFB 003.008\n").u8(0).u32(0xFFFFFFFF).text(std::string(4096, 'r')).data);
    StandardHandshake opening(fresh, reader, nullptr);
    try {
        opening.run(true);
        ADD_FAILURE() << "the hand-shake succeeded";
    } catch (const Exception& e) {
        // This is the text of a stream that ran dry, not of a refusal: the announced length is
        // 4294967295 and only 4096 bytes were given.
        EXPECT_STREQ(e.what(), "recv error = 0");
    }
}

// VeNCrypt's bytes around TLS; the TLS itself is left out here (the tests against Xvnc run it), so what follows the
// upgrade goes on in the clear.
TEST_F(StandardHandshakeTest, VeNCryptChoosesASubTypeAndStartsTls) {
    ScriptedStream server;
    StreamReader reader(server);
    server.give(Bytes().text("RFB 003.008\n").u8(2).u8(19).u8(2).data);  // VeNCrypt first
    // The server's VeNCrypt version 0.2, a 0 that accepts the viewer's version, three sub-types of
    // 32 bits each, and a 1 that lets TLS begin.
    server.give(Bytes().u8(0).u8(2).u8(0).u8(3).u32(256).u32(261).u32(257).u8(1).data);
    server.give(std::vector<uint8_t>(kChallenge.begin(), kChallenge.end()));
    server.give(Bytes().u32(0).data);
    server.give(standardServerInit(8, 8, "tls"));
    OnePassword passwords("secret");
    std::vector<TlsPeer> started;
    // The callback only notes the peer and leaves the stream as it is, so the hand-shake reads the
    // challenge, result and ServerInit from the same reader.
    StandardHandshake opening(
        server, reader, &passwords, [&](const TlsPeer& peer) { started.push_back(peer); },
        TlsPeer{.anonymous = false, .authorityFile = "/etc/ca.pem", .host = "vnc.example"});
    EXPECT_EQ(opening.run(false).desktopName, "tls");

    // Plain (256) is passed over; X509 with VNC Authentication (261) comes before anonymous TLS in the server's list.
    Bytes expected;
    // The viewer's side: type 19, its version 0.2, then the sub-type as a 32-bit word. The
    // response to the challenge follows only after TLS has been started.
    expected.text("RFB 003.008\n").u8(19).u8(0).u8(2).u32(261);
    expected.raw({0xee, 0x22, 0x53, 0x9f, 0x33, 0xa5, 0x98, 0x3e, 0xc1, 0x2f, 0x9c, 0x2e, 0xdb, 0xc9, 0x95, 0xdd});
    expected.u8(0);  // not shared
    EXPECT_EQ(server.takeSent(), expected.data);
    // ASSERT rather than EXPECT, because the lines below index the first element.
    ASSERT_EQ(started.size(), 1u);
    EXPECT_FALSE(started[0].anonymous);
    EXPECT_EQ(started[0].host, "vnc.example");
    EXPECT_EQ(started[0].authorityFile, "/etc/ca.pem");
}

TEST_F(StandardHandshakeTest, VeNCryptRefusals) {
    const struct {
        const char* name;
        // Only the bytes from VeNCrypt's version on; the greeting and the list with type 19 are
        // the same for each case and are given in the loop.
        std::vector<uint8_t> server;
        const char* error;
        SessionFailure failure;
    } cases[] = {
        {"version 0.1", Bytes().u8(0).u8(1).data, "VeNCrypt 0.1 is not the 0.2 this viewer speaks",
         SessionFailure::NoCommonSecurity},
        {"refused", Bytes().u8(0).u8(2).u8(1).data, "the server refused VeNCrypt 0.2",
         SessionFailure::NoCommonSecurity},
        {"only plain", Bytes().u8(0).u8(2).u8(0).u8(1).u32(256).data,
         "the server offers no VeNCrypt sub-type this viewer speaks (offered: 256 )", SessionFailure::NoCommonSecurity},
        {"declined", Bytes().u8(0).u8(2).u8(0).u8(1).u32(257).u8(0).data, "the server declined the TLS connection",
         SessionFailure::TlsFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedStream server;
        StreamReader reader(server);
        server.give(Bytes().text("RFB 003.008\n").u8(1).u8(19).data);
        server.give(c.server);
        bool tlsStarted = false;
        StandardHandshake opening(server, reader, nullptr, [&](const TlsPeer&) { tlsStarted = true; });
        try {
            opening.run(true);
            ADD_FAILURE() << "the hand-shake succeeded";
        } catch (const SessionError& e) {
            EXPECT_STREQ(e.what(), c.error);
            EXPECT_EQ(e.failure(), c.failure);
        }
        // In "declined" the sub-type 257 is already chosen when the server answers 0, so this also
        // checks that TLS waits for the server's go-ahead.
        EXPECT_FALSE(tlsStarted);
    }
    // Without TLS at hand VeNCrypt is not chosen.
    ScriptedStream server;
    StreamReader reader(server);
    server.give(Bytes().text("RFB 003.008\n").u8(1).u8(19).data);
    // With no callback passed, type 19 counts as unknown and ends up in the list of offered types.
    StandardHandshake opening(server, reader, nullptr);
    try {
        opening.run(true);
        ADD_FAILURE() << "the hand-shake succeeded";
    } catch (const SessionError& e) {
        EXPECT_STREQ(e.what(), "the server offers no security type this viewer speaks (offered: 19 )");
    }
}

// An X509 peer is only checked with a name to check it against and authorities that can be read.
TEST_F(StandardHandshakeTest, TlsRefusesPeersItCannotCheck) {
    const struct {
        TlsPeer peer;
        const char* error;
    } cases[] = {
        {TlsPeer{.anonymous = false, .authorityFile = "", .host = ""},
         "TLS: no server name to check the certificate against"},
        {TlsPeer{.anonymous = false, .authorityFile = "/nonexistent/ca.pem", .host = "127.0.0.1"},
         "TLS: the certificate authorities /nonexistent/ca.pem cannot be read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        ScriptedStream plain;
        try {
            TlsStream tls(plain, c.peer);
            ADD_FAILURE() << "the peer was accepted";
        } catch (const SessionError& e) {
            // rfind from position 0 matches only at the start, so the message may go on with
            // further detail after the expected text.
            EXPECT_EQ(std::string(e.what()).rfind(c.error, 0), 0u) << e.what();
        }
        // The refusal has to come before the first TLS byte is written to the server.
        EXPECT_TRUE(plain.takeSent().empty());
    }
}

TEST_F(StandardHandshakeTest, AFailedHandshakeIsShownToTheOperator) {
    stream.give(Bytes().text("RFB 003.008\n").u8(0).u32(4).text("busy").data);
    start(nullptr);
    EXPECT_EQ(handshakeError(), "the server refused the connection: busy");
}

TEST_F(StandardHandshakeTest, ServerMessagesOfAStandardSession) {
    stream.give(Bytes().text("RFB 003.008\n").u8(1).u8(1).u32(0).data);
    stream.give(standardServerInit(4, 4, "d"));
    start(nullptr);
    session->handshake();
    stream.takeSent();

    // Bell, a colour map (read through), and cut text, handed on as its ISO 8859-1 bytes.
    stream.give(Bytes().u8(2).data);
    // Type 1, padding, first colour 0 and a count of 2; each entry is three 16-bit components,
    // hence 12 bytes. They must be read although they are not used, or the next message would
    // start in the middle of them.
    stream.give(Bytes().u8(1).u8(0).u16(0).u16(2).zeros(12).data);
    stream.give(Bytes().u8(3).zeros(3).u32(6).text("caf\xe9 \xb5").data);
    // Set before the messages are read, since a gmock expectation has to be in place before the
    // call it covers.
    EXPECT_CALL(features, plainClipboardReceived(std::string("caf\xe9 \xb5")));
    // One call reads one message, so three calls take the bell, the colour map and the cut text.
    for (int i = 0; i < 3; ++i) {
        session->receiveMessage();
    }
    EXPECT_EQ(stream.unread(), 0u);

    // The product's extension message is not a standard one.
    stream.give(Bytes().u8(100).u8(1).data);
    try {
        session->receiveMessage();
        ADD_FAILURE() << "an unknown message was accepted";
    } catch (const SessionError& e) {
        EXPECT_STREQ(e.what(), "unknown message type 100 from the server");
    }
}

TEST_F(StandardHandshakeTest, ClientMessagesOfAStandardSession) {
    stream.give(Bytes().text("RFB 003.008\n").u8(1).u8(1).u32(0).data);
    stream.give(standardServerInit(4, 4, "d"));
    start(nullptr);
    session->handshake();
    // Drops the hand-shake's bytes, so that the comparison at the end sees only the three calls
    // below.
    stream.takeSent();

    // Whole 32-bit symbols (a Unicode key symbol keeps its high bits), cut text as its bytes are given, and no
    // product extension at all.
    session->sendKeySymbol(0x010020AC, true);
    session->sendCutText("caf\xe9 ?");
    // Must write nothing: the expected bytes hold only the key event and the cut text, so a single
    // byte from here fails the comparison.
    session->sendExtension(38);
    Bytes expected;
    expected.u8(4).u8(1).u16(0).u32(0x010020AC);
    expected.u8(6).zeros(3).u32(6).text("caf\xe9 ?");
    EXPECT_EQ(stream.takeSent(), expected.data);
}

}  // namespace
}  // namespace rurovaz::viewer::test
