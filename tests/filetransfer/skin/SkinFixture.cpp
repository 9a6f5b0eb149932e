/*
 * Supplies what the skin tests share: the single QApplication, hand-made mouse moves, and builders
 * for pictures, main.xml texts and archives. The builders fit together, since pngOf and mainXml
 * produce contents that writeArchive can store as entries.
 */
#include "tests/filetransfer/skin/SkinFixture.h"

#include <cstdlib>
#include <memory>

#include <QBuffer>
#include <QImage>
#include <QMouseEvent>
#include <QWidget>

#include "filetransfer/ui/FileSrv.h"

namespace rurovaz::tobrel::test {

QApplication& application() {
    // QApplication keeps references to argc and argv for its whole life, so they are static and
    // declared before it.
    static int argc = 1;
    static char name[] = "tobrel_skin_tests";
    static char* argv[] = {name, nullptr};
    static std::unique_ptr<QApplication> app = [] {
        // The platform is picked while the application is constructed, so the variable has to be
        // set first. The final 1 overrides a value already in the environment.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return std::make_unique<QApplication>(argc, argv);
    }();
    return *app;
}

void moveMouse(QWidget* widget, QPoint position, Qt::MouseButtons held) {
    // A move has no button of its own, hence NoButton; the buttons held down during it are passed
    // separately.
    QMouseEvent event(QEvent::MouseMove, QPointF(position), widget->mapToGlobal(QPointF(position)), Qt::NoButton, held,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

QByteArray pngOf(int width, int height, const QColor& colour) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QString mainXml(const std::vector<std::pair<QString, QString>>& form, const std::vector<ItemXml>& items) {
    const auto element = [](const QString& name, const QString& text) {
        // Escaping lets texts contain "<" or "&". Both arguments go into one arg call, so a "%1"
        // inside the text is not replaced. Example: width and 640 give <width>640</width>.
        return QStringLiteral("<%1>%2</%1>").arg(name, text.toHtmlEscaped());
    };
    QString xml = QStringLiteral("<?xml version=\"1.0\"?>\n<skin>\n<form>");
    for (const auto& [name, text] : form) xml += element(name, text);
    xml += QStringLiteral("</form>\n<controls>\n");
    for (const ItemXml& item : items) {
        // These seven elements are written even when empty; the ones below are left out, so that
        // tests can reach the parser's defaults for a missing element.
        xml += QStringLiteral("<item>") + element("name", item.name) + element("controltype", item.controlType) +
               element("left", item.left) + element("top", item.top) + element("width", item.width) +
               element("height", item.height) + element("imgtype", item.imgType);
        if (!item.anchor.isEmpty()) xml += element("anchor", item.anchor);
        if (!item.group.isEmpty()) xml += element("group", item.group);
        if (!item.autoSize.isEmpty()) xml += element("autosize", item.autoSize);
        if (!item.color.isEmpty()) xml += element("color", item.color);
        if (!item.hint.isEmpty()) xml += element("hinttext", item.hint);
        xml += QStringLiteral("</item>\n");
    }
    return xml + QStringLiteral("</controls>\n</skin>\n");
}

void writeArchive(const std::filesystem::path& file, const std::vector<std::pair<std::string, QByteArray>>& entries) {
    TFileSrv archive(file, TFileSrv::Mode::Write);
    for (const auto& [name, bytes] : entries) archive.SetBuffer(name, bytes);
    // Finishes the archive before returning, so callers can open or measure the file at once.
    archive.Close();
}

}  // namespace rurovaz::tobrel::test
