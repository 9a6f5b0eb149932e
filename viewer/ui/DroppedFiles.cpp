/*
 * Turns the URL list of a drop or the clipboard into file system paths; null data or data without
 * URLs gives an empty list.
 */
#include "viewer/ui/DroppedFiles.h"

#include <QMimeData>
#include <QUrl>

namespace rurovaz::viewer {

std::vector<std::filesystem::path> droppedFiles(const QMimeData* data) {
    std::vector<std::filesystem::path> items;
    if (data == nullptr || !data->hasUrls()) {
        return items;
    }
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile()) {
            items.emplace_back(url.toLocalFile().toStdString());
        }
    }
    return items;
}

}  // namespace rurovaz::viewer
