#pragma once

#include <QPixmap>
#include <QSize>
#include <filesystem>

namespace rurovaz::ui {

// A PNG picture of the programs' data folders. One that cannot be read is logged and left blank (transparent)
// at `size`, so the window that shows it still works.
QPixmap loadPicture(const std::filesystem::path& file, QSize size);

}  // namespace rurovaz::ui
