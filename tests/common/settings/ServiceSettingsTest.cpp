/*
 * Checks that the service settings load from an INI file, that a bad value is refused with an
 * exact message, and how the file is located. The shipped file serves as the good example. For the
 * failures, EditedSettings writes a copy with one line changed into a temporary folder, and load
 * has to name the file, the section and the key. The expected values repeat the shipped file, so a
 * change there needs the same change here, both in the loading test and in the lines the broken
 * cases look for.
 */
#include "common/settings/ServiceSettings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "platform/system/ProgramFolder.h"
#include "tests/support/CaseName.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/support/TempDir.h"

namespace rurovaz {
namespace {

using test::ScopedEnvironment;

// The build copies data/service.ini beside the test program.
std::filesystem::path shippedFile() { return platform::programFolder() / "service.ini"; }

// Binary mode keeps the line endings as they are. A file that can't be opened gives an empty
// string, which EditedSettings then reports as a missing line.
std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(ServiceSettingsTest, LoadsTheShippedFile) {
    const ServiceSettings s = ServiceSettings::load(shippedFile());

    EXPECT_EQ(s.cipher.key, "qUvkrw%pzTeLmy!j%xc7");
    EXPECT_EQ(s.scramblerKey, "K%u^w&p!d]n{y#c=b*gQ");
    EXPECT_EQ(s.markers.start, "<<RUROVAZ-RELAY-01>>");
    EXPECT_EQ(s.markers.startV, "<<RUROVAZ-RELAY-01>>V");
    EXPECT_EQ(s.markers.startS, "<<RUROVAZ-RELAY-01>>S");
    EXPECT_EQ(s.markers.end, "<<RUROVAZ-RELAY-END>");
    // The long form adds two characters, a backslash and the digit 0, not a zero byte.
    EXPECT_EQ(s.markers.longEnd(), "<<RUROVAZ-RELAY-END>\\0");

    EXPECT_EQ(s.cipher.length.state, 0xe0210fd8u);
    EXPECT_EQ(s.cipher.length.addend, 0xed95fe74u);
    EXPECT_EQ(s.cipher.length.multiplier, 0x6363f965u);
    EXPECT_EQ(s.cipher.check.state, 0x0c86e6e0u);
    EXPECT_EQ(s.cipher.check.addend, 0x5cb7bdb9u);
    EXPECT_EQ(s.cipher.check.multiplier, 0x778b3df5u);
    EXPECT_EQ(s.cipher.padding.state, 0x4c698f8eu);
    EXPECT_EQ(s.cipher.padding.addend, 0x95e713d4u);
    EXPECT_EQ(s.cipher.padding.multiplier, 0x7542c26fu);
    EXPECT_EQ(s.cipher.stream.state, 0xc234b16eu);
    EXPECT_EQ(s.cipher.stream.addend, 0x29504e08u);
    EXPECT_EQ(s.cipher.stream.multiplier, 0x315cba27u);
    EXPECT_EQ(s.cipher.paddingSeed, 0x025a7fcfu);

    EXPECT_EQ(s.listenToken, "enQBcD5mJg3HaILt1");
    EXPECT_EQ(s.gatewayServer, "127.0.0.1");
    EXPECT_EQ(s.webServer, "http://127.0.0.1:52180/");
    EXPECT_EQ(s.reportServer, "http://127.0.0.1:52180/");
    EXPECT_EQ(s.ports.gateway, 50000);
    EXPECT_EQ(s.ports.main, 52140);
    EXPECT_EQ(s.ports.agent, 52141);
    EXPECT_EQ(s.ports.file, 52142);
    EXPECT_EQ(s.ports.sound, 52143);
    EXPECT_EQ(s.wmvEncoder, "wmv2");
    EXPECT_EQ(s.codePage, "CP949");
}

// A copy of the shipped file with one line replaced, in a fresh folder.
class EditedSettings {
public:
    // The newline in the search text ties the match to the end of a line, so a longer line that
    // merely begins the same is passed over. The start isn't tied: the wanted line must not be the
    // tail of an earlier one. Only the line itself is replaced, so its newline stays, and an empty
    // replacement leaves a blank line.
    EditedSettings(const std::string& line, const std::string& replacement) : file_(dir_.path() / "service.ini") {
        std::string text = readFile(shippedFile());
        const size_t at = text.find(line + "\n");
        if (at == std::string::npos) {
            // Without this a case whose line is no longer in the shipped file would load an
            // unchanged copy and test nothing.
            throw std::runtime_error("the shipped settings have no line " + line);
        }
        text.replace(at, line.size(), replacement);
        // The unnamed stream closes at the end of this statement, so the text is on disk before
        // load opens the file.
        std::ofstream(file_, std::ios::binary) << text;
    }

    const std::filesystem::path& file() const { return file_; }

private:
    // Has to stay ahead of file_, whose initializer already uses dir_.path().
    test::TempDir dir_;
    std::filesystem::path file_;
};

// The line is given without its newline. The error text also becomes the test's name, so no two
// cases may share one.
struct BrokenCase {
    const char* line;
    const char* replacement;
    const char* error;  // after "service settings <file>: "
};

// The quotes make a trailing blank or an empty replacement visible in the output.
void PrintTo(const BrokenCase& c, std::ostream* out) { *out << '"' << c.replacement << '"'; }

class BrokenSettingsTest : public testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenSettingsTest, NamesTheFileTheSectionAndTheKey) {
    const BrokenCase& c = GetParam();
    const EditedSettings edited(c.line, c.replacement);
    try {
        ServiceSettings::load(edited.file());
        FAIL() << "loaded with " << c.replacement;
    } catch (const SettingsError& error) {
        EXPECT_EQ(error.message(), "service settings " + edited.file().string() + ": " + c.error);
    }
}

// Most cases miss their rule narrowly. The scrambler key gains one blank, which counts as its 21st
// character. The start_v value keeps its 21 characters but ends in the wrong letter, while start_s
// ends correctly with 20. 0x100000000 is one more than 32 bits hold, and 0 and 65536 lie just
// outside the port range. The blank before 0x29504e08 belongs to the value and spoils the number.
// Renaming [listen] makes its token missing, as the key is looked up in that section alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenSettingsTest,
    testing::Values(
        BrokenCase{"cipher=qUvkrw%pzTeLmy!j%xc7", "", "[keys] cipher is missing"},
        BrokenCase{"scrambler=K%u^w&p!d]n{y#c=b*gQ", "scrambler=K%u^w&p!d]n{y#c=b*gQ ",
                   "[keys] scrambler must be 20 characters"},
        BrokenCase{"start=<<RUROVAZ-RELAY-01>>", "start=", "[markers] start is empty"},
        BrokenCase{"start_v=<<RUROVAZ-RELAY-01>>V", "start_v=<<RUROVAZ-RELAY-01>>X",
                   "[markers] start_v must be 21 characters ending in 'V'"},
        BrokenCase{"start_s=<<RUROVAZ-RELAY-01>>S", "start_s=<<RUROVAZ-RELAY-1>>S",
                   "[markers] start_s must be 21 characters ending in 'S'"},
        BrokenCase{"end=<<RUROVAZ-RELAY-END>", "end=<<RUROVAZ-RELAY\tEND>", "[markers] end must be printable ASCII"},
        BrokenCase{"length_multiplier=0x6363f965", "length_multiplier=0x100000000",
                   "[cipher] length_multiplier must be a 32-bit unsigned number (decimal or 0x-hex)"},
        BrokenCase{"check_state=0x0c86e6e0", "check_state=0x0c86e6eg",
                   "[cipher] check_state must be a 32-bit unsigned number (decimal or 0x-hex)"},
        BrokenCase{"padding_seed=0x025a7fcf", "padding_seed=-1",
                   "[cipher] padding_seed must be a 32-bit unsigned number (decimal or 0x-hex)"},
        BrokenCase{"stream_addend=0x29504e08", "stream_addend= 0x29504e08",
                   "[cipher] stream_addend must be a 32-bit unsigned number (decimal or 0x-hex)"},
        BrokenCase{"[listen]", "[listening]", "[listen] token is missing"},
        BrokenCase{"token=enQBcD5mJg3HaILt1", "token=enQBcD5mJg3HaIL", "[listen] token must be 17 characters"},
        BrokenCase{"web=http://127.0.0.1:52180/", "web=", "[servers] web is empty"},
        BrokenCase{"main=52140", "main=0", "[ports] main must be a port from 1 to 65535 (decimal or 0x-hex)"},
        BrokenCase{"sound=52143", "sound=65536", "[ports] sound must be a port from 1 to 65535 (decimal or 0x-hex)"},
        BrokenCase{"codepage=CP949", "code_page=CP949", "[text] codepage is missing"},
        BrokenCase{"codepage=CP949", "codepage=CP9490", "[text] codepage must name a code page that iconv knows"},
        BrokenCase{"wmv_encoder=wmv2", "wmv_encoder=", "[movie] wmv_encoder is empty"}),
    [](const testing::TestParamInfo<BrokenCase>& info) { return rurovaz::test::caseName(info.param.error); });

TEST(ServiceSettingsTest, TakesDecimalAndHexNumbersAndCaseFreeNames) {
    // The largest 32-bit value is still accepted, and the upper-case key is found all the same.
    const EditedSettings decimalSeed("padding_seed=0x025a7fcf", "PADDING_SEED=4294967295");
    EXPECT_EQ(ServiceSettings::load(decimalSeed.file()).cipher.paddingSeed, 0xFFFFFFFFu);
    // 0xC351 is 50001, one above the shipped port, so the old value can't pass for the new one.
    const EditedSettings hexPort("gateway=50000", "gateway=0xC351");
    EXPECT_EQ(ServiceSettings::load(hexPort.file()).ports.gateway, 50001);
}

TEST(ServiceSettingsTest, MissingOrUnreadableFileIsASettingsError) {
    test::TempDir dir;
    const std::filesystem::path missing = dir.path() / "service.ini";
    try {
        ServiceSettings::load(missing);
        FAIL() << "a missing file loaded";
    } catch (const SettingsError& error) {
        EXPECT_EQ(error.message(), "service settings " + missing.string() + ": file not found");
    }
    try {
        ServiceSettings::load(dir.path());
        FAIL() << "a folder loaded";
    } catch (const SettingsError& error) {
        // Searching backwards from position 0 tests only whether the message starts this way. What
        // follows "cannot read" is left open, unlike the exact text for a missing file.
        EXPECT_EQ(error.message().rfind("service settings " + dir.path().string() + ": cannot read", 0), 0u)
            << error.message();
    }
}

// A path from the environment is taken as it stands, with the folder left out. An empty variable
// counts like an unset one, and then service.ini in the given folder is the answer. Each setting
// lives in its own block so that it ends before the next one begins. Only paths are compared, and
// the test creates none of these files.
TEST(ServiceSettingsTest, LocatePrefersTheEnvironmentWhenSet) {
    const std::filesystem::path folder = "/opt/rurovaz";
    {
        const ScopedEnvironment chosen("RUROVAZ_SERVICE_INI", "/tmp/other/test.ini");
        EXPECT_EQ(ServiceSettings::locate(folder), "/tmp/other/test.ini");
    }
    {
        const ScopedEnvironment empty("RUROVAZ_SERVICE_INI", "");
        EXPECT_EQ(ServiceSettings::locate(folder), "/opt/rurovaz/service.ini");
    }
    {
        const ScopedEnvironment unset("RUROVAZ_SERVICE_INI", nullptr);
        EXPECT_EQ(ServiceSettings::locate(folder), "/opt/rurovaz/service.ini");
    }
}

}  // namespace
}  // namespace rurovaz
