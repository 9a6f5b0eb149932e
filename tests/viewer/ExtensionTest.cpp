/*
 * Gives a viewer session one message from the agent at a time and checks the feature it calls, the
 * state it changes and the codes it launches. The cases form a table of functions: the
 * expectations are set first, then the message is built and received, then the state is checked. A
 * second message with a known answer follows the first, so a case that reads too few or too many
 * bytes fails even when its own effect is right. Two further tests take apart the bytes the
 * session sends for clipboard and chat text.
 */
#include <algorithm>
#include <functional>
#include <string>

#include "tests/support/CaseName.h"
#include "tests/viewer/SessionFixture.h"
#include "viewer/core/ViewerMessages.h"

namespace rurovaz::viewer::test {
namespace {

using ::testing::_;
using ::testing::ElementsAre;

// Declared ahead because the two types need each other: the fixture names the case as its
// parameter, and the functions in a case take the fixture by reference.
struct ExtensionCase;

class ExtensionTest : public SessionFixture, public ::testing::WithParamInterface<ExtensionCase> {
public:
    // After `message`, the agent sends extension 37, which the viewer answers
    // with a full update request: proof that the stream is still in step.
    void runWithFollower(const std::vector<uint8_t>& message) {
        // Starts only now, after the handshake, so the lines searched below stem from the two
        // messages given here.
        rurovaz::test::LogCapture log;
        stream.give(message);
        stream.give({100, 37});
        // One call reads one message. If the first left bytes behind, the second would take them
        // for a message type and the update request would not go out.
        session->receiveMessage();
        session->receiveMessage();
        Bytes request;
        request.u8(3).u8(0).u16(0).u16(0).u16(800).u16(600);
        // Compares everything sent since the last look, so it also shows that the message under
        // test drew no answer of its own.
        EXPECT_EQ(stream.takeSent(), request.data);
        EXPECT_EQ(stream.unread(), 0u);
        // Every extension subtype but the keep-alive answer is logged.
        if (message[0] == 100) {
            const std::string line = "Log : msg = " + std::to_string(message[1]);
            const std::vector<std::string> lines = log.messages();
            // The comparison turns round for subtype 3: the line must be found for 7 or 200, but
            // for 3 finding it is the failure.
            EXPECT_EQ(std::find(lines.begin(), lines.end(), line) != lines.end(), message[1] != 3) << line;
        }
    }

    // Text as the agent sends it: UTF-16, sealed with the agent's side of the cipher.
    std::vector<uint8_t> sealedUtf16(std::string_view text) { return agentCipher.seal(utf16(text)); }
    // Public, like the rest of the fixture, because the lambdas of the table call it from outside
    // the class.
    void viewOnlyFirst() { session->setViewOnly(true); }
};

// One row of the table. Only `message` is required; a null `expect` or `check` is skipped, which
// suits messages that have to be read and otherwise ignored.
struct ExtensionCase {
    const char* name;
    // A function and not ready bytes, since the table is made before any fixture exists, while
    // sealing a text or setting view-only needs one.
    std::function<std::vector<uint8_t>(ExtensionTest&)> message;
    // Runs before the message is given, as a mock's expectations have to stand before the call
    // they describe.
    std::function<void(MockFeatures&)> expect;
    // Runs after both messages have been read, so it sees the final state and the codes launched
    // by then.
    std::function<void(const SessionState&, const RecordingLauncher&)> check;
};

// The byte order of a number belongs to its message: subtypes 22 and 26 write theirs with u32le,
// while 31, 38, 41, 90 and 92 use u32. A new case must pick the right one, because a length of 5
// read the other way round is 83,886,080 and the session would wait for bytes that do not come.
std::vector<ExtensionCase> extensionCases() {
    return {
        {"chat text", [](ExtensionTest& t) { return Bytes().u8(100).u8(1).raw(t.sealedUtf16("안녕하세요")).data; },
         [](MockFeatures& f) { EXPECT_CALL(f, chatReceived(std::string("안녕하세요"))); }, nullptr},
        // A chat record holds at most 1,024 bytes: a longer one is read past and dropped, and never shown.
        {"chat text over 1,024 bytes",
         [](ExtensionTest& t) { return Bytes().u8(100).u8(1).raw(t.sealedUtf16(std::string(600, 'x'))).data; }, nullptr,
         nullptr},
        {"keep-alive answer", [](ExtensionTest&) { return Bytes().u8(100).u8(3).data; }, nullptr, nullptr},
        {"stop sound", [](ExtensionTest&) { return Bytes().u8(100).u8(7).data; },
         [](MockFeatures& f) { EXPECT_CALL(f, stopSound()); }, nullptr},
        {"remote sound failed", [](ExtensionTest&) { return Bytes().u8(100).u8(8).data; },
         [](MockFeatures& f) { EXPECT_CALL(f, remoteSoundFailed()); }, nullptr},
        {"toggle drawing", [](ExtensionTest&) { return Bytes().u8(100).u8(11).data; },
         [](MockFeatures& f) { EXPECT_CALL(f, toggleDrawing()); }, nullptr},
        {"drawing ended", [](ExtensionTest&) { return Bytes().u8(100).u8(12).data; },
         [](MockFeatures& f) { EXPECT_CALL(f, drawingEnded()); }, nullptr},
        {"process list",
         [](ExtensionTest& t) { return Bytes().u8(100).u8(22).u32le(28).raw(t.sealedUtf16("a.exe:b.exe:")).data; },
         [](MockFeatures& f) { EXPECT_CALL(f, processList(std::string("a.exe:b.exe:"))); }, nullptr},
        {"toggle screen hiding", [](ExtensionTest&) { return Bytes().u8(100).u8(24).data; },
         [](MockFeatures& f) { EXPECT_CALL(f, toggleScreenHiding()); }, nullptr},
        {"ignored bytes", [](ExtensionTest&) { return Bytes().u8(100).u8(26).u32le(5).text("12345").data; }, nullptr,
         nullptr},
        {"remote sound ready", [](ExtensionTest&) { return Bytes().u8(100).u8(29).data; },
         [](MockFeatures& f) { EXPECT_CALL(f, startSound(SoundRole::RemoteSound)); }, nullptr},
        {"voice chat ready", [](ExtensionTest&) { return Bytes().u8(100).u8(30).data; },
         [](MockFeatures& f) { EXPECT_CALL(f, startSound(SoundRole::VoiceChat)); }, nullptr},
        {"remote folders",
         [](ExtensionTest&) {
             // The size of 17 is given by hand to keep the two zero bytes at the end: 7
             // characters, the bar, 7 characters, 2 zeros. Without it the string would stop at the
             // first zero and hold 15 bytes, two fewer than the message declares.
             return Bytes().u8(100).u8(31).u32(17).text(std::string("C:\\Desk|C:\\Docs\0\0", 17)).data;
         },
         nullptr,
         [](const SessionState& s, const RecordingLauncher&) {
             // The bar splits the two names, and the closing zeros must not end up in the second
             // one.
             EXPECT_EQ(s.remoteDesktopFolder, "C:\\Desk");
             EXPECT_EQ(s.remoteDocumentFolder, "C:\\Docs");
             EXPECT_TRUE(s.remoteFolders);
         }},
        {"remote folders unavailable",
         [](ExtensionTest&) { return Bytes().u8(100).u8(31).u32(12).text("none|C:\\Docs").data; }, nullptr,
         [](const SessionState& s, const RecordingLauncher&) { EXPECT_FALSE(s.remoteFolders); }},
        {"remote folders too long", [](ExtensionTest&) { return Bytes().u8(100).u8(31).u32(1024).zeros(1024).data; },
         nullptr,
         [](const SessionState& s, const RecordingLauncher&) {
             // A length of 1,024 is not accepted, and both names read "none". The 1,024 bytes
             // still have to be taken off the stream, or the follower would not be found.
             EXPECT_EQ(s.remoteDesktopFolder, "none");
             EXPECT_EQ(s.remoteDocumentFolder, "none");
         }},
        {"agent takes the control", [](ExtensionTest&) { return Bytes().u8(100).u8(33).data; },
         [](MockFeatures& f) { EXPECT_CALL(f, toolbarChanged()); },
         [](const SessionState& s, const RecordingLauncher&) { EXPECT_TRUE(s.viewOnly); }},
        {"agent gives the control back, remote folders on",
         [](ExtensionTest& t) {
             // View-only has to be on beforehand; otherwise finding it off afterwards would prove
             // nothing.
             t.viewOnlyFirst();
             return Bytes().u8(100).u8(34).data;
         },
         [](MockFeatures& f) { EXPECT_CALL(f, toolbarChanged()); },
         [](const SessionState& s, const RecordingLauncher&) {
             EXPECT_FALSE(s.viewOnly);
             EXPECT_TRUE(s.remoteFolders);
         }},
        {"co-viewer left while view-only gives the control back",
         [](ExtensionTest& t) {
             t.viewOnlyFirst();
             return Bytes().u8(100).u8(68).data;
         },
         [](MockFeatures& f) { EXPECT_CALL(f, toolbarChanged()); },
         [](const SessionState& s, const RecordingLauncher&) { EXPECT_FALSE(s.viewOnly); }},
        {"start file transfer", [](ExtensionTest&) { return Bytes().u8(100).u8(35).data; },
         [](MockFeatures& f) { EXPECT_CALL(f, startFileTransfer()); }, nullptr},
        {"sound restart outside relay mode", [](ExtensionTest&) { return Bytes().u8(100).u8(36).data; }, nullptr,
         nullptr},
        {"monitor count", [](ExtensionTest&) { return Bytes().u8(100).u8(38).u32(2).zeros(32).data; }, nullptr,
         [](const SessionState& s, const RecordingLauncher&) {
             // A count of 2 sets the flag as well as the number. The 32 bytes behind the count
             // belong to the message and have to be read too.
             EXPECT_TRUE(s.dualMonitor);
             EXPECT_EQ(s.monitorCount, 2);
         }},
        {"usage report", [](ExtensionTest&) { return Bytes().u8(100).u8(41).u32(7).data; },
         [](MockFeatures& f) { EXPECT_CALL(f, usageReport(7u)); }, nullptr},
        {"agent text 42",
         [](ExtensionTest& t) { return Bytes().u8(100).u8(42).zeros(4).raw(t.sealedUtf16("abc")).data; }, nullptr,
         [](const SessionState&, const RecordingLauncher& l) { EXPECT_THAT(l.codes(), ElementsAre(1030u, 2029u)); }},
        {"agent text 43",
         [](ExtensionTest& t) { return Bytes().u8(100).u8(43).zeros(4).raw(t.sealedUtf16("abc")).data; }, nullptr,
         [](const SessionState&, const RecordingLauncher& l) { EXPECT_THAT(l.codes(), ElementsAre(1030u, 2030u)); }},
        {"another operator controls",
         [](ExtensionTest& t) { return Bytes().u8(100).u8(44).zeros(4).raw(t.sealedUtf16("operator2")).data; }, nullptr,
         [](const SessionState& s, const RecordingLauncher& l) {
             // Subtype 44 carries the name of the operator in control: operator2 puts this viewer
             // into view-only, while operator1 in the next case leaves it in control.
             EXPECT_TRUE(s.viewOnly);
             EXPECT_THAT(l.codes(), ElementsAre(1030u, 2033u));
         }},
        {"this operator controls",
         [](ExtensionTest& t) { return Bytes().u8(100).u8(44).zeros(4).raw(t.sealedUtf16("operator1")).data; }, nullptr,
         [](const SessionState& s, const RecordingLauncher&) { EXPECT_FALSE(s.viewOnly); }},
        {"start file module", [](ExtensionTest&) { return Bytes().u8(100).u8(48).data; },
         [](MockFeatures& f) { EXPECT_CALL(f, startFileModule()); }, nullptr},
        {"file module failed", [](ExtensionTest&) { return Bytes().u8(100).u8(50).data; }, nullptr, nullptr},
        {"capture target missing", [](ExtensionTest&) { return Bytes().u8(100).u8(59).data; }, nullptr,
         [](const SessionState& s, const RecordingLauncher&) { EXPECT_TRUE(s.captureTargetMissing); }},
        {"co-viewer joined", [](ExtensionTest&) { return Bytes().u8(100).u8(66).data; }, nullptr,
         [](const SessionState& s, const RecordingLauncher&) { EXPECT_TRUE(s.coViewer); }},
        {"co-viewer ID", [](ExtensionTest&) { return Bytes().u8(100).u8(69).text("kim77@@@@@@").zeros(30 - 11).data; },
         nullptr, [](const SessionState& s, const RecordingLauncher&) { EXPECT_EQ(s.coViewerId, "kim77"); }},
        {"upload name", [](ExtensionTest&) { return Bytes().u8(100).u8(90).u32(8).text("C:\\a.txt").data; },
         [](MockFeatures& f) { EXPECT_CALL(f, remoteFileName(true, std::string("C:\\a.txt"))); }, nullptr},
        {"download name too long", [](ExtensionTest&) { return Bytes().u8(100).u8(92).u32(260).zeros(260).data; },
         [](MockFeatures& f) { EXPECT_CALL(f, remoteFileName(false, std::string())); }, nullptr},
        {"unknown subtype", [](ExtensionTest&) { return Bytes().u8(100).u8(200).data; }, nullptr, nullptr},
        {"clipboard", [](ExtensionTest&) { return Bytes().u8(3).zeros(3).u32(4).text("\x01\x02\x03\x04").data; },
         [](MockFeatures& f) {
             // Type 3 has three padding bytes and a length before its content; only the 4 content
             // bytes are passed on, as raw bytes and not as text.
             EXPECT_CALL(f, clipboardReceived(std::vector<uint8_t>{1, 2, 3, 4}));
         },
         nullptr},
        {"file download accepted", [](ExtensionTest&) { return Bytes().u32(0xFC00010D).u32le(3).data; },
         [](MockFeatures& f) {
             // The number after this command is handed over undecoded, so 3 arrives as its four
             // bytes, lowest first.
             EXPECT_CALL(f, fileCommand(0xFC00010Du, std::vector<uint8_t>{3, 0, 0, 0}));
         },
         nullptr},
        {"file data", [](ExtensionTest&) { return Bytes().u32(0xFC00010F).u32le(2).text("hi").data; },
         [](MockFeatures& f) {
             // Here the number is a length: it is used up in reading, and the feature gets just
             // the 2 bytes it counts.
             EXPECT_CALL(f, fileCommand(0xFC00010Fu, std::vector<uint8_t>{'h', 'i'}));
         },
         nullptr},
        {"file error", [](ExtensionTest&) { return Bytes().u32(0xFC000119).u32(3).text("bad").data; },
         [](MockFeatures& f) {
             // The length of an error text is written with u32, unlike that of file data above,
             // and is likewise not passed on.
             EXPECT_CALL(f, fileCommand(0xFC000119u, std::vector<uint8_t>{'b', 'a', 'd'}));
         },
         nullptr},
        {"unknown file command", [](ExtensionTest&) { return Bytes().u32(0xFC000150).data; }, nullptr, nullptr},
    };
}

TEST_P(ExtensionTest, IsReadWholeAndActedOn) {
    const ExtensionCase& c = GetParam();
    completeHandshake(makeConfig());
    if (c.expect) {
        c.expect(features);
    }
    // The message is built at this point because a builder may act on the session, as the ones
    // that set view-only do, and may need the cipher as it stands after the handshake.
    runWithFollower(c.message(*this));
    if (c.check) {
        c.check(session->state(), launcher);
    }
}

// The clipboard's and the chat's client messages, laid out by hand.
using TextMessageTest = SessionFixture;

TEST_F(TextMessageTest, CutTextIsTypeThreeZeroBytesBigEndianLengthAndTheBytes) {
    completeHandshake(makeConfig());
    session->sendCutText("a\nb");
    // The line feed goes out as the single byte it is, with no carriage return added, so the
    // length is 3.
    EXPECT_EQ(stream.takeSent(), (std::vector<uint8_t>{6, 0, 0, 0, 0, 0, 0, 3, 'a', '\n', 'b'}));
    // 0x10203 is 66,051 bytes, chosen so that each byte of the length differs: the header must end
    // in 0, 1, 2, 3, where the other byte order would give 3, 2, 1, 0.
    session->sendCutText(std::string(0x10203, 'z'));
    const std::vector<uint8_t> sent = stream.takeSent();
    ASSERT_EQ(sent.size(), 8u + 0x10203);
    EXPECT_EQ(std::vector<uint8_t>(sent.begin(), sent.begin() + 8), (std::vector<uint8_t>{6, 0, 0, 0, 0, 1, 2, 3}));
}

TEST_F(TextMessageTest, ChatLineIsExtensionOneWithItsUtf16TextSealed) {
    completeHandshake(makeConfig());
    EXPECT_TRUE(session->sessionReady());
    session->sendChat("hi 한\n");
    const std::vector<uint8_t> sent = stream.takeSent();
    ASSERT_GT(sent.size(), 2u);
    EXPECT_EQ(sent[0], 100);
    EXPECT_EQ(sent[1], 1);
    // No length field follows the subtype: everything after the first two bytes is one sealed
    // record.
    const std::vector<uint8_t> record(sent.begin() + 2, sent.end());
    // Larger than the 10 bytes expected and filled with 0xEE, so a byte that unsealing did not
    // write shows up; it is cut to the payload size before the comparison.
    std::vector<uint8_t> plain(64, 0xEE);
    const UnsealResult result = agentCipher.unseal(record, plain);
    ASSERT_TRUE(result.ok()) << toString(result.error());
    plain.resize(result.payloadSize());
    // Each character takes two bytes, low byte first: 한 is U+D55C and so gives 0x5C, 0xD5. No
    // closing zero character is sent.
    EXPECT_EQ(plain, (std::vector<uint8_t>{'h', 0, 'i', 0, ' ', 0, 0x5C, 0xD5, '\n', 0}));
}

INSTANTIATE_TEST_SUITE_P(AgentMessages, ExtensionTest, ::testing::ValuesIn(extensionCases()),
                         rurovaz::test::NameOfCase());

}  // namespace
}  // namespace rurovaz::viewer::test
