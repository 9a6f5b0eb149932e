#pragma once

#include <QHash>
#include <QIcon>
#include <QString>

namespace rurovaz::tobrel {

// The icons of the panes by key: "ICON_DEFAULT_FOLDER" for every folder,
// "DESKTOP", "MYDOCUMENT", the lower-case drive kinds ("sys_drive",
// "drive_fixed", ...) and lower-case file extensions with their dot. An
// extension is looked up in the desktop's icon theme on first sight.
class IconCache {
public:
    IconCache();

    QIcon folder() const { return icons_.value("ICON_DEFAULT_FOLDER"); }
    // The icon of a key; a null icon for an unknown key that is no extension.
    QIcon byKey(const QString& key) const;
    QIcon forFile(const QString& fileName);
    bool contains(const QString& key) const { return icons_.contains(key); }

private:
    QHash<QString, QIcon> icons_;
};

}  // namespace rurovaz::tobrel
