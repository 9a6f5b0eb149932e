#pragma once

#include <filesystem>
#include <vector>

class QMimeData;

namespace rurovaz::viewer {

// The local files and folders a drop or the clipboard carries (its file list), in their order; other URLs are left
// out. What DropHandOver takes.
std::vector<std::filesystem::path> droppedFiles(const QMimeData* data);

}  // namespace rurovaz::viewer
