/*
 * Checks that commands become length-prefixed, scrambled frames and that such frames read back,
 * mostly against bytes worked out apart from the codec. A CommandBuffer gathers items, FrameCodec
 * turns it into one frame, and FrameReader pulls bytes from a source and decodes one payload per
 * call. A frame is a four-byte little-endian length and a payload of at most 4096 bytes: a
 * 20-character marker, eight more characters, three code digits and the body. The fixture holds
 * one codec, and each test sets up its own source.
 */
#include "common/frame/FrameCodec.h"

#include <gtest/gtest.h>

#include "common/frame/FrameReader.h"

namespace rurovaz {
namespace {

using std::string_literals::operator""s;

// Both expected frames below were computed from this marker and key, so changing either means
// computing them again. The key starts over with each payload, which is why the two frames share
// the 20 bytes after their lengths.
const std::string kMarker = "<<RUROVAZ-RELAY-01>>";
const std::string kKey = "K%u^w&p!d]n{y#c=b*gQ";

// Expected bytes computed once, outside this code, with:
//   python3 -c "import struct; k=b'K%u^w&p!d]n{y#c=b*gQ'; t=b'<<RUROVAZ-RELAY-01>>s0000001664CMD=PING|!#!|';
//   p=bytes(c^k[i%20] for i,c in enumerate(t)); print((struct.pack('<i',len(p))+p).hex())"
// (and the same for the second text).
// Text "<<RUROVAZ-RELAY-01>>s0000001664CMD=PING|!#!|", 44 bytes.
const std::string kPingFrame =
    "\x2C\x00\x00\x00\x77\x19\x27\x0B\x25\x69\x26\x60\x3E\x70\x3C\x3E\x35\x62\x3A\x10\x52\x1B\x59\x6F\x38\x15\x45\x6E"
    "\x47\x16\x40\x10\x52\x6B\x5A\x38\x34\x67\x5E\x6D\x2B\x64\x20\x2D\x6A\x06\x54\x22"s;
// Text "<<RUROVAZ-RELAY-01>>s0000001672MSG=PW_FAIL|!#!|", 47 bytes.
const std::string kRefusalFrame =
    "\x2F\x00\x00\x00\x77\x19\x27\x0B\x25\x69\x26\x60\x3E\x70\x3C\x3E\x35\x62\x3A\x10\x52\x1B\x59\x6F\x38\x15\x45\x6E"
    "\x47\x16\x40\x10\x52\x6A\x5C\x36\x2A\x64\x5E\x6D\x35\x75\x21\x10\x02\x69\x09\x7F\x54\x07\x0C"s;

// The s suffix keeps the zero bytes, where a plain literal would end at the first one. Read as
// signed 32-bit numbers, low byte first, the three lengths are 0, -1 and -2147483648.
const std::string kZeroLength = "\x00\x00\x00\x00"s;
const std::string kMinusOne = "\xFF\xFF\xFF\xFF"s;
const std::string kMostNegative = "\x00\x00\x00\x80"s;

class FrameCodecTest : public testing::Test {
protected:
    FrameReader readerOver(BufferByteSource& source) {
        // The lambda holds the source by reference, so the source has to outlive the reader.
        return FrameReader(codec_, [&source](std::span<char> out) { source(out); });
    }

    FrameCodec codec_{kMarker, Scrambler(kKey), "CP949"};
};

TEST_F(FrameCodecTest, EncodesAFrameByteForByte) {
    CommandBuffer ping(664);
    ping.append("CMD", "PING");
    EXPECT_EQ(codec_.encode(ping), kPingFrame);
}

TEST_F(FrameCodecTest, ReaderSkipsLengthsBelowOneAndDecodesEachFrame) {
    // Each unusable length is dropped as four bytes with no payload behind it. Taking more or
    // fewer would read the next frame out of step.
    const std::string stream = kZeroLength + kMinusOne + kPingFrame + kMostNegative + kRefusalFrame;
    BufferByteSource source(stream);
    FrameReader reader = readerOver(source);

    const Frame ping = reader.next();
    EXPECT_EQ(ping.code, 664);
    EXPECT_EQ(ping.body, "CMD=PING|!#!|");
    const Frame refusal = reader.next();
    EXPECT_EQ(refusal.code, 672);
    EXPECT_EQ(refusal.body, "MSG=PW_FAIL|!#!|");
    EXPECT_EQ(source.remaining(), 0u);
    EXPECT_THROW(reader.next(), FrameTruncatedError);
}

TEST_F(FrameCodecTest, ReaderRefusesAnOversizedLengthBeforeReadingIt) {
    // Low byte first, 01 10 00 00 is 0x1001 = 4097, one past the limit. The 5000 bytes behind it
    // would satisfy the read, so only the limit can stop it, and all of them must still be there
    // afterwards.
    const std::string stream = "\x01\x10\x00\x00"s + std::string(5000, 'x');
    BufferByteSource source(stream);
    FrameReader reader = readerOver(source);
    try {
        reader.next();
        FAIL() << "a 4097-byte frame was read";
    } catch (const FrameTruncatedError&) {
        FAIL() << "the oversized payload was read";
    } catch (const FrameError& error) {
        EXPECT_EQ(error.message(), "announced frame length 4097 exceeds 4096 bytes");
    }
    EXPECT_EQ(source.remaining(), 5000u);
}

TEST_F(FrameCodecTest, ReaderReportsAStreamCutShort) {
    // The cuts fall inside the length, right after it, and 16 bytes into the 44-byte payload.
    const std::string cuts[] = {"\x2C\x00"s, kPingFrame.substr(0, 4), kPingFrame.substr(0, 20)};
    for (const std::string& cut : cuts) {
        BufferByteSource source(cut);
        FrameReader reader = readerOver(source);
        EXPECT_THROW(reader.next(), FrameTruncatedError) << cut.size() << " bytes";
    }
}

TEST_F(FrameCodecTest, DecodeRefusesAShortTextOrACodeThatIsNotThreeDigits) {
    // Each payload is the scrambled form of the text shown; the scrambler has its own byte-exact test.
    const Scrambler scrambler(kKey);
    // This text has 30 characters, one too few for marker, eight characters and code. The next two
    // are long enough, but their codes are 6x4 and -64, and a sign is no digit.
    EXPECT_THROW(codec_.decode(scrambler.apply(kMarker + "s000000166")), FrameError);
    EXPECT_THROW(codec_.decode(scrambler.apply(kMarker + "s00000016x4CMD=PING|!#!|")), FrameError);
    EXPECT_THROW(codec_.decode(scrambler.apply(kMarker + "s0000001-64")), FrameError);

    // The first 28 characters may be anything: decode doesn't compare them with the marker. At
    // exactly 31 characters the body is empty, and 007 reads as 7.
    const Frame empty = codec_.decode(scrambler.apply("any twenty characterXXXXXXXX007"));
    EXPECT_EQ(empty.code, 7);
    EXPECT_EQ(empty.body, "");
}

TEST_F(FrameCodecTest, LargestBodyFitsThePayloadLimitAndReadsBack) {
    CommandBuffer command(664);
    command.append("CMD", "X");  // 10 bytes with its separator
    // The item costs 7 bytes besides its value: "D=" and the five-character separator. The value
    // gets 4065 - 10 - 7 = 4048, and the payload becomes 31 + 4065 = 4096, or 0x1000.
    command.append("D", std::string(CommandBuffer::kMaxBodyLength - 10 - 7, 'd'));
    ASSERT_EQ(command.body().size(), 4065u);

    const std::string frame = codec_.encode(command);
    EXPECT_EQ(frame.substr(0, 4), "\x00\x10\x00\x00"s);
    BufferByteSource source(frame);
    const Frame back = readerOver(source).next();
    EXPECT_EQ(back.code, 664);
    EXPECT_EQ(back.body, command.body());
}

// Bodies travel in the legacy code page: "메모장" is B8 DE B8 F0 C0 E5 in CP949,
// "비밀번호" is BA F1 B9 D0 B9 F8 C8 A3. Each payload below is the scrambled
// form of the text shown; the scrambler has its own byte-exact test.
const std::string kNotepadCp949 = "\xB8\xDE\xB8\xF0\xC0\xE5";
const std::string kNotepadUtf8 = "메모장";

TEST_F(FrameCodecTest, BodyIsSentInTheLegacyCodePage) {
    CommandBuffer kill(664);
    kill.append("CMD", "KillProcess").append("Name", kNotepadUtf8 + ".exe");

    const std::string text = kMarker + "s0000001664CMD=KillProcess|!#!|Name=" + kNotepadCp949 + ".exe|!#!|";
    // 0x47 is 71, counted in code page bytes: the name takes 6 of them, where its UTF-8 form would
    // take 9.
    EXPECT_EQ(codec_.encode(kill), "\x47\x00\x00\x00"s + Scrambler(kKey).apply(text));
}

TEST_F(FrameCodecTest, BodyIsReadFromTheLegacyCodePage) {
    const Frame refusal =
        codec_.decode(Scrambler(kKey).apply(kMarker + "s0000001672MSG=\xBA\xF1\xB9\xD0\xB9\xF8\xC8\xA3 X|!#!|"));
    EXPECT_EQ(refusal.code, 672);
    EXPECT_EQ(refusal.body, "MSG=비밀번호 X|!#!|");

    // A stray byte costs only itself.
    const Frame stray = codec_.decode(Scrambler(kKey).apply(kMarker + "s0000001664Name=\xFF" + kNotepadCp949));
    EXPECT_EQ(stray.body, "Name=\xEF\xBF\xBD" + kNotepadUtf8);
}

TEST_F(FrameCodecTest, BodyWithoutALegacyFormIsRefused) {
    CommandBuffer smile(664);
    smile.append("Name", "\xF0\x9F\x98\x80");  // U+1F600, which CP949 lacks
    // Encoding refuses what it can't convert, while decoding replaces a bad byte and goes on.
    EXPECT_THROW(codec_.encode(smile), FrameError);
}

TEST(CommandBufferTest, AppendsItemsWithSeparatorsAndRefusesOverflowWhole) {
    CommandBuffer login(670);
    login.append("IP", "10.0.0.2").append("CertType", "10").append("MobileType", "PC");
    EXPECT_EQ(login.body(), "IP=10.0.0.2|!#!|CertType=10|!#!|MobileType=PC|!#!|");

    CommandBuffer full(664);
    full.append("K", std::string(4065 - 7, 'v'));
    EXPECT_EQ(full.body().size(), 4065u);
    CommandBuffer nearlyFull(664);
    nearlyFull.append("K", std::string(4065 - 8, 'v'));
    const std::string before = nearlyFull.body();
    // Even an empty key and value add 6 bytes, "=" and the separator, and the body of 4064 has
    // room for one. The item is refused whole, so no part of it may stay in the body.
    EXPECT_THROW(nearlyFull.append("", ""), FrameError);
    EXPECT_EQ(nearlyFull.body(), before);

    EXPECT_THROW(CommandBuffer(1000), FrameError);
    EXPECT_THROW(CommandBuffer(-1), FrameError);
    EXPECT_THROW(FrameCodec("short marker", Scrambler(kKey), "CP949"), FrameError);
}

TEST(ScramblerTest, XorsWithTheRepeatingKeyAndUndoesItself) {
    const Scrambler scrambler("ab");
    // Byte i is combined with key byte i modulo 2: the third is c with a, 0x63 ^ 0x61 = 2, the
    // fourth a with b, 0x61 ^ 0x62 = 3.
    EXPECT_EQ(scrambler.apply("abcabc"), "\x00\x00\x02\x03\x03\x01"s);
    EXPECT_EQ(scrambler.apply("\x00\x00\x02\x03\x03\x01"s), "abcabc");
    EXPECT_EQ(scrambler.apply(""), "");
    EXPECT_THROW(Scrambler(""), Exception);
}

}  // namespace
}  // namespace rurovaz
