/*
 * Checks how the module's command line of seven blank-separated words is turned into a
 * StartupType. A table drives one parameterised test through good lines, odd but accepted words
 * and rejected lines. A second test checks the way in from separate arguments, which are joined to
 * one line before they are parsed.
 */
#include "voice/engine/StartupType.h"

#include <gtest/gtest.h>

namespace rurovaz::ambrix {
namespace {

// One line of the table. The four types are compared even when parsing fails, because a rejected
// line still leaves them with definite values; cid, ip and port are compared on success alone.
struct StartupCase {
    const char* name;
    const char* commandLine;
    bool success;
    ConnectionType connection;
    ModuleType module;
    FunctionType function;
    DisplayType display;
    const char* cid;
    const char* ip;
    int32_t port;
};

class StartupTypeTable : public ::testing::TestWithParam<StartupCase> {};

TEST_P(StartupTypeTable, ReadsTheSevenWords) {
    const StartupCase& c = GetParam();
    const StartupType startup = StartupType::parse(c.commandLine);
    EXPECT_EQ(startup.success(), c.success);
    EXPECT_EQ(startup.connectionType(), c.connection);
    EXPECT_EQ(startup.moduleType(), c.module);
    EXPECT_EQ(startup.functionType(), c.function);
    EXPECT_EQ(startup.displayType(), c.display);
    // The table holds empty strings and 0 for rejected lines; these are placeholders and not a
    // promise about what the getters return then.
    if (c.success) {
        EXPECT_EQ(startup.qoraCid(), c.cid);
        EXPECT_EQ(startup.connectIp(), c.ip);
        EXPECT_EQ(startup.port(), c.port);
    }
}

using CT = ConnectionType;
using MT = ModuleType;
using FT = FunctionType;
using DT = DisplayType;

// The rejected lines fall into two groups. With a wrong number of words nothing is taken over, so
// the types stay Server, Record, Chatting and ShowDisplay even though the line says C P M H. With
// seven words and a bad port the types have already been read, so they show Client, Play,
// RemoteSound and NotDisplay. A letter counts only as a whole word: "Client Play" leaves Server
// and Record. 4294967296 is 2 to the power 32 and does not fit the 32-bit port. GoogleTest needs
// the case names to be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, StartupTypeTable,
    ::testing::Values(StartupCase{"ViewerServerRemoteSound", "S P M H 12345678901 0.0.0.0 52143", true, CT::Server,
                                  MT::Play, FT::RemoteSound, DT::NotDisplay, "12345678901", "0.0.0.0", 52143},
                      StartupCase{"ViewerClientChatting", "C P C H 12345678901 10.1.2.3 7", true, CT::Client, MT::Play,
                                  FT::Chatting, DT::NotDisplay, "12345678901", "10.1.2.3", 7},
                      StartupCase{"LowerCaseLetters", "c r m d cid 127.0.0.1 9", true, CT::Client, MT::Record,
                                  FT::RemoteSound, DT::ShowDisplay, "cid", "127.0.0.1", 9},
                      // Neither S nor C: the connection type keeps its first value.
                      StartupCase{"FirstWordNeitherSNorC", "X P M D cid 127.0.0.1 9", true, CT::Server, MT::Play,
                                  FT::RemoteSound, DT::ShowDisplay, "cid", "127.0.0.1", 9},
                      StartupCase{"WholeWordsOnly", "Client Play M H cid 1.2.3.4 5", true, CT::Server, MT::Record,
                                  FT::RemoteSound, DT::NotDisplay, "cid", "1.2.3.4", 5},
                      StartupCase{"NegativePortIsAnInteger", "C P M H cid 1.2.3.4 -5", true, CT::Client, MT::Play,
                                  FT::RemoteSound, DT::NotDisplay, "cid", "1.2.3.4", -5},
                      StartupCase{"EighthWord", "C P M H cid 1.2.3.4 5 extra", false, CT::Server, MT::Record,
                                  FT::Chatting, DT::ShowDisplay, "", "", 0},
                      StartupCase{"MissingPort", "C P M H cid 1.2.3.4", false, CT::Server, MT::Record, FT::Chatting,
                                  DT::ShowDisplay, "", "", 0},
                      StartupCase{"PortNotANumber", "C P M H cid 1.2.3.4 5x", false, CT::Client, MT::Play,
                                  FT::RemoteSound, DT::NotDisplay, "", "", 0},
                      StartupCase{"PortBeyond32Bits", "C P M H cid 1.2.3.4 4294967296", false, CT::Client, MT::Play,
                                  FT::RemoteSound, DT::NotDisplay, "", "", 0},
                      // Only a blank separates: two in a row make an empty eighth word.
                      StartupCase{"DoubleBlank", "C P M H cid  1.2.3.4 5", false, CT::Server, MT::Record, FT::Chatting,
                                  DT::ShowDisplay, "", "", 0},
                      StartupCase{"Empty", "", false, CT::Server, MT::Record, FT::Chatting, DT::ShowDisplay, "", "",
                                  0}),
    [](const ::testing::TestParamInfo<StartupCase>& info) { return std::string(info.param.name); });

TEST(StartupTypeArguments, JoinsArgumentsWithSingleBlanks) {
    const StartupType joined = StartupType::fromArguments({"S", "P", "C", "H", "ABCDEFGHIJK", "0.0.0.0", "52143"});
    EXPECT_TRUE(joined.success());
    EXPECT_EQ(joined.qoraCid(), "ABCDEFGHIJK");
    EXPECT_EQ(joined.port(), 52143);

    // An argument holding a blank becomes two words.
    EXPECT_FALSE(StartupType::fromArguments({"S", "P", "C", "H", "ABC DEF", "0.0.0.0", "52143"}).success());
}

}  // namespace
}  // namespace rurovaz::ambrix
