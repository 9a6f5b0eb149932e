/*
 * Checks how start-up words become a role, first by parsing alone and then through a named pipe. A
 * table of cases feeds a joined command line to TobrelInitialize and compares the return code and
 * the parsed fields. The later tests call resolveStartup on the main thread while a second thread
 * plays the viewer: it waits for a client, reads a 1024-byte question, writes a 1024-byte answer
 * and reads the confirmation. Both ends share one process, so the fixture's environment variable
 * applies to both, and the viewer thread has to be joined before its results are compared.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <optional>
#include <thread>

#include "filetransfer/engine/NamedPipeClient.h"
#include "filetransfer/engine/TobrelInitialize.h"
#include "filetransfer/engine/TobrelStartup.h"
#include "platform/ipc/NamedPipe.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"

namespace rurovaz::tobrel {
namespace {

// One row of the table: the words to parse and the state expected afterwards. Rows with result 0
// are accepted and rows with 1 refused, yet refused rows list their fields too, because a failed
// parse may leave part of its state behind. The id is expected at exactly 11 characters, padded
// with '@' or cut: "abc" gains eight '@', while "abcdefghijklmnop" ends after "k".
struct InitCase {
    const char* name;
    std::vector<std::string> arguments;
    uint32_t result;
    AppType type;
    bool relay;
    bool server;
    bool speedLimit;
    const char* id;
    const char* ip;
    int port;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// InitCase; without it a failing row would be printed as raw bytes.
void PrintTo(const InitCase& c, std::ostream* out) { *out << c.name; }

class TobrelCommandLine : public ::testing::TestWithParam<InitCase> {};

TEST_P(TobrelCommandLine, SelectsTheRole) {
    const InitCase& c = GetParam();
    TobrelInitialize initialize;
    // init has to run before the getters, as they report what it parsed. EXPECT rather than ASSERT
    // lets a row with a wrong return code still show which fields went wrong.
    EXPECT_EQ(initialize.init(TobrelInitialize::joinArguments(c.arguments)), c.result);
    EXPECT_EQ(initialize.appType(), c.type);
    EXPECT_EQ(initialize.isRelay(), c.relay);
    EXPECT_EQ(initialize.isServer(), c.server);
    EXPECT_EQ(initialize.isSpeedLimit(), c.speedLimit);
    EXPECT_EQ(initialize.id(), c.id);
    EXPECT_EQ(initialize.ip(), c.ip);
    EXPECT_EQ(initialize.port(), c.port);
}

// Short aliases keep the table rows narrow. Refused rows all expect L, even when their words
// include "/qora".
constexpr AppType L = AppType::Lunaro;
constexpr AppType A = AppType::LunaroAppliance;
constexpr AppType Q = AppType::Qora;

// The rows pin down where parsing stops. "id host5900" fails at the address, so the id is already
// stored as "id@@@@@@@@@" while ip stays empty and port 0; a lone "TobrelPipe_1234" fails earlier
// and leaves eleven '@'. Letter case is accepted in "/RELAY", "/Server" and "/LunaroApp", but not
// in "/QORA". The name field becomes part of the test name, so it must be unique and free of
// blanks and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Table, TobrelCommandLine,
    ::testing::Values(
        InitCase{
            "Relay", {"/relay", "abc", "10.0.0.1:5900"}, 0, L, true, false, false, "abc@@@@@@@@", "10.0.0.1", 5900},
        InitCase{"RelayUpperCase", {"/RELAY", "abc", "h:1"}, 0, L, true, false, false, "abc@@@@@@@@", "h", 1},
        InitCase{"ServerWithThirdWord", {"/server", "52142", "x"}, 0, L, false, true, false, "@@@@@@@@@@@", "", 52142},
        InitCase{"Server", {"/Server", "52142"}, 0, L, false, true, false, "@@@@@@@@@@@", "", 52142},
        InitCase{"Direct",
                 {"abcdefghijklmnop", "pc.local:52142"},
                 0,
                 L,
                 false,
                 false,
                 false,
                 "abcdefghijk",
                 "pc.local",
                 52142},
        InitCase{"RelayQora", {"/relay", "abc", "h:7", "/qora"}, 0, Q, true, false, true, "abc@@@@@@@@", "h", 7},
        InitCase{"ServerQora", {"/server", "9", "/qora"}, 0, Q, false, true, true, "@@@@@@@@@@@", "", 9},
        InitCase{"DirectQora", {"id", "h:7", "/qora"}, 0, Q, false, false, true, "id@@@@@@@@@", "h", 7},
        InitCase{
            "RelayAppliance", {"/relay", "abc", "h:7", "/LunaroApp"}, 0, A, true, false, false, "abc@@@@@@@@", "h", 7},
        InitCase{"ServerThirdWordAppliance",
                 {"/server", "9", "x", "/lunaroapp"},
                 0,
                 A,
                 false,
                 true,
                 false,
                 "@@@@@@@@@@@",
                 "",
                 9},
        InitCase{"ServerAppliance", {"/server", "9", "/lunaroapp"}, 0, A, false, true, false, "@@@@@@@@@@@", "", 9},
        InitCase{"DirectAppliance", {"id", "h:7", "/lunaroapp"}, 0, A, false, false, false, "id@@@@@@@@@", "h", 7},
        // "/QORA" is no switch: three words whose first is no switch.
        InitCase{"QoraUpperCase", {"id", "h:7", "/QORA"}, 1, L, false, false, false, "@@@@@@@@@@@", "", 0},
        InitCase{"QoraBeforeAppliance",
                 {"/relay", "a", "h:7", "/qora", "/lunaroapp"},
                 1,
                 L,
                 false,
                 false,
                 false,
                 "@@@@@@@@@@@",
                 "",
                 0},
        InitCase{"NoColon", {"id", "host5900"}, 1, L, false, false, false, "id@@@@@@@@@", "", 0},
        InitCase{"TwoColons", {"id", "h:1:2"}, 1, L, false, false, false, "id@@@@@@@@@", "", 0},
        InitCase{"PortNotDecimal", {"/relay", "id", "h:0x10"}, 1, L, false, false, false, "id@@@@@@@@@", "", 0},
        InitCase{"ServerPortNotDecimal", {"/server", "port"}, 1, L, false, false, false, "@@@@@@@@@@@", "", 0},
        InitCase{"PipeNameAlone", {"TobrelPipe_1234"}, 1, L, false, false, false, "@@@@@@@@@@@", "", 0},
        InitCase{"QuotedAddressIsOneWord", {"id", "\"h:7\" x"}, 1, L, false, false, false, "@@@@@@@@@@@", "", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Each test its own runtime folder, so pipes and slots never meet another test's.
class TobrelPipeStartup : public ::testing::Test {
protected:
    // Must be declared before runtimeVariable_, whose initializer uses this folder's path. Members
    // are destroyed in reverse order, so the folder also outlives the variable that points to it.
    rurovaz::test::TempDir runtime_;
    rurovaz::test::ScopedEnvironment runtimeVariable_{"XDG_RUNTIME_DIR", runtime_.path().c_str()};
};

// Collects one 1024-byte block, since a single read may return less: reads of 600 and 424 bytes
// make one full block. A read of 0 counts as the end of the stream and returns what has arrived so
// far, so an empty string means the other side closed without sending more.
std::string readBlock(platform::PipeServer& server) {
    std::string block(1024, '\0');
    size_t filled = 0;
    while (filled < block.size()) {
        const size_t got = server.read(block.data() + filled, block.size() - filled);
        if (got == 0) {
            return block.substr(0, filled);
        }
        filled += got;
    }
    return block;
}

// Pads with zero bytes to the fixed block size; a text beyond 1024 bytes would be cut. Comparing
// against the whole block also checks the padding: "checkFileTransfer" has 17 characters, so 1007
// zeros must follow.
std::string zeroFilledBlock(const std::string& text) {
    std::string block = text;
    block.resize(1024, '\0');
    return block;
}

TEST_F(TobrelPipeStartup, FetchesTheArgumentTextFromTheViewersPipe) {
    // Created before the thread starts and before resolveStartup runs, so the pipe exists by the
    // time the module looks for it.
    platform::PipeServer server("TobrelPipe_test");
    // The starting value "unset" differs from the expected empty string, so a viewer that stops
    // early cannot pass for one that saw the pipe close.
    std::string question, confirmation, afterwards = "unset";
    std::thread viewer([&] {
        // A failed ASSERT inside the lambda leaves only the lambda, not the test; the main thread
        // still reaches join and then fails on the strings that were not filled.
        ASSERT_TRUE(server.waitForClient());
        question = readBlock(server);
        const std::string answer = zeroFilledBlock("/relay abc 10.0.0.1:5900 /lunaroapp");
        server.write(answer.data(), answer.size());
        confirmation = readBlock(server);
        afterwards = readBlock(server);  // the module closes its end
    });
    // A pipe name alone is no command line, as the PipeNameAlone row shows, so the words have to
    // be fetched through the pipe of that name.
    const auto initialize = resolveStartup({"TobrelPipe_test"}, "CP949");
    // The strings are plain variables written by the viewer thread; joining first makes reading
    // them here free of a data race.
    viewer.join();

    EXPECT_EQ(question, zeroFilledBlock("checkFileTransfer"));
    EXPECT_EQ(confirmation, zeroFilledBlock("successFileTransfer"));
    EXPECT_EQ(afterwards, "");
    ASSERT_TRUE(initialize);
    EXPECT_TRUE(initialize->isRelay());
    EXPECT_EQ(initialize->id(), "abc@@@@@@@@");
    // The second Init's type stands; only a command line understood at once gives Zoz.
    EXPECT_EQ(initialize->appType(), AppType::LunaroAppliance);
}

// A listening module gets its piped command line ready (it listens there) before the viewer hears that it was
// taken, since the viewer then tells the agent to connect to it; a line it cannot use is still confirmed.
TEST_F(TobrelPipeStartup, ThePipedCommandLineIsReadyBeforeTheViewerHearsItWasTaken) {
    for (const auto& [line, understood] : {std::pair{"/server 52142", true}, std::pair{"nonsense", false}}) {
        SCOPED_TRACE(line);
        platform::PipeServer server("TobrelPipe_ready");
        // Atomic because the viewer thread sets it while the callback below may be reading it.
        std::atomic<bool> confirmed{false};
        std::string confirmation;
        std::thread viewer([&, answerLine = std::string(line)] {
            ASSERT_TRUE(server.waitForClient());
            readBlock(server);
            const std::string answer = zeroFilledBlock(answerLine);
            server.write(answer.data(), answer.size());
            confirmation = readBlock(server);
            // Set after the confirmation block has been read, so a callback that sees false ran
            // before the viewer had taken in the confirmation.
            confirmed = true;
            readBlock(server);
        });
        // Records one entry per callback, so the final comparison checks the number of calls as
        // well as their moment: {false} is a single call before confirmation, and an empty list
        // means that "nonsense" never reached the callback.
        std::vector<bool> confirmedWhenReady;
        const auto initialize = resolveStartup({"TobrelPipe_ready"}, "CP949", [&](const TobrelInitialize& piped) {
            EXPECT_TRUE(piped.isServer());
            EXPECT_EQ(piped.port(), 52142);
            confirmedWhenReady.push_back(confirmed);
        });
        viewer.join();
        EXPECT_EQ(confirmation, zeroFilledBlock("successFileTransfer"));
        EXPECT_EQ(initialize.has_value(), understood);
        EXPECT_EQ(confirmedWhenReady, understood ? std::vector<bool>{false} : std::vector<bool>{});
    }
}

// No PipeServer exists here, so the result can come from the given words alone. The table expects
// Qora for such words straight from init; resolveStartup reports Zoz instead, while the speed
// limit that came with "/qora" remains.
TEST_F(TobrelPipeStartup, UnderstoodAtOnceIsZozWithoutAnyPipe) {
    const auto initialize = resolveStartup({"/relay", "abc", "10.0.0.1:5900", "/qora"}, "CP949");
    ASSERT_TRUE(initialize);
    EXPECT_EQ(initialize->appType(), AppType::Zoz);
    EXPECT_TRUE(initialize->isSpeedLimit());
}

// Three ways to end without a value: no pipe, no answer, and an answer that does not parse. Each
// must come back as an empty optional.
TEST_F(TobrelPipeStartup, NothingUsableEndsSilently) {
    // No such pipe.
    EXPECT_FALSE(resolveStartup({"NoSuchPipe"}, "CP949"));

    // A pipe that closes without answering.
    {
        platform::PipeServer server("TobrelPipe_mute");
        std::thread viewer([&] {
            ASSERT_TRUE(server.waitForClient());
            readBlock(server);
            // Hanging up after the question leaves the module waiting for an answer that ends at
            // once, which must not block it or throw.
            server.disconnect();
        });
        EXPECT_FALSE(resolveStartup({"TobrelPipe_mute"}, "CP949"));
        // Joined inside the block, because a std::thread destroyed while still joinable ends the
        // program, and because the lambda uses the server by reference.
        viewer.join();
    }

    // An answer that is no command line either.
    platform::PipeServer server("TobrelPipe_nonsense");
    std::thread viewer([&] {
        ASSERT_TRUE(server.waitForClient());
        readBlock(server);
        const std::string answer = zeroFilledBlock("nonsense");
        server.write(answer.data(), answer.size());
        // Takes the confirmation, which is sent even for a line that cannot be used, so that the
        // server stays open until the module has written it.
        readBlock(server);
    });
    EXPECT_FALSE(resolveStartup({"TobrelPipe_nonsense"}, "CP949"));
    viewer.join();
}

TEST_F(TobrelPipeStartup, SettingTheSameNameKeepsTheClient) {
    NamedPipeClient client("SameName", "CP949");
    EXPECT_EQ(client.localPipeName(), "\\\\.\\pipe\\SameName");
    client.setPipeName("SameName");
    EXPECT_EQ(client.pipeName(), "SameName");
}

}  // namespace
}  // namespace rurovaz::tobrel
