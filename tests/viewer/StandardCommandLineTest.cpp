/*
 * Pins down how command-line arguments become a server address and connection options, and the
 * exact message for each kind of mistake. Parsing has three outcomes: an empty optional for no
 * arguments, a filled result, or a CommandLineError. The tables run each spelling through the same
 * checks, and the options test follows the parsed values on into the encoding list. The password
 * file is read by a separate function that reports failure with the same exception type.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/TempDir.h"
#include "viewer/core/StandardCommandLine.h"
#include "viewer/core/UpdateDecoder.h"

namespace rurovaz::viewer::test {
namespace {

// Only an empty list gives no value; options without a server, such as a lone --exclusive, throw
// instead.
TEST(StandardCommandLineTest, NoArgumentsIsTheLaunchersStartUp) {
    EXPECT_FALSE(StandardCommandLine::parse({}).has_value());
}

TEST(StandardCommandLineTest, TheWaysVncUsersWriteAServer) {
    const struct {
        const char* argument;
        const char* host;
        uint16_t port;
    } cases[] = {
        {"vnc://lab-pc", "lab-pc", 5900},
        {"vnc://lab-pc:5911", "lab-pc", 5911},
        {"vnc://lab-pc:5911/", "lab-pc", 5911},
        {"vnc://[::1]:6000", "::1", 6000},
        {"lab-pc", "lab-pc", 5900},
        {"lab-pc:0", "lab-pc", 5900},
        {"lab-pc:3", "lab-pc", 5903},
        {"lab-pc:99", "lab-pc", 5999},
        {"lab-pc:5901", "lab-pc", 5901},  // above 99 a number is a port
        {"lab-pc::80", "lab-pc", 80},
        {"127.0.0.1::45000", "127.0.0.1", 45000},
        {"[::1]:2", "::1", 5902},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        const auto line = StandardCommandLine::parse({c.argument});
        ASSERT_TRUE(line.has_value());
        EXPECT_EQ(line->host, c.host);
        EXPECT_EQ(line->port, c.port);
        EXPECT_EQ(line->options.serverHost, c.host);
        EXPECT_TRUE(line->shared);
    }
}

TEST(StandardCommandLineTest, Options) {
    const auto line =
        StandardCommandLine::parse({"--encoding", "zrle", "--quality", "7", "--compress", "2", "--pixel-format", "16",
                                    "--password-file", "/run/pw", "--ca-file", "/etc/ca.pem", "--exclusive", "h:1"});
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(line->options.preferredEncoding, encoding::kZrle);
    // The two levels return in the encoding list below as -32 + 7 = -25 and -256 + 2 = -254.
    EXPECT_EQ(line->options.jpegQuality, 7);
    EXPECT_EQ(line->options.compressLevel, 2);
    EXPECT_EQ(line->options.pixelFormat, PixelFormat::Rgb565);
    EXPECT_EQ(line->passwordFile, std::filesystem::path("/run/pw"));
    EXPECT_EQ(line->options.authorityFile, "/etc/ca.pem");
    EXPECT_FALSE(line->shared);
    // The address holds the resolved port, not the display as typed: h:1 is 5900 + 1.
    EXPECT_EQ(line->options.serverAddress, "h:5901");
    // Preferred first, the others after it, then the pseudo-encodings with the levels asked for.
    EXPECT_EQ(standardEncodings(line->options),
              (std::vector<int32_t>{16, 7, 5, 1, 0, -239, -224, -223, -308, -32 + 7, -256 + 2}));
}

// Where an option is at fault, the trailing "h" supplies a valid server so that only the option
// can be refused. Zero is a valid display but not a valid port, hence the two different ranges.
TEST(StandardCommandLineTest, WrongCommandLinesSayWhy) {
    const struct {
        std::vector<std::string> arguments;
        const char* error;
    } cases[] = {
        {{"--quality"}, "--quality needs a value"},
        {{"--quality", "10", "h"}, "--quality must be a number from 0 to 9, not \"10\""},
        {{"--encoding", "jpeg", "h"}, "unknown encoding \"jpeg\" (tight, zrle, hextile or raw)"},
        {{"--pixel-format", "24", "h"}, "--pixel-format is 16 or 32"},
        {{"--bogus", "h"}, "unknown option --bogus"},
        {{"a", "b"}, "one server only, not also \"b\""},
        {{"--exclusive"}, "no server given (vnc://HOST[:PORT] or HOST:DISPLAY)"},
        {{"vnc://:5900"}, "no host in \":5900\""},
        {{"h:x"}, "the display must be a number from 0 to 65535, not \"x\""},
        {{"vnc://h:0"}, "the port must be a number from 1 to 65535, not \"0\""},
        {{"[::1"}, "unclosed [ in \"[::1\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        try {
            StandardCommandLine::parse(c.arguments);
            ADD_FAILURE() << "accepted";
        } catch (const CommandLineError& e) {
            // Compares the characters; EXPECT_EQ on two C strings would compare their addresses.
            EXPECT_STREQ(e.what(), c.error);
        }
    }
}

TEST(StandardCommandLineTest, ThePasswordFilesFirstLine) {
    rurovaz::test::TempDir folder;
    // The temporary stream closes at the end of this statement, so the text is on disk before it
    // is read. The expected result has lost both the carriage return and the newline.
    std::ofstream(folder.path() / "pw") << "s3cret\r\nsecond line\n";
    EXPECT_EQ(readPasswordFile(folder.path() / "pw"), "s3cret");
    EXPECT_THROW(readPasswordFile(folder.path() / "missing"), CommandLineError);
}

}  // namespace
}  // namespace rurovaz::viewer::test
