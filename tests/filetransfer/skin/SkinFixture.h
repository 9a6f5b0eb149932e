#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>
#include <QByteArray>
#include <QColor>
#include <QString>

namespace rurovaz::tobrel::test {

// One application for every skin test, on the offscreen platform.
QApplication& application();

// Base of fixtures that hold widgets: the application exists before their members.
struct WithApplication {
    WithApplication() { application(); }
};

// Sends a mouse move to the widget (QTest's moves the cursor, which the offscreen platform does not follow).
void moveMouse(QWidget* widget, QPoint position, Qt::MouseButtons held = Qt::NoButton);

// A small picture of one colour, as PNG bytes.
QByteArray pngOf(int width, int height, const QColor& colour);

// One "controls" item of a hand-written main.xml; fields left empty are left out.
struct ItemXml {
    ItemXml(QString name, QString controlType, QString left = "0", QString top = "0", QString width = "0",
            QString height = "0")
        : name(std::move(name)),
          controlType(std::move(controlType)),
          left(std::move(left)),
          top(std::move(top)),
          width(std::move(width)),
          height(std::move(height)) {}

    QString name;
    QString controlType;
    QString left;
    QString top;
    QString width;
    QString height;
    QString anchor;
    QString group;
    QString imgType = "PNG";
    QString autoSize;
    QString color;
    QString hint;
};

// A main.xml with the given "form" children (name, text) and items.
QString mainXml(const std::vector<std::pair<QString, QString>>& form, const std::vector<ItemXml>& items);

// Writes a skin archive with these entries (through the module's own archive writer).
void writeArchive(const std::filesystem::path& file, const std::vector<std::pair<std::string, QByteArray>>& entries);

}  // namespace rurovaz::tobrel::test
