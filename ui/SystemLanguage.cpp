/*
 * Finds the qtbase translation for a locale in Qt's own translations folder and installs it in the
 * application; when none loads, nothing is installed.
 */
#include "ui/SystemLanguage.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "common/core/Log.h"

namespace rurovaz::ui {

void useLanguageForQtTexts(QCoreApplication& application, const QLocale& locale) {
    // Qt's source texts are English, so these locales need no translator and should not log a
    // missing one.
    if (locale.language() == QLocale::English || locale.language() == QLocale::C) {
        return;
    }
    // Owned by the application, so it lives as long as the texts it gives.
    auto* translator = new QTranslator(&application);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    if (!translator->load(locale, "qtbase", "_", folder)) {
        Log::write("Qt's texts stay English: no qtbase translation for %s in %s", locale.name().toUtf8().constData(),
                   folder.toUtf8().constData());
        // Without this the unused translator would stay a child of the application until it ends.
        delete translator;
        return;
    }
    QCoreApplication::installTranslator(translator);
}

}  // namespace rurovaz::ui
