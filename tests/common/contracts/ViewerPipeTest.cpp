/*
 * Checks the messages between the viewer and the file module, then a whole start-up over a real
 * pipe. The module asks for its arguments in a zero-filled block, the viewer answers with a short
 * zero-terminated text, and the module confirms that it took them. A pipe read can end anywhere in
 * these bytes, so a splitter gathers them into whole texts before they are parsed. In the pairing
 * test the arguments are set before the server is resumed, so that the first question can be
 * answered.
 */
#include "common/contracts/ViewerPipe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "filetransfer/engine/TobrelStartup.h"
#include "tests/support/Eventually.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"
#include "viewer/core/ViewerPipeServer.h"

namespace rurovaz::test {
namespace {

using Texts = std::vector<std::string>;

TEST(ViewerPipeMessageTest, TheModuleWritesZeroFilledBlocksOfAtMost1023Bytes) {
    // The 17 characters of the request are followed by 1,007 zeros, which fill the block to 1,024
    // bytes.
    std::string expected = "checkFileTransfer";
    expected.resize(1024, '\0');
    EXPECT_EQ(viewer_pipe::moduleBlock("checkFileTransfer"), expected);
    // 1,023 characters are the longest text that fits whole, as the last byte stays zero. From
    // 1,500 characters the final 477 are dropped.
    EXPECT_EQ(viewer_pipe::moduleBlock(std::string(1023, 'x')), std::string(1023, 'x') + std::string(1, '\0'));
    EXPECT_EQ(viewer_pipe::moduleBlock(std::string(1500, 'y')), std::string(1023, 'y') + std::string(1, '\0'));
}

TEST(ViewerPipeMessageTest, TheViewerAnswersWithTheArgumentsAndOneZero) {
    // 13 characters and the zero make 14 bytes. A longer answer is cut to 63 characters, so that
    // with its zero it fills 64 bytes, and empty arguments still send the zero.
    EXPECT_EQ(viewer_pipe::argumentsReply("/server 52142"), std::string("/server 52142\0", 14));
    EXPECT_EQ(viewer_pipe::argumentsReply(std::string(80, 'a')), std::string(63, 'a') + std::string(1, '\0'));
    EXPECT_EQ(viewer_pipe::argumentsReply(""), std::string(1, '\0'));
}

TEST(ViewerPipeMessageTest, RequestsAreFoundAnywhereInAText) {
    using Request = viewer_pipe::Request;
    // When a text holds both words, the question wins over the confirmation. A word that lacks its
    // last letter counts as neither.
    const struct {
        const char* text;
        Request request;
    } cases[] = {{"checkFileTransfer", Request::AskArguments},
                 {"xx checkFileTransfer yy", Request::AskArguments},
                 {"successFileTransfer", Request::ArgumentsTaken},
                 {"checkFileTransfer successFileTransfer", Request::AskArguments},
                 {"checkFileTransfe", Request::None},
                 {"", Request::None}};
    for (const auto& c : cases) {
        EXPECT_EQ(viewer_pipe::parseRequest(c.text), c.request) << c.text;
    }
}

// However the reads cut the bytes, the texts come out whole and once.
TEST(ViewerPipeMessageTest, TheSplitterFindsEveryTextWhateverTheReads) {
    std::string twoBlocks =
        viewer_pipe::moduleBlock("checkFileTransfer") + viewer_pipe::moduleBlock("successFileTransfer");
    // Padding zeros yield no empty texts, and a text without its zero is held back until more
    // arrives. At 1,024 bytes it is handed out anyway: of 1,030 'z' the first 1,024 come out and
    // the other six do not.
    const struct {
        const char* name;
        std::vector<std::string> reads;
        Texts texts;
    } cases[] = {
        {"two blocks in one read", {twoBlocks}, {"checkFileTransfer", "successFileTransfer"}},
        {"blocks in 512-byte reads",
         {twoBlocks.substr(0, 512), twoBlocks.substr(512, 512), twoBlocks.substr(1024, 512), twoBlocks.substr(1536)},
         {"checkFileTransfer", "successFileTransfer"}},
        {"a text cut inside", {"/server 5", std::string("2142\0", 5)}, {"/server 52142"}},
        {"short texts back to back", {std::string("a\0b\0", 4)}, {"a", "b"}},
        {"only padding", {std::string(700, '\0')}, {}},
        {"no zero yet", {"/relay"}, {}},
        {"1024 bytes without a zero", {std::string(1030, 'z')}, {std::string(1024, 'z')}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a fresh splitter, because it carries unfinished bytes from one feed to
        // the next. The "/relay" left by one case would otherwise run into the text of the
        // following one.
        viewer_pipe::TextSplitter splitter;
        Texts texts;
        for (const std::string& read : c.reads) {
            for (std::string& text : splitter.feed(read)) {
                texts.push_back(std::move(text));
            }
        }
        EXPECT_EQ(texts, c.texts);
    }
}

// The file module's real start-up against the viewer's real pipe server.
class ViewerPipePairingTest : public ::testing::Test {
protected:
    TempDir runtime_;
    ScopedEnvironment runtimeVariable_{"XDG_RUNTIME_DIR", runtime_.path().c_str()};
};

TEST_F(ViewerPipePairingTest, TheFileModuleGetsItsArgumentsAndSaysSo) {
    // The server form names neither ID nor address, so the module reports an ID made of padding
    // alone and an empty IP. Without "/relay" or "/server" both flags stay false.
    const struct {
        const char* pipeName;
        const char* arguments;
        bool relay;
        bool server;
        std::string id;
        std::string ip;
        int port;
    } cases[] = {
        {"-1001", "/server 52142", false, true, "@@@@@@@@@@@", "", 52142},
        {"-1002", "/relay abc@@@@@@@@ 10.0.0.1:52142", true, false, "abc@@@@@@@@", "10.0.0.1", 52142},
        {"1003", "abc@@@@@@@@ 10.0.0.2:52142", false, false, "abc@@@@@@@@", "10.0.0.2", 52142},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        // Declared before the server whose callback counts in it, so it outlives that server. It
        // is atomic because the callback may run while this thread polls the count.
        std::atomic<int> confirmations{0};
        viewer::ViewerPipeServer viewer(c.pipeName, [&] { ++confirmations; });
        viewer.setFileModuleArguments(c.arguments);
        viewer.resume();

        // The server makes its pipe a moment after it starts.
        std::optional<tobrel::TobrelInitialize> module;
        // The assignment inside the condition keeps the result of the attempt that succeeded, so
        // the checks below use that start-up and no further one is made.
        ASSERT_TRUE(
            eventually([&] { return (module = tobrel::resolveStartup({viewer.name()}, "CP949")).has_value(); }));
        EXPECT_EQ(module->isRelay(), c.relay);
        EXPECT_EQ(module->isServer(), c.server);
        EXPECT_EQ(module->id(), c.id);
        EXPECT_EQ(module->ip(), c.ip);
        EXPECT_EQ(module->port(), c.port);
        // Polled because the confirmation may reach the viewer after resolveStartup has already
        // returned.
        EXPECT_TRUE(eventually([&] { return confirmations.load() == 1; }));
    }
}

}  // namespace
}  // namespace rurovaz::test
