/*
 * Checks the conversions between UTF-8, a legacy code page and UTF-16LE. The strict functions
 * throw CodePageError on input they can't convert in full. The lenient ones go on and count what
 * they replaced: fromLegacyLenient puts U+FFFD for each bad byte, toLegacyReplacing puts '?' for
 * each character the code page lacks. The Korean sample has a known form in all three encodings,
 * and the tests build their longer and damaged texts from it.
 */
#include "common/text/CodePage.h"

#include <gtest/gtest.h>

namespace rurovaz {
namespace {

using std::string_literals::operator""s;

// "한글 A1": 한 U+D55C, 글 U+AE00; in CP949 C7 D1 and B1 DB.
const std::string kKoreanUtf8 = "\xED\x95\x9C\xEA\xB8\x80 A1";
const std::string kKoreanCp949 = "\xC7\xD1\xB1\xDB A1";
// Two bytes a unit, low byte first, so U+D55C is 5C D5. The s suffix is needed for the zero bytes
// inside.
const std::string kKoreanUtf16le = "\x5C\xD5\x00\xAE\x20\x00\x41\x00\x31\x00"s;

TEST(CodePageTest, KoreanTextRoundTripsThroughCp949) {
    EXPECT_EQ(codepage::toLegacy(kKoreanUtf8, "CP949"), kKoreanCp949);
    EXPECT_EQ(codepage::fromLegacy(kKoreanCp949, "CP949"), kKoreanUtf8);
    EXPECT_EQ(codepage::toLegacy("", "CP949"), "");
}

TEST(CodePageTest, Utf16leHasKnownBytesAndStopsAtTheFirstZeroUnit) {
    EXPECT_EQ(codepage::toUtf16le(kKoreanUtf8), kKoreanUtf16le);
    EXPECT_EQ(codepage::fromUtf16le(kKoreanUtf16le), kKoreanUtf8);
    // U+1F600 takes a surrogate pair.
    EXPECT_EQ(codepage::toUtf16le("\xF0\x9F\x98\x80"), "\x3D\xD8\x00\xDE"s);
    EXPECT_EQ(codepage::fromUtf16le("\x41\x00\x00\x00\x42\x00"s), "A");
    // A zero byte that is half of a unit is not a terminator.
    EXPECT_EQ(codepage::fromUtf16le("\x00\x01\x41\x00\x00\x00"s),
              "\xC4\x80"
              "A");
    // The text ends at the zero unit, so the odd byte after it is never looked at. Without a zero
    // unit before it, an odd length is an error.
    EXPECT_EQ(codepage::fromUtf16le("\x00\x00\xFF"s), "");
}

TEST(CodePageTest, LongTextGrowsTheOutput) {
    std::string utf8;
    std::string cp949;
    for (int i = 0; i < 3000; ++i) {
        utf8 += kKoreanUtf8;
        cp949 += kKoreanCp949;
    }
    // 3000 copies make 27000 bytes of UTF-8 but 21000 of CP949, so on the way back an output only
    // as long as the input would be too short.
    EXPECT_EQ(codepage::toLegacy(utf8, "CP949"), cp949);
    EXPECT_EQ(codepage::fromLegacy(cp949, "CP949"), utf8);
}

struct BadInput {
    const char* what;
    // A plain function pointer with one argument: the lambdas below capture nothing and fix the
    // code page, so that the two-argument conversions fit in the same table.
    std::string (*convert)(std::string_view);
    std::string input;
};

TEST(CodePageTest, InvalidInputOrUnknownPageThrows) {
    const BadInput cases[] = {
        {"UTF-8 cut inside a character", [](std::string_view s) { return codepage::toLegacy(s, "CP949"); }, "\xED\x95"},
        {"not UTF-8", [](std::string_view s) { return codepage::toLegacy(s, "CP949"); }, "a\xFF"},
        {"no CP949 form", [](std::string_view s) { return codepage::toLegacy(s, "CP949"); }, "\xF0\x9F\x98\x80"},
        {"CP949 lead byte alone", [](std::string_view s) { return codepage::fromLegacy(s, "CP949"); }, "a\xC7"},
        {"UTF-16LE odd length", codepage::fromUtf16le, "\x41\x00\x42"},
        {"UTF-16LE lone surrogate", codepage::fromUtf16le, "\x00\xD8\x41\x00"s},
        {"UTF-8 surrogate", codepage::toUtf16le, "\xED\xA0\x80"},
        {"unknown code page", [](std::string_view s) { return codepage::toLegacy(s, "NO-SUCH-PAGE"); }, "a"},
    };
    // None of these may give a partial result, even where valid characters come first, as in "a"
    // before the bad byte.
    for (const BadInput& c : cases) {
        EXPECT_THROW(c.convert(c.input), CodePageError) << c.what;
    }
}

struct LenientCase {
    const char* what;
    std::string cp949;
    std::string utf8;
    size_t replaced;
};

TEST(CodePageTest, LenientConversionReplacesEachBadByte) {
    const std::string fffd = "\xEF\xBF\xBD";
    const LenientCase cases[] = {
        {"valid text", kKoreanCp949, kKoreanUtf8, 0},
        {"lead byte at the end", "a\xC7", "a" + fffd, 1},
        {"bad byte before a character", "\xFF\xC7\xD1", fffd + "\xED\x95\x9C", 1},
        {"bad bytes around text", "\x80" + kKoreanCp949 + "\xFF", fffd + kKoreanUtf8 + fffd, 2},
    };
    for (const LenientCase& c : cases) {
        const codepage::LenientText text = codepage::fromLegacyLenient(c.cp949, "CP949");
        // In "\xFF\xC7\xD1" only the first byte is lost. Conversion resumes at the very next one,
        // so C7 D1 still reads as one character.
        EXPECT_EQ(text.utf8, c.utf8) << c.what;
        EXPECT_EQ(text.replaced, c.replaced) << c.what;
    }
    // Every byte bad: the output grows to three times the input.
    const codepage::LenientText text = codepage::fromLegacyLenient(std::string(5000, '\xFF'), "CP949");
    EXPECT_EQ(text.replaced, 5000u);
    EXPECT_EQ(text.utf8.size(), 15000u);
    EXPECT_EQ(text.utf8.substr(14997), fffd);
}

// The count is by character, not by byte: E0 B8 81 and F0 9F 98 80 each leave a single '?'. A byte
// that is not UTF-8 counts as one character of its own, and the text after it is converted as
// usual.
TEST(CodePageTest, ReplacingConversionPutsAQuestionMarkForEachCharacterTheCodePageLacks) {
    const struct {
        const char* what;
        std::string utf8;
        std::string cp949;
        size_t replaced;
    } cases[] = {
        {"all in the code page", "a" + kKoreanUtf8, "a" + kKoreanCp949, 0},
        {"a three-byte character it lacks", "x\xE0\xB8\x81" + kKoreanUtf8, "x?" + kKoreanCp949, 1},
        {"a four-byte character it lacks at the end", "ab\xF0\x9F\x98\x80", "ab?", 1},
        {"a byte that is not UTF-8", "\xFFz", "?z", 1},
    };
    for (const auto& c : cases) {
        const codepage::ReplacedText text = codepage::toLegacyReplacing(c.utf8, "CP949");
        EXPECT_EQ(text.bytes, c.cp949) << c.what;
        EXPECT_EQ(text.replaced, c.replaced) << c.what;
    }
}

}  // namespace
}  // namespace rurovaz
