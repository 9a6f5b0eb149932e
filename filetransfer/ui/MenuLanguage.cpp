/*
 * Picks a text file by the user's locale, reads it into a hash of lower-case keys and answers
 * lookups from it. Load() opens the file and leaves the parsing to LoadText(), which can also be
 * fed bytes directly. MenuLanguage() loads its table once, on the first call, and keeps the
 * result, even a failed one, for the rest of the process.
 */
#include "filetransfer/ui/MenuLanguage.h"

#include <QFile>

#include "common/core/Log.h"
#include "platform/system/ProgramFolder.h"

namespace rurovaz::tobrel {

TLanguageType TMenuLanguage::GetLanguageType(const QLocale& locale) {
    switch (locale.language()) {
        case QLocale::Korean:
            return ltKorean;
        case QLocale::Japanese:
            return ltJapaness;
        case QLocale::Chinese:
            return locale.territory() == QLocale::China ? ltChiness : ltEnglish;
        default:
            return ltEnglish;
    }
}

QString TMenuLanguage::FileName(TLanguageType type) {
    switch (type) {
        case ltKorean:
            return QStringLiteral("RemoteK.txt");
        case ltJapaness:
            return QStringLiteral("RemoteJ.txt");
        case ltChiness:
        case ltEnglish:
            break;
    }
    return QStringLiteral("RemoteE.txt");
}

bool TMenuLanguage::Load(TLanguageType type, const std::filesystem::path& folder) {
    type_ = type;
    // Emptied before the file is tried, so a failed load leaves nothing of an earlier language
    // behind.
    texts_.clear();
    success_ = false;
    const std::filesystem::path path = folder / FileName(type).toStdString();
    QFile file(QString::fromStdString(path.string()));
    if (!file.open(QIODevice::ReadOnly)) {
        Log::write("Language file %s not read: %s", path.c_str(), file.errorString().toUtf8().constData());
        return false;
    }
    LoadText(type, file.readAll());
    return true;
}

void TMenuLanguage::LoadText(TLanguageType type, QByteArray bytes) {
    type_ = type;
    texts_.clear();
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    for (const QString& line : QString::fromUtf8(bytes).split(QLatin1Char('\n'))) {
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals < 0) continue;
        // Only the first "=" divides: " Open =a=b" is stored under "open" as "a=b". Spaces in the
        // text are kept, those around the key are not.
        QString text = line.mid(equals + 1);
        if (text.endsWith(QLatin1Char('\r'))) text.chop(1);
        const QString key = line.left(equals).trimmed().toLower();
        if (!texts_.contains(key)) texts_.insert(key, text);
    }
    // Set even when no line held a "="; Get() then answers with an empty text, not with the key.
    success_ = true;
}

QString TMenuLanguage::Get(const QString& key) const {
    if (!success_) return key;
    return texts_.value(key.trimmed().toLower());
}

const TMenuLanguage& MenuLanguage() {
    static const TMenuLanguage table = [] {
        TMenuLanguage loaded;
        loaded.Load(TMenuLanguage::GetLanguageType(), platform::programFolder());
        return loaded;
    }();
    return table;
}

}  // namespace rurovaz::tobrel
