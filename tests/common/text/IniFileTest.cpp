/*
 * Checks reading, editing and saving INI text. An IniFile comes from parse or load, is queried
 * directly or through a section view, is changed line by line with write, and goes back out
 * through toText or save with its comments and order kept. Section and key names compare without
 * regard to case, the first of several equal keys wins, and a section opened again continues the
 * earlier one. Absent keys and malformed numbers give a fallback, while a file that can't be read
 * or saved throws.
 */
#include "common/text/IniFile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "tests/support/CaseName.h"
#include "tests/support/TempDir.h"

namespace rurovaz {
namespace {

std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Shared by the lookup and the listing tests, which both depend on its order: "dup" comes three
// times, and [KEYS] reopens the first section after another one.
const char* const kSample =
    "; leading comment\n"
    "top=before any section\n"
    "[Keys]\n"
    "Cipher=abc\n"
    "  spaced key  =  value with blanks  \n"
    "equals=a=b=c\n"
    "dup=first\n"
    "DUP=second\n"
    "#hash=comment\n"
    "  ;semi=comment\n"
    "crlf=x\r\n"
    "novalue\n"
    "empty=\n"
    "[ second ] trailing text\n"
    "cipher=other\n"
    "[KEYS]\n"
    "late=merged\n"
    "dup=third\n";

struct LookupCase {
    const char* section;
    const char* key;
    std::optional<std::string> expected;
};

class IniLookupTest : public testing::TestWithParam<LookupCase> {};

TEST_P(IniLookupTest, FindsValuesLikeAProfileFile) {
    const LookupCase& c = GetParam();
    const IniFile ini = IniFile::parse(kSample);
    EXPECT_EQ(ini.find(c.section, c.key), c.expected) << c.section << " / " << c.key;
    // The section view has to agree with the direct lookup in every case, including a section that
    // doesn't exist.
    EXPECT_EQ(ini.section(c.section).find(c.key), c.expected) << "section view: " << c.section << " / " << c.key;
}

// Blanks are trimmed around the key but kept in the value, so "  spaced key  =" is found as
// "spaced key" with both blanks on each side of its value. "novalue" has no '=' and isn't a key at
// all, whereas "empty=" gives "". The header "[ second ] trailing text" names "second". A line
// ahead of the first header belongs to no section, not even to one with an empty name.
INSTANTIATE_TEST_SUITE_P(Cases, IniLookupTest,
                         testing::Values(LookupCase{"keys", "cipher", "abc"}, LookupCase{"KEYS", "CIPHER", "abc"},
                                         LookupCase{"keys", "spaced key", "  value with blanks  "},
                                         LookupCase{"keys", "equals", "a=b=c"}, LookupCase{"keys", "dup", "first"},
                                         LookupCase{"keys", "#hash", std::nullopt},
                                         LookupCase{"keys", ";semi", std::nullopt}, LookupCase{"keys", "crlf", "x"},
                                         LookupCase{"keys", "novalue", std::nullopt}, LookupCase{"keys", "empty", ""},
                                         LookupCase{"second", "cipher", "other"}, LookupCase{"keys", "late", "merged"},
                                         LookupCase{"", "top", std::nullopt},
                                         LookupCase{"missing", "cipher", std::nullopt},
                                         LookupCase{"second", "late", std::nullopt}),
                         [](const testing::TestParamInfo<LookupCase>& info) {
                             // Two cases differ only in case, "keys cipher" and "KEYS CIPHER".
                             // Names that ignored it would collide, and googletest wants them
                             // unique.
                             return rurovaz::test::caseName(std::string(info.param.section) + " " + info.param.key);
                         });

TEST(IniFileTest, AcceptsWindowsLineEndingsAndAByteOrderMark) {
    const std::string crlf = "[a]\r\nk=v\r\n; note\r\n";
    const IniFile ini = IniFile::parse(crlf);
    EXPECT_EQ(ini.find("a", "k"), "v");
    // Lines keep the endings they came with.
    EXPECT_EQ(ini.toText(), crlf);

    const IniFile marked = IniFile::parse("\xEF\xBB\xBF[a]\nk=v");
    EXPECT_EQ(marked.find("a", "k"), "v");
    // The byte order mark isn't written back, and the last line gets the newline it lacked.
    EXPECT_EQ(marked.toText(), "[a]\nk=v\n");

    // A run of marks: the text written back, which has none, reads as the first reading did.
    const IniFile twice = IniFile::parse("\xEF\xBB\xBF\xEF\xBB\xBF[a]\nk=v\n");
    EXPECT_EQ(twice.find("a", "k"), "v");
    EXPECT_EQ(IniFile::parse(twice.toText()).find("a", "k"), "v");
}

TEST(IniFileTest, ReadsIntegersAndFallsBackOnMalformedOnes) {
    const IniFile ini = IniFile::parse(
        "[n]\nhex=0x1F\nbig=0xe0210fd8\nneg=-12\ntail=12abc\nempty=\nprefix=0x\nblank= 5\nhuge=99999999999999999999\n"
        "hexneg=0x-5\n");
    struct Case {
        const char* key;
        int64_t expected;
    };
    // The fallback 7 occurs nowhere in the text, so it can only come from a refusal. A number has
    // to fill the whole value: "12abc" isn't cut to 12, and the blank in "blank= 5" spoils it.
    // "huge" doesn't fit 64 bits, and a sign may not follow 0x. 0xe0210fd8 is past the signed
    // 32-bit range and must stay positive.
    const Case cases[] = {{"hex", 31},   {"big", 3760263128}, {"neg", -12}, {"tail", 7},   {"empty", 7},
                          {"prefix", 7}, {"blank", 7},        {"huge", 7},  {"hexneg", 7}, {"absent", 7}};
    for (const Case& c : cases) {
        EXPECT_EQ(ini.readInt("n", c.key, 7), c.expected) << c.key;
        EXPECT_EQ(ini.section("N").readInt(c.key, 7), c.expected) << "section view: " << c.key;
    }
    EXPECT_EQ(ini.read("n", "absent", "fallback"), "fallback");
    EXPECT_EQ(ini.read("n", "hex", "fallback"), "0x1F");
    EXPECT_EQ(ini.section("n").read("absent", "fallback"), "fallback");
    EXPECT_EQ(ini.section("n").read("HEX", "fallback"), "0x1F");
}

TEST(IniFileTest, WriteReplacesInPlaceAndAddsWithoutDisturbingOtherLines) {
    IniFile ini = IniFile::parse(
        "; settings\n"
        "[Main]\n"
        "Width=10 ; not a comment\n"
        "# kept\n"
        "height=20\n"
        "width=30\n"
        "; trailing note\n"
        "\n"
        "[Other]\n"
        "x=1\n");
    // Rewrites the first of the two width lines, the one find returns, and keeps its spelling
    // "Width". The "; not a comment" goes too, since it was part of the value.
    ini.write("main", "WIDTH", "11");
    // A new key goes behind the section's last key line, ahead of the note and the blank line that
    // close the section.
    ini.write("MAIN", "depth", "5");
    // A new section is put at the end with a blank line before it. A '=' is allowed in the value,
    // as reading splits at the first one.
    ini.write("New", "k", "v=w");
    ini.write("other", "y", "");

    EXPECT_EQ(ini.toText(),
              "; settings\n"
              "[Main]\n"
              "Width=11\n"
              "# kept\n"
              "height=20\n"
              "width=30\n"
              "depth=5\n"
              "; trailing note\n"
              "\n"
              "[Other]\n"
              "x=1\n"
              "y=\n"
              "\n"
              "[New]\n"
              "k=v=w\n");
    EXPECT_EQ(ini.find("new", "K"), "v=w");
}

TEST(IniFileTest, WriteFillsAnEmptySectionAndAnEmptyFile) {
    IniFile ini = IniFile::parse("[empty]\n[full]\na=1\n");
    // With no key line to follow, the new one goes right below the header and not into the next
    // section.
    ini.write("EMPTY", "k", "v");
    EXPECT_EQ(ini.toText(), "[empty]\nk=v\n[full]\na=1\n");

    IniFile blank;
    blank.write("s", "k", "v");
    EXPECT_EQ(blank.toText(), "[s]\nk=v\n");
}

TEST(IniFileTest, WriteRefusesWhatCannotStayOnOneLine) {
    IniFile ini;
    // Each refused text would read back as something else: a line break would start another line,
    // the key "a=b" would become key "a", and "s]" would end the header early. The check comes
    // before any change, so not even a new section header is left behind.
    EXPECT_THROW(ini.write("s", "k", "two\nlines"), IniError);
    EXPECT_THROW(ini.write("s", "k", "carriage\rreturn"), IniError);
    EXPECT_THROW(ini.write("s", "a=b", "v"), IniError);
    EXPECT_THROW(ini.write("s]", "k", "v"), IniError);
    EXPECT_EQ(ini.toText(), "");
}

TEST(IniFileTest, ListsSectionsAndKeysOnceInFileOrder) {
    const IniFile ini = IniFile::parse(kSample);
    EXPECT_EQ(ini.sections(), (std::vector<std::string>{"Keys", "second"}));
    // A name is listed once, in its first spelling and at its first place, so DUP adds nothing and
    // "late" comes last. Comments and "novalue" are no keys.
    EXPECT_EQ(ini.keys("keys"),
              (std::vector<std::string>{"Cipher", "spaced key", "equals", "dup", "crlf", "empty", "late"}));
    EXPECT_TRUE(ini.keys("missing").empty());
}

// A file from outside may hold thousands of names, many repeated in another case.
TEST(IniFileTest, ListsThousandsOfRepeatedNamesOnceInFirstSpelling) {
    std::string text;
    std::vector<std::string> expectedSections;
    std::vector<std::string> expectedKeys;
    for (int i = 0; i < 3000; ++i) {
        const std::string name = "Name" + std::to_string(i);
        text += "[" + name + "]\nkey=1\n[" + name + "]\n";
        expectedSections.push_back(name);
    }
    // Reopens the first section in another case, so all the keys that follow belong to Name0.
    text += "[name0]\n";
    for (int i = 0; i < 3000; ++i) {
        const std::string key = "Key" + std::to_string(i);
        text += key + "=a\nKEY" + std::to_string(i) + "=b\n";
        expectedKeys.push_back(key);
    }
    // Name0 already holds "key" from its first header, ahead of the 3000 numbered ones.
    expectedKeys.insert(expectedKeys.begin(), "key");
    const IniFile ini = IniFile::parse(text);
    EXPECT_EQ(ini.sections(), expectedSections);
    EXPECT_EQ(ini.keys("NAME0"), expectedKeys);
    EXPECT_EQ(ini.find("name0", "key2999"), "a");
}

TEST(IniFileTest, NumberedKeysComeByNumberSpelledAsWritten) {
    const IniFile ini = IniFile::parse(
        "[s]\nID2=c\nid0=a\nID01=leading zero\nID+1=sign\nID=none\nID1=b\nID3=beyond\nID1=second\nIDx=q\n"
        "ID99999999999999999999=huge\nOtherID1=o\n[t]\nID1=other section\n[S]\nID0=merged late\n");
    using Numbered = std::vector<std::pair<size_t, std::string>>;
    struct Case {
        const char* prefix;
        size_t end;
        Numbered expected;
    };
    // The end is exclusive: with 3, ID3 is left out. The number must be plain digits as they would
    // be written, so ID01, ID+1, IDx and a bare ID don't count, nor does a number too large to
    // hold. OtherID1 doesn't begin with the prefix. The second ID1 and the late ID0 lose to the
    // first ones, and the result is sorted by number, not by place in the file.
    const Case cases[] = {
        {"id", 3, {{0, "a"}, {1, "b"}, {2, "c"}}},
        {"ID", 100, {{0, "a"}, {1, "b"}, {2, "c"}, {3, "beyond"}}},
        {"ID", 0, {}},
        {"file", 10, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ini.section("S").numbered(c.prefix, c.end), c.expected) << c.prefix << " " << c.end;
    }
}

TEST(IniFileTest, MissingFileIsEmptyAndUnreadableOneThrowsNamingIt) {
    test::TempDir dir;
    // An absent file is no error and reads like an empty one. A folder does exist but can't be
    // read, which throws with the system's error number.
    const IniFile missing = IniFile::load(dir.path() / "absent.ini");
    EXPECT_TRUE(missing.sections().empty());
    EXPECT_EQ(missing.toText(), "");

    try {
        IniFile::load(dir.path());
        FAIL() << "a folder loaded as an INI file";
    } catch (const SystemError& error) {
        EXPECT_NE(error.message().find(dir.path().string()), std::string::npos) << error.message();
        EXPECT_NE(error.errorNumber(), 0);
    }
}

TEST(IniFileTest, SaveWritesTheTextAndLoadReadsItBack) {
    test::TempDir dir;
    const std::filesystem::path file = dir.path() / "settings.ini";
    { std::ofstream(file) << "; old\n[a]\nk=old\n"; }
    IniFile ini = IniFile::load(file);
    ini.write("a", "k", "new value");
    ini.write("b", "n", "0x10");
    ini.save(file);

    EXPECT_EQ(readFile(file), "; old\n[a]\nk=new value\n\n[b]\nn=0x10\n");
    // Saving may not leave a file with this suffix beside the target.
    EXPECT_FALSE(std::filesystem::exists(file.string() + ".tmp"));
    const IniFile reloaded = IniFile::load(file);
    EXPECT_EQ(reloaded.find("A", "K"), "new value");
    EXPECT_EQ(reloaded.readInt("b", "n", 0), 16);

    // Saving doesn't create folders. The error has to name the file that was asked for.
    const std::filesystem::path unreachable = dir.path() / "no-such-folder" / "x.ini";
    try {
        ini.save(unreachable);
        FAIL() << "saved into a missing folder";
    } catch (const SystemError& error) {
        EXPECT_NE(error.message().find(unreachable.string()), std::string::npos) << error.message();
    }
}

}  // namespace
}  // namespace rurovaz
