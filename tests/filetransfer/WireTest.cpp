/*
 * Checks the wire encodings against bytes written out by hand or built by the WireBytes helpers,
 * so an encoder and decoder that share a mistake cannot confirm each other. It moves from packet
 * and chunk headers through the text and number forms of versions 1 and 2 to inflating, the relay
 * handshake and list splitting. Where zlib output is involved, the tests inflate it with zlib
 * itself or feed in a hand-built stored stream.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include "common/core/Exception.h"
#include "filetransfer/engine/RelayHandshake.h"
#include "filetransfer/engine/TextList.h"
#include "filetransfer/engine/Wire.h"
#include "tests/filetransfer/WireBytes.h"
#include "tests/support/CaseName.h"

namespace rurovaz::tobrel {
namespace {

using test::le;

// Copies by length, so embedded zero bytes survive. The array elements must be one byte wide,
// because size() counts elements.
std::string bytesOf(const auto& array) {
    return std::string(reinterpret_cast<const char*>(array.data()), array.size());
}

TEST(TobrelWire, PacketHeaderEncodesEveryFieldLittleEndian) {
    PacketHeader header = PacketHeader::make(kGetCurrent, kResult, 2);
    // Two different bytes reveal the byte order: 0x0102 must appear as 02 01. The negative size
    // below checks the signed field, where -2 becomes FE FF FF FF.
    header.result = 0x0102;
    header.dataSize = -2;
    // The explicit length 16 is needed because the literal contains zero bytes, at which the plain
    // constructor would stop.
    const std::string expected("QORA\x02\x00\x01\x00\x66\x00\x02\x01\xFE\xFF\xFF\xFF", 16);
    EXPECT_EQ(bytesOf(header.encode()), expected);
}

TEST(TobrelWire, PacketHeaderDecodesHandBuiltBytes) {
    const std::string bytes("QORA\x01\x00\x0F\x27\x01\x00\x00\x00\x10\x00\x00\x00", 16);
    const PacketHeader header =
        PacketHeader::decode(std::span<const uint8_t, 16>(reinterpret_cast<const uint8_t*>(bytes.data()), 16));
    EXPECT_TRUE(header.hasMagic());
    EXPECT_EQ(header.version, 1);
    // The bytes 0F 27 read as 0x270F, which is 9999.
    EXPECT_EQ(header.messageType, 9999);
    EXPECT_EQ(header.command, 1);
    EXPECT_EQ(header.dataSize, 16);

    // Differs from a valid header in the fourth letter alone. decode still returns a header, so
    // the caller has to ask hasMagic before relying on the other fields.
    const std::string other("QORB\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00", 16);
    EXPECT_FALSE(PacketHeader::decode(std::span<const uint8_t, 16>(reinterpret_cast<const uint8_t*>(other.data()), 16))
                     .hasMagic());
}

TEST(TobrelWire, KeepAliveIsVersionZero) {
    EXPECT_EQ(bytesOf(PacketHeader::keepAlive(kPong).encode()), test::header(0, 9999, 1));
}

TEST(TobrelWire, ChunkHeaderAndReplyBothWays) {
    ChunkHeader chunk;
    chunk.chunkCount = 3;
    chunk.chunkIndex = 0;
    chunk.tailSize = 0x1234;
    chunk.chunkState = kChunkCancelled;
    // Three 4-byte fields and one 2-byte field make 14 bytes: count 3, index 0, tail 0x1234 as 34
    // 12 00 00, and state 02 00.
    const std::string expected("\x03\x00\x00\x00\x00\x00\x00\x00\x34\x12\x00\x00\x02\x00", 14);
    EXPECT_EQ(bytesOf(chunk.encode()), expected);

    const ChunkHeader back =
        ChunkHeader::decode(std::span<const uint8_t, 14>(reinterpret_cast<const uint8_t*>(expected.data()), 14));
    EXPECT_EQ(back.chunkCount, 3);
    EXPECT_EQ(back.tailSize, 0x1234);
    EXPECT_EQ(back.chunkState, kChunkCancelled);

    EXPECT_EQ(bytesOf(encodeChunkReply(kReplyStop)), std::string("\x02\x00", 2));
    const uint8_t goOn[2] = {1, 0};
    EXPECT_EQ(decodeChunkReply(goOn), kReplyGoOn);
}

TEST(TobrelWire, VersionOneLinesAreUtf16WithCrLf) {
    // Two characters plus CR and LF, two bytes apiece, give 8 bytes. The literal is split after
    // "a\0" because "\01" would be read as one octal escape.
    EXPECT_EQ(v1::line("a1"), std::string("a\0"
                                          "1\0"
                                          "\r\0\n\0",
                                          8));
    // U+AC00 and U+D55C are 00 AC and 5C D5.
    EXPECT_EQ(v1::line("가한"), std::string("\x00\xAC\x5C\xD5\r\0\n\0", 8));
    // Reading drops every CR, wherever it stands.
    EXPECT_EQ(v1::lineText(std::string("\r\0a\0\r\0b\0\r\0", 10)), "ab");
}

TEST(TobrelWire, VersionOneCompressedTextIsUtf16InZlib) {
    const std::string stream = v1::compressed("a|b");
    std::string inflated(64, '\0');
    // uncompress uses this both ways: the buffer's capacity on entry, the number of bytes written
    // on return. The resize below therefore trims the 64-byte buffer to the 6 bytes of "a|b" in
    // UTF-16.
    uLongf size = inflated.size();
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(inflated.data()), &size,
                         reinterpret_cast<const Bytef*>(stream.data()), stream.size()),
              Z_OK);
    inflated.resize(size);
    EXPECT_EQ(inflated, test::asciiUtf16("a|b"));
    EXPECT_EQ(static_cast<uint8_t>(stream[0]), 0x78);
    EXPECT_EQ(static_cast<uint8_t>(stream[1]), 0xDA);  // level 9

    EXPECT_EQ(v1::decompressed(test::storedZlib(test::asciiUtf16("x*y*"))), "x*y*");
}

TEST(TobrelWire, VersionTwoNumbersAreNineBytes) {
    // 300 is 0x012C, so the low byte 2C comes first, then 01.
    EXPECT_EQ(bytesOf(v2::number(300)), std::string("\x2C\x01\0\0\0\0\0\0\0", 9));
    // The sign fills the eight value bytes only; the ninth stays zero even for a negative number.
    EXPECT_EQ(bytesOf(v2::number(-1)), std::string(8, '\xFF') + std::string(1, '\0'));
    const std::string bytes = le(0x0102030405060708ULL, 8) + "\x7F";  // the ninth byte is ignored
    EXPECT_EQ(v2::readNumber(std::span<const uint8_t, 9>(reinterpret_cast<const uint8_t*>(bytes.data()), 9)),
              0x0102030405060708LL);
}

TEST(TobrelWire, VersionTwoTextBlobHasPrefixThenZlibOfUtf8) {
    const std::string blob = v2::textBlob("폴더");
    // Guards the code below: blob.size() - 9 is unsigned and would wrap around for a shorter blob.
    ASSERT_GT(blob.size(), 9u);
    // The length in the prefix counts the zlib stream alone, without the nine prefix bytes; the
    // ninth byte is the kind, here 0.
    EXPECT_EQ(blob.substr(0, 9), le(blob.size() - 9, 8) + std::string(1, '\0'));
    std::string inflated(64, '\0');
    uLongf size = inflated.size();
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(inflated.data()), &size,
                         reinterpret_cast<const Bytef*>(blob.data() + 9), blob.size() - 9),
              Z_OK);
    inflated.resize(size);
    // Two syllables of three UTF-8 bytes each, where version 1 would use UTF-16.
    EXPECT_EQ(inflated, "\xED\x8F\xB4\xEB\x8D\x94");
}

// Kind 1 decodes with the code page passed in. With kind 0 the same argument is given, but the
// text is plain ASCII.
TEST(TobrelWire, VersionTwoBlobKindSelectsTheCodePage) {
    EXPECT_EQ(v2::blobText(test::storedZlib("abc"), 0, "CP949"), "abc");
    // "가" in CP949 is B0 A1.
    EXPECT_EQ(v2::blobText(test::storedZlib("\xB0\xA1"), 1, "CP949"), "가");
}

TEST(TobrelWire, InflateRefusesBrokenAndOversizedStreams) {
    const std::string good = test::storedZlib("abcdef");
    // The stream is 3 + 2 + 2 + 6 + 4 = 17 bytes long. Dropping 5 removes the whole checksum and
    // the final "f", so the stream ends inside its data.
    EXPECT_THROW(inflateText(good.substr(0, good.size() - 5)), ProtocolError);
    EXPECT_THROW(inflateText("not zlib at all"), ProtocolError);
    // The limit is inclusive and counts inflated bytes: six bytes fail with a limit of 5 and pass
    // with 6.
    EXPECT_THROW(inflateText(good, 5), ProtocolError);
    EXPECT_EQ(inflateText(good, 6), "abcdef");
}

TEST(TobrelWire, RelayHandshakeOfBothKinds) {
    RelayMarkers markers;
    markers.start = "<<START-MARKER-20>>!";
    markers.startV = "<<START-MARKER-21>>!V";
    markers.startS = "<<START-MARKER-21>>!S";
    markers.end = "<<END-MARKER-20ch>>!";
    // The totals below rest on these lengths: 20 + 11 + 20 = 51 for the plain handshake. The
    // appliance form starts one character longer and must still come to 51.
    ASSERT_EQ(markers.start.size(), 20u);
    ASSERT_EQ(markers.end.size(), 20u);

    const std::string plain = relayHandshake(markers, false, "abc@@@@@@@@", "CP949");
    EXPECT_EQ(plain, "<<START-MARKER-20>>!abc@@@@@@@@<<END-MARKER-20ch>>!");
    EXPECT_EQ(plain.size(), 51u);

    // 21 + 11 + 19: the long end marker loses its last "!\0" three characters.
    const std::string appliance = relayHandshake(markers, true, "abc@@@@@@@@", "CP949");
    EXPECT_EQ(appliance, "<<START-MARKER-21>>!Vabc@@@@@@@@<<END-MARKER-20ch>>");
    EXPECT_EQ(appliance.size(), 51u);
}

// One splitting rule per row. The expected items keep their quote characters, since splitting does
// not strip them.
struct ListCase {
    const char* name;
    const char* text;
    char separator;
    std::vector<std::string> items;
};

void PrintTo(const ListCase& c, std::ostream* out) { *out << c.name; }

class TobrelListRules : public ::testing::TestWithParam<ListCase> {};

TEST_P(TobrelListRules, CutsAsTheRulesSay) {
    EXPECT_EQ(splitList(GetParam().text, GetParam().separator), GetParam().items);
}

// A quote with a later partner of the same kind shields everything between them, including
// separators, line breaks and the other quote; a lone one is an ordinary character. In "'a|'b|'c"
// the first two quotes pair and shield the first '|', the second '|' cuts, and the third quote has
// no partner, giving "'a|'b" and "'c". Outside quotes, line breaks cut like separators and empty
// items vanish.
INSTANTIATE_TEST_SUITE_P(
    Cases, TobrelListRules,
    ::testing::Values(ListCase{"CommandLine", " /relay  abc 10.0.0.1:5900", ' ', {"/relay", "abc", "10.0.0.1:5900"}},
                      ListCase{"EmptyItems", "a|b||c|", '|', {"a", "b", "c"}},
                      ListCase{"LineBreaks", "a\r\nb|\nc", '|', {"a", "b", "c"}},
                      ListCase{"DoubleQuotes", "x \"C:\\My Files\" y", ' ', {"x", "\"C:\\My Files\"", "y"}},
                      ListCase{"PairedSingleQuotes", "/a/it's|b's", '|', {"/a/it's|b's"}},
                      ListCase{"LoneSingleQuote", "it's|b", '|', {"it's", "b"}},
                      ListCase{"QuotedLineBreak", "a\"x\ny\"b|c", '|', {"a\"x\ny\"b", "c"}},
                      ListCase{"OtherQuoteInsideARun", "'a\"b'|\"c", '|', {"'a\"b'", "\"c"}},
                      ListCase{"LoneQuotesOfBothKinds", "a\"|b'|c\"'|d", '|', {"a\"|b'|c\"'", "d"}},
                      ListCase{"ManyLoneQuotes", "'a|'b|'c", '|', {"'a|'b", "'c"}},
                      ListCase{"QuoteRunKeepsLineBreaksAndTheOtherQuote", "x'a\n\"b'y|z", '|', {"x'a\n\"b'y", "z"}},
                      ListCase{"QuoteAtTheEnd", "a|b'", '|', {"a", "b'"}},
                      ListCase{"Entry", "/p/f*APPEND*120", '*', {"/p/f", "APPEND", "120"}}),
    rurovaz::test::NameOfCase());

}  // namespace
}  // namespace rurovaz::tobrel
