/*
 * Hands out icons by string key from one hash, which the constructor seeds with folder, desktop
 * and drive icons and forFile() extends with an entry per file extension. An extension is
 * therefore known to byKey() and contains() only after forFile() has met it. Icons stay as first
 * resolved for the life of the object. A QApplication must exist first, as the fallbacks come from
 * its style.
 */
#include "filetransfer/ui/IconCache.h"

#include <QApplication>
#include <QMimeDatabase>
#include <QStyle>

namespace rurovaz::tobrel {

namespace {

QIcon themed(const QString& name, QStyle::StandardPixmap fallback) {
    return QIcon::fromTheme(name, QApplication::style()->standardIcon(fallback));
}

}  // namespace

IconCache::IconCache() {
    icons_.insert("ICON_DEFAULT_FOLDER", themed("folder", QStyle::SP_DirIcon));
    icons_.insert("DESKTOP", themed("user-desktop", QStyle::SP_DesktopIcon));
    icons_.insert("MYDOCUMENT", themed("folder-documents", QStyle::SP_DirHomeIcon));
    icons_.insert("sys_drive", themed("drive-harddisk-system", QStyle::SP_DriveHDIcon));
    icons_.insert("drive_fixed", themed("drive-harddisk", QStyle::SP_DriveHDIcon));
    icons_.insert("drive_removable", themed("drive-removable-media", QStyle::SP_DriveFDIcon));
    icons_.insert("drive_cdrom", themed("drive-optical", QStyle::SP_DriveCDIcon));
    icons_.insert("drive_remote", themed("folder-remote", QStyle::SP_DriveNetIcon));
}

QIcon IconCache::byKey(const QString& key) const {
    const auto found = icons_.find(key);
    if (found == icons_.end()) {
        // The seeded keys mix cases, so the exact spelling is tried first: "DRIVE_FIXED" is found
        // as "drive_fixed", but "desktop" does not reach "DESKTOP".
        const auto lower = icons_.find(key.toLower());
        return lower == icons_.end() ? QIcon() : *lower;
    }
    return *found;
}

QIcon IconCache::forFile(const QString& fileName) {
    // The text after the last dot, as QFileInfo's suffix() but without its cost for every listed file.
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString suffix = dot < 0 ? QString() : fileName.mid(dot + 1).toLower();
    // "a.tar.GZ" gives ".gz"; "README" and "notes." both give ".", so names without an extension
    // share one entry.
    const QString key = suffix.isEmpty() ? QStringLiteral(".") : "." + suffix;
    const auto found = icons_.find(key);
    if (found != icons_.end()) {
        return *found;
    }
    // MatchExtension goes by the name alone, so the file is not opened and need not be on this
    // disk.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    const QIcon icon = QIcon::fromTheme(
        type.iconName(),
        QIcon::fromTheme(type.genericIconName(), QApplication::style()->standardIcon(QStyle::SP_FileIcon)));
    icons_.insert(key, icon);
    return icon;
}

}  // namespace rurovaz::tobrel
