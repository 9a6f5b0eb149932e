#include "ui/SystemLanguage.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>

#include "tests/support/LogCapture.h"

namespace rurovaz::ui {
namespace {

QString okButtonText() {
    QMessageBox box(QMessageBox::Information, "caption", "text", QMessageBox::Ok | QMessageBox::Cancel);
    return box.button(QMessageBox::Ok)->text() + "|" + box.button(QMessageBox::Cancel)->text();
}

// A translator once installed stays for the rest of the process: ctest runs each case in a process of its own,
// and a whole run takes them in this order, the Korean one last.
TEST(SystemLanguage, AnEnglishDesktopKeepsQtsOwnTexts) {
    useLanguageForQtTexts(*QCoreApplication::instance(), QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(okButtonText(), "OK|Cancel");
}

TEST(SystemLanguage, ALanguageQtHasNoTextsForIsLoggedAndStaysEnglish) {
    test::LogCapture log;
    useLanguageForQtTexts(*QCoreApplication::instance(), QLocale(QLocale::Zulu, QLocale::SouthAfrica));
    EXPECT_EQ(okButtonText(), "OK|Cancel");
    EXPECT_TRUE(log.contains("Qt's texts stay English: no qtbase translation for zu_ZA"));
}

TEST(SystemLanguage, AKoreanDesktopGetsKoreanButtons) {
    useLanguageForQtTexts(*QCoreApplication::instance(), QLocale(QLocale::Korean, QLocale::SouthKorea));
    EXPECT_EQ(okButtonText(), "확인|취소");
}

}  // namespace
}  // namespace rurovaz::ui
