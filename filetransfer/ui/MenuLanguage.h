#pragma once

#include <filesystem>

#include <QHash>
#include <QLocale>
#include <QString>

namespace rurovaz::tobrel {

enum TLanguageType { ltKorean, ltJapaness, ltChiness, ltEnglish };

// The language table: every text the file module shows, by key, from "RemoteK.txt",
// "RemoteJ.txt" or "RemoteE.txt" beside the program (UTF-8, one "key=text" a line).
class TMenuLanguage {
public:
    // Korean for ko, Japanese for ja, Chinese for zh_CN, English for anything else.
    static TLanguageType GetLanguageType(const QLocale& locale = QLocale::system());
    // "RemoteK.txt" for Korean, "RemoteJ.txt" for Japanese, "RemoteE.txt" for Chinese and English.
    static QString FileName(TLanguageType type);

    // Reads the file of the type from `folder`; false (and every key shown as itself) when it
    // cannot be read. The type is remembered either way.
    bool Load(TLanguageType type, const std::filesystem::path& folder);
    // What Load() takes from the file, from its bytes already read.
    void LoadText(TLanguageType type, QByteArray bytes);
    bool Success() const { return success_; }
    TLanguageType LanguageType() const { return type_; }

    // The text after "=" on the first line whose key matches without regard to case; empty
    // when no line has the key; the key itself when no file was loaded.
    QString Get(const QString& key) const;

private:
    QHash<QString, QString> texts_;  // lower-case key -> text
    bool success_ = false;
    TLanguageType type_ = ltEnglish;
};

// The process's table, loaded from the program folder for the user's locale on first use.
const TMenuLanguage& MenuLanguage();

}  // namespace rurovaz::tobrel
