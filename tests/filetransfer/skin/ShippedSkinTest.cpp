/*
 * Checks the skins and language files installed beside the program, once for each of three
 * languages, against fixed lists of the item names and text keys. The skin test loads the archive
 * into a plain window and looks the items up by name; the language test loads the text table and
 * looks up each key. A renamed or dropped item or key in the installed files therefore shows up
 * here with its name.
 */
#include <gtest/gtest.h>

#include <QWidget>

#include "filetransfer/ui/ImageControls.h"
#include "filetransfer/ui/ImageForm.h"
#include "filetransfer/ui/MenuLanguage.h"
#include "filetransfer/ui/SkinManager.h"
#include "platform/system/ProgramFolder.h"
#include "tests/filetransfer/skin/SkinFixture.h"

namespace rurovaz::tobrel {
namespace {

// Every item the file-manager window binds, places or moves.
const char* const kButtons[] = {"btnClose",
                                "btnExit",
                                "btnCancel",
                                "btnUpload",
                                "btnDownload",
                                "btnRename",
                                "btnMakeFolder",
                                "btnRefresh",
                                "btnDelete",
                                "btnMycomParent",
                                "btnRemoteParent",
                                "btnTransferClientToRemote",
                                "btnTransferRemoteToClient"};
// These only have to exist under their name; unlike kButtons, no type, tooltip or position is
// checked for them.
const char* const kOtherItems[] = {
    "pnlCorner",           "imgBtnBackground",     "ctrlCenter",        "ctrlMycomPath",
    "ctrlRemotePath",      "ctrlProgressNow",      "ctrlProgressTotal", "ctrllblFileName",
    "ctrllblFileCount",    "ctrllbTransferlSpeed", "ctrlFileName",      "ctrlSpeed",
    "ctrlFileCount",       "ctrlStatusText",       "ctrlSize",          "ctrlProgressTotalText",
    "ctrlProgressNowText", "ctrllblSize",          "pnlMycom2",         "pnlMycom3",
    "pnlRemote1",          "pnlRemote2",           "pnlRemote3",        "pnlRemote4",
    "imgRemoteCom",        "btnRemoteUpFolder",    "btnRemoteRefresh",  "btnRemoteRename",
    "btnRemoteFolderMake", "btnRemoteDelete"};

// Keys that need a visible text in each tested language. A new key belongs here and in the text
// file of each of those languages.
const char* const kLanguageKeys[] = {"CLIENT_CAPTION",
                                     "UI_CAUTION",
                                     "UI_SELECT_FILE_LIST",
                                     "UI_FOLDER_FILE_IS_DELETE",
                                     "UI_CAN_NOT_CREATE_FOLDER",
                                     "UI_CAN_NOT_ACCESS_FOLDER",
                                     "UI_TOO_MANY_FILES",
                                     "UI_REFRESH",
                                     "UI_MAKE_FOLDER",
                                     "UI_RENAME",
                                     "UI_DELETE",
                                     "UI_UPLOAD",
                                     "UI_DOWNLOAD",
                                     "UI_SIZE",
                                     "UI_FILENAME",
                                     "UI_FILE_COUNT",
                                     "UI_PROGRESS_NOW",
                                     "UI_PROGRESS_TOTAL",
                                     "UI_SPEED",
                                     "LV_FILENAME",
                                     "LV_FILESIZE",
                                     "LV_DATE",
                                     "DESKTOP",
                                     "MYDOCUMENT",
                                     "FE_CAPTION",
                                     "FE_MESSAGE1",
                                     "FE_NEW_FILE",
                                     "FE_OLD_FILE",
                                     "S_UI_PUSH_START",
                                     "S_UI_PUSH_SUC",
                                     "S_UI_PUSH_FAIL",
                                     "S_UI_POP_START",
                                     "S_UI_POP_SUC",
                                     "S_UI_POP_FAIL"};

// The parameter is the language. WithApplication comes in as a base so that the application exists
// before a test body creates its window.
class ShippedSkinTest : public ::testing::TestWithParam<TLanguageType>, protected test::WithApplication {
protected:
};

TEST_P(ShippedSkinTest, PlacesEveryItemWithEveryPictureOfItsButtons) {
    QWidget window;
    // The window is declared first and so outlives the manager that was given a pointer to it.
    TSkinManager skin(&window);
    // The last path part is a program name, not a folder: SkinFileName adds the language's letter
    // and .jar to it. If a language has no archive of its own, the K archive is the one tested.
    const std::filesystem::path archive = TSkinManager::SkinFileName(platform::programFolder() / "Tobrel", GetParam());
    // CP949 is the code page for a main.xml without a byte order mark. The assertion stops the
    // test here, since the lookups below need a loaded skin.
    ASSERT_TRUE(skin.Load(archive, "CP949")) << archive;
    EXPECT_FALSE(skin.Form()->Caption().isEmpty());
    for (const char* name : kButtons) {
        auto* button = qobject_cast<TImageButton*>(skin.Body(name));
        // The cast also gives null for an item of another type, so this catches both a missing
        // button and one declared as something else.
        ASSERT_NE(button, nullptr) << name;
        const TImageSet& pictures = button->Images();
        // The select picture is left out on purpose of this list: plain buttons are checked for
        // the four pictures named here only.
        for (const QPixmap* picture : {&pictures.Up, &pictures.Down, &pictures.Highlight, &pictures.Disable})
            EXPECT_FALSE(picture->isNull()) << name;
        EXPECT_FALSE(button->toolTip().isEmpty()) << name;
        // Checked against the size the window has after loading; a button that sticks out even by
        // one pixel fails.
        EXPECT_TRUE(QRect(QPoint(), window.size()).contains(button->geometry())) << name;
    }
    for (const char* name : kOtherItems) EXPECT_NE(skin.Body(name), nullptr) << name;
    for (const TSkinItem& item : skin.Items()) {
        // Goes over what the archive itself declares, so image items absent from the lists above
        // are covered too. Bodies that are not image components are skipped.
        if (auto* plane = qobject_cast<TImageComponent*>(item.Body); plane != nullptr) {
            EXPECT_FALSE(plane->Images().Up.isNull()) << item.Name.toStdString();
        }
    }
}

TEST_P(ShippedSkinTest, TheLanguageFileHasATextForEveryKey) {
    TMenuLanguage table;
    // This must be an assertion: a table that failed to load returns each key as its own text, and
    // the loop below would then pass without any file.
    ASSERT_TRUE(table.Load(GetParam(), platform::programFolder()));
    // A loaded table returns an empty text for a missing key, so missing, empty and blank entries
    // all fail here.
    for (const char* key : kLanguageKeys) EXPECT_FALSE(table.Get(key).trimmed().isEmpty()) << key;
}

INSTANTIATE_TEST_SUITE_P(Languages, ShippedSkinTest, ::testing::Values(ltKorean, ltJapaness, ltEnglish),
                         [](const ::testing::TestParamInfo<TLanguageType>& info) {
                             // The names become part of the test names and must be unique. Any
                             // language not named here falls through to "English", so adding one
                             // to the values needs a branch of its own.
                             return info.param == ltKorean     ? "Korean"
                                    : info.param == ltJapaness ? "Japanese"
                                                               : "English";
                         });

}  // namespace
}  // namespace rurovaz::tobrel
