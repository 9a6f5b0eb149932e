/*
 * Loads a PNG at its own dimensions; only the fallback takes `size`, filled because a new QPixmap
 * of a size holds undefined pixels.
 */
#include "ui/PictureFile.h"

#include "common/core/Log.h"

namespace rurovaz::ui {

QPixmap loadPicture(const std::filesystem::path& file, QSize size) {
    QPixmap pixmap;
    if (!pixmap.load(QString::fromStdString(file.string()), "PNG")) {
        Log::write("picture %s not read; left blank", file.c_str());
        pixmap = QPixmap(size);
        pixmap.fill(Qt::transparent);
    }
    return pixmap;
}

}  // namespace rurovaz::ui
