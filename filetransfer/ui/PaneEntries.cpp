/*
 * Turns listing text into pane entries and holds the string rules for names, sizes, dates and
 * paths that a pane needs. The functions share no state. parseListing() puts names through
 * isPlainName() before they become entries; childPath() only joins and makes no such check. Paths
 * are handled as plain text with either separator, as they may come from another system than this
 * one.
 */
#include "filetransfer/ui/PaneEntries.h"

#include <QDateTime>
#include <QLocale>

#include "common/core/Log.h"
#include "common/text/ParseInteger.h"
#include "filetransfer/engine/TextList.h"

namespace rurovaz::tobrel {

std::vector<PaneEntry> parseListing(const std::string& text) {
    std::vector<PaneEntry> entries;
    if (text == "0") {
        return entries;
    }
    for (const std::string& item : splitList(text, '*')) {
        const std::vector<std::string> parts = splitList(item, '|');
        // Any number of fields but four leaves both values empty, and the test below then drops
        // the entry before parts[0] or parts[1] is read.
        const auto size = parts.size() == 4 ? parseInteger(parts[2]) : std::nullopt;
        const auto time = parts.size() == 4 ? parseInteger(parts[3]) : std::nullopt;
        if (!size || !time || parts[0].empty() || (parts[1] != "dir" && parts[1] != "file")) {
            Log::write("listing entry not understood: %s", item.c_str());
            continue;
        }
        if (!isPlainName(parts[0])) {
            Log::write("refused the listed name %s: it would leave its folder", parts[0].c_str());
            continue;
        }
        entries.push_back(PaneEntry{parts[0], parts[1] == "dir", *size, static_cast<uint32_t>(*time)});
    }
    return entries;
}

bool isPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

QString sizeText(const PaneEntry& entry) {
    if (entry.isFolder) {
        return QString();
    }
    // 1572864 bytes give "1.50"; a file of 1000 bytes shows "0.00".
    return QString::number(static_cast<double>(entry.size) / (1024.0 * 1024.0), 'f', 2);
}

QString dateText(uint32_t dosTime) {
    const uint32_t date = dosTime >> 16;
    const uint32_t time = dosTime & 0xFFFF;
    // 0x586F6DAF splits into 0x586F, 15 March 2024 (44 years after 1980), and 0x6DAF, 13:45:30, as
    // seconds are stored halved. A value of 0 has month 0 and day 0, which is no valid date, and
    // yields an empty text.
    const QDateTime when(
        QDate(static_cast<int>(1980 + (date >> 9)), static_cast<int>((date >> 5) & 0x0F),
              static_cast<int>(date & 0x1F)),
        QTime(static_cast<int>(time >> 11), static_cast<int>((time >> 5) & 0x3F), static_cast<int>((time & 0x1F) * 2)));
    return QLocale().toString(when, QLocale::ShortFormat);
}

namespace {

bool usesBackslash(const std::string& path) {
    return path.find('\\') != std::string::npos || (path.size() >= 2 && path[1] == ':');
}

}  // namespace

std::string childPath(const std::string& parent, const std::string& name) {
    const char separator = usesBackslash(parent) ? '\\' : '/';
    // A root such as "/" already ends in its separator and gets no second one.
    if (!parent.empty() && (parent.back() == '/' || parent.back() == '\\')) {
        return parent + name;
    }
    return parent + separator + name;
}

std::string folderOf(const std::string& path) {
    const size_t cut = path.find_last_of("/\\");
    if (cut == std::string::npos) {
        return "";
    }
    // "/etc" keeps its "/" as the folder, while "C:\a" gives "C:".
    return cut == 0 ? path.substr(0, 1) : path.substr(0, cut);
}

std::vector<std::string> pathParts(const std::string& path) {
    std::vector<std::string> parts;
    if (!path.empty() && path.front() == '/') {
        parts.emplace_back("/");
    }
    std::string part;
    for (char c : path) {
        if (c == '/' || c == '\\') {
            // Skips the empty parts left by doubled, leading and trailing separators: "/home//me/"
            // gives "/", "home", "me".
            if (!part.empty()) {
                parts.push_back(part);
            }
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty()) {
        parts.push_back(part);
    }
    return parts;
}

QString newFolderName(const QString& localizedNow) {
    QString name = QStringLiteral("FOLDER_") + localizedNow;
    name.replace(QLatin1Char(':'), QLatin1Char('-'));
    // A date separator that is a path separator here would make a nested path, not a name.
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    name.replace(QLatin1Char('\\'), QLatin1Char('-'));
    return name;
}

}  // namespace rurovaz::tobrel
