// The chat's texts without a window, and the chime's wave file.
#include <gtest/gtest.h>

#include <fstream>

#include "platform/system/ProgramFolder.h"
#include "tests/support/TempDir.h"
#include "viewer/features/ChatChime.h"
#include "viewer/features/ChatTexts.h"

namespace rurovaz::viewer {
namespace {

// Checks how chat texts become lines with a heading and a time, and how a 16-bit stereo wave file
// is read. The time is passed in as a std::tm that this helper fills with only the clock fields,
// so a heading can be compared to the second. An empty optional means that a text makes no line.
// The wave tests write small files, built from header values, into a temporary folder and expect
// either samples or a WaveFileError.
std::tm at(int hour, int minute, int second) {
    std::tm local{};
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    return local;
}

TEST(ChatTextsTest, ASentLineKeepsAt511CharactersAndEndsWithALineFeed) {
    const struct {
        const char* what;
        std::string input;
        std::string sent;
    } cases[] = {
        {"short", "hi", "hi\n"},
        {"511 letters", std::string(511, 'a'), std::string(511, 'a') + "\n"},
        {"512 letters", std::string(512, 'a'), std::string(511, 'a') + "\n"},
        // 한 is three bytes in UTF-8: the limit counts characters.
        {"Korean",
         [] {
             std::string text;
             // 600 characters here are 1800 bytes, and the expected 511 characters are 1533 bytes.
             // A limit counted in bytes would already cut after 170 characters.
             for (int i = 0; i < 600; ++i) {
                 text += "\xED\x95\x9C";
             }
             return text;
         }(),
         [] {
             std::string text;
             for (int i = 0; i < 511; ++i) {
                 text += "\xED\x95\x9C";
             }
             return text + "\n";
         }()},
    };
    for (const auto& c : cases) {
        // The single-digit hour, minute and second show that the heading pads each to two digits.
        const std::optional<ChatLine> line = sentChatLine(c.input, at(9, 5, 7));
        ASSERT_TRUE(line.has_value()) << c.what;
        EXPECT_EQ(line->text, c.sent) << c.what;
        EXPECT_EQ(line->heading, "보낸 말 (09:05:07) :\n") << c.what;
        EXPECT_TRUE(line->sent);
    }
    // Empty input gives no line at all, not a line holding just the line feed.
    EXPECT_FALSE(sentChatLine("", at(0, 0, 0)).has_value());
}

TEST(ChatTextsTest, AReceivedLineHasItsLabelAndTheStartSignalMakesNone) {
    const std::optional<ChatLine> line = receivedChatLine("네", at(23, 59, 0));
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(line->heading, "받은 말 (23:59:00) :\n");
    EXPECT_EQ(line->text, "네");
    EXPECT_FALSE(line->sent);
    EXPECT_FALSE(receivedChatLine("_채팅*-*시작_", at(1, 2, 3)).has_value());
    // One trailing space is enough to make the signal an ordinary text that is shown.
    EXPECT_TRUE(receivedChatLine("_채팅*-*시작_ ", at(1, 2, 3)).has_value()) << "only the exact text";
}

TEST(ChatChimeTest, TheShippedChimeIsShortStereoAtTheSoundStacksRate) {
    const std::vector<int16_t> samples = readStereoWave(platform::programFolder() / "viewer" / "chat_chime.wav");
    // Left and right samples alternate, so half their count is the number of frames: 48000 samples
    // would last 0.5 seconds.
    const double seconds = samples.size() / 2 / 48000.0;
    EXPECT_GT(seconds, 0.2);
    EXPECT_LT(seconds, 1.5);
}

TEST(ChatChimeTest, AWaveFileOfAnotherFormatOrCutShortIsRefused) {
    // The four dots stand where a RIFF file has its size, so the good file below is read without a
    // valid value there.
    auto header = [](uint16_t channels, uint32_t rate, uint32_t dataSize) {
        std::string wave = "RIFF....WAVEfmt ";
        // Writes the lowest byte first, as wave files need: 48000 is 0xBB80 and goes out as 80 BB
        // 00 00.
        auto le = [&wave](uint32_t value, int bytes) {
            for (int b = 0; b < bytes; ++b) {
                wave.push_back(static_cast<char>(value >> (8 * b)));
            }
        };
        le(16, 4);
        le(1, 2);
        le(channels, 2);
        le(rate, 4);
        le(rate * channels * 2, 4);
        le(channels * 2, 2);
        le(16, 2);
        wave += "data";
        le(dataSize, 4);
        return wave;
    };
    // The last three rows each change one argument of the good file's header: the channels, the
    // rate or the data size.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"not RIFF", "hello world, no wave"},
        {"mono", header(1, 48000, 4) + "abcd"},
        {"44.1 kHz", header(2, 44100, 4) + "abcd"},
        {"data past the end", header(2, 48000, 400) + "abcd"},
    };
    rurovaz::test::TempDir folder;
    for (const auto& c : cases) {
        const auto file = folder.path() / "chime.wav";
        // The temporary stream closes at the end of this statement, so the bytes are on disk
        // before the file is read.
        std::ofstream(file, std::ios::binary) << c.bytes;
        EXPECT_THROW(readStereoWave(file), WaveFileError) << c.what;
    }
    const auto good = folder.path() / "good.wav";
    // The length 4 is given because the second byte is zero and would end a plain C string. 01 00
    // and FF FF are 1 and -1 with the low byte first, which is one stereo frame.
    std::ofstream(good, std::ios::binary) << header(2, 48000, 4) + std::string("\x01\x00\xFF\xFF", 4);
    EXPECT_EQ(readStereoWave(good), (std::vector<int16_t>{1, -1}));
}

}  // namespace
}  // namespace rurovaz::viewer
