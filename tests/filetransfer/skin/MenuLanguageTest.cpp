/*
 * Checks how a locale leads to a language, and the language to a text file and a skin archive, and
 * how the text table answers lookups. Small files written to a temporary folder stand for the
 * installed ones, because both the skin choice and the table depend on which files exist. A table
 * that loaded answers unknown keys with an empty text; one that did not load answers with the key
 * itself.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "filetransfer/ui/MenuLanguage.h"
#include "filetransfer/ui/SkinManager.h"
#include "tests/support/TempDir.h"

namespace rurovaz::tobrel {
namespace {

void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// One row of the locale table: the input and the results expected from it.
struct LocaleCase {
    const char* locale;
    TLanguageType type;
    const char* languageFile;
    const char* skinFile;  // when both TobrelK.jar and TobrelE.jar are there
};

TEST(MenuLanguageTest, TheLocaleChoosesTheLanguageFileAndTheSkin) {
    rurovaz::test::TempDir folder;
    writeFile(folder.path() / "TobrelK.jar", "k");
    writeFile(folder.path() / "TobrelE.jar", "e");
    const std::vector<LocaleCase> cases = {
        {"ko_KR", ltKorean, "RemoteK.txt", "TobrelK.jar"},  {"ja_JP", ltJapaness, "RemoteJ.txt", "TobrelK.jar"},
        {"zh_CN", ltChiness, "RemoteE.txt", "TobrelK.jar"}, {"zh_TW", ltEnglish, "RemoteE.txt", "TobrelE.jar"},
        {"en_US", ltEnglish, "RemoteE.txt", "TobrelE.jar"}, {"de_DE", ltEnglish, "RemoteE.txt", "TobrelE.jar"},
    };
    for (const LocaleCase& c : cases) {
        const TLanguageType type = TMenuLanguage::GetLanguageType(QLocale(QString::fromLatin1(c.locale)));
        EXPECT_EQ(type, c.type) << c.locale;
        EXPECT_EQ(TMenuLanguage::FileName(type), c.languageFile) << c.locale;
        EXPECT_EQ(TSkinManager::SkinFileName(folder.path() / "Tobrel", type), folder.path() / c.skinFile) << c.locale;
    }
}

TEST(MenuLanguageTest, AMissingSkinOfTheLanguageFallsBackToTheKoreanName) {
    rurovaz::test::TempDir folder;
    // The folder is still empty: the K name is returned even though that file does not exist. The
    // extension of the program path is dropped before the letter is added, so Tobrel.exe gives
    // TobrelK.jar.
    EXPECT_EQ(TSkinManager::SkinFileName(folder.path() / "Tobrel.exe", ltEnglish), folder.path() / "TobrelK.jar");
    writeFile(folder.path() / "TobrelJ.jar", "j");
    EXPECT_EQ(TSkinManager::SkinFileName(folder.path() / "Tobrel.exe", ltJapaness), folder.path() / "TobrelJ.jar");
}

TEST(MenuLanguageTest, KeysCompareWithoutCaseAndTheFirstLineWins) {
    rurovaz::test::TempDir folder;
    // The byte order mark must not become part of the first key. Its last escape ends at the U; a
    // key starting with A to F would be swallowed into the hex escape.
    writeFile(folder.path() / "RemoteK.txt",
              "\xEF\xBB\xBFUI_CAUTION=\xEC\xA3\xBC\xEC\x9D\x98\r\n"
              "ui_refresh=Refresh=now\r\n"
              "UI_REFRESH=second\n"
              "no separator line\n"
              "EMPTY=\n");
    TMenuLanguage table;
    ASSERT_TRUE(table.Load(ltKorean, folder.path()));
    EXPECT_TRUE(table.Success());
    EXPECT_EQ(table.Get("ui_caution"), QString::fromUtf8("\xEC\xA3\xBC\xEC\x9D\x98"));
    // Only the first "=" separates, so the rest stays in the value, and the carriage return is
    // stripped.
    EXPECT_EQ(table.Get("UI_Refresh"), "Refresh=now");
    EXPECT_EQ(table.Get("EMPTY"), "");
    EXPECT_EQ(table.Get("NOT_THERE"), "");
}

TEST(MenuLanguageTest, WithoutItsFileEveryKeyIsItsOwnText) {
    rurovaz::test::TempDir folder;
    writeFile(folder.path() / "RemoteK.txt", "UI_CAUTION=x\n");  // another language's file
    TMenuLanguage table;
    EXPECT_FALSE(table.Load(ltEnglish, folder.path()));
    EXPECT_FALSE(table.Success());
    // The requested language is remembered even though its file could not be loaded.
    EXPECT_EQ(table.LanguageType(), ltEnglish);
    EXPECT_EQ(table.Get("UI_CAUTION"), "UI_CAUTION");
    EXPECT_EQ(TMenuLanguage().Get("LV_DATE"), "LV_DATE");
}

}  // namespace
}  // namespace rurovaz::tobrel
