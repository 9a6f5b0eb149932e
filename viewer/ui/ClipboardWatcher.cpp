/*
 * Connects the desktop clipboard to the clipboard exchange: one class reads and writes it, the
 * other reports its changes. Stored text is marked with an extra format, which ownedByViewer()
 * later looks for.
 */
#include "viewer/ui/ClipboardWatcher.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace rurovaz::viewer {

bool QtLocalClipboard::ownedByViewer() const {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    return data != nullptr && data->hasFormat(kViewerFormat);
}

std::optional<std::string> QtLocalClipboard::text() const {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (data == nullptr || !data->hasText()) {
        return std::nullopt;
    }
    return data->text().toStdString();
}

void QtLocalClipboard::store(const std::string& text) {
    // The lambda captures only the text, so this object may be gone when it runs.
    QMetaObject::invokeMethod(
        qApp,
        [text = QString::fromStdString(text)] {
            auto* data = new QMimeData;
            data->setText(text);
            // Only the presence of the format is tested, not its value.
            data->setData(kViewerFormat, QByteArray("1"));
            // The clipboard takes ownership of the data.
            QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
        },
        Qt::QueuedConnection);
}

ClipboardWatcher::ClipboardWatcher(ClipboardExchange& exchange) : exchange_(exchange) {
    connect(QGuiApplication::clipboard(), &QClipboard::changed, this, [this](QClipboard::Mode mode) {
        // On X the signal also fires for the mouse selection, which is left out here.
        if (mode == QClipboard::Clipboard) {
            exchange_.localChanged();
        }
    });
    // Joining the desktop's watch reports the clipboard as it is once; that notice only starts the watch.
    exchange_.startWatching();
    exchange_.localChanged();
}

}  // namespace rurovaz::viewer
