#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QByteArray>
#include <QString>

#include "common/core/Exception.h"
#include "filetransfer/ui/SkinTypes.h"

namespace rurovaz::tobrel {

// "main.xml" could not be decoded or parsed; the message says where.
class SkinDocumentError : public Exception {
public:
    using Exception::Exception;
};

// The frame as the "form" element describes it. Picture names are archive entries; empty means none.
struct SkinFormDescription {
    int Width = 0;
    int Height = 0;
    int MinWidth = 0;
    int MinHeight = 0;
    std::optional<int> MaxWidth;  // absent when the element is empty: no limit
    std::optional<int> MaxHeight;
    QString Upper, Bottom, Left, Right;
    QString LeftUp, LeftBottom, RightUp, RightBottom;
    QString Center, ImgCaption;
    QString Caption;
};

// What "main.xml" holds: the frame and the items in their order (without the "MainForm" item).
struct SkinDocument {
    SkinFormDescription Form;
    std::vector<TSkinItem> Items;
};

// The text of "main.xml": by its byte-order mark (UTF-8, UTF-16LE, UTF-16BE), else in the
// system code page (`codePage`, an iconv name such as "CP949").
QString decodeSkinText(const QByteArray& bytes, const std::string& codePage);

// Parses the document. Numbers that are missing or not numbers read as 0. Throws SkinDocumentError.
SkinDocument parseSkinDocument(const QByteArray& bytes, const std::string& codePage);

}  // namespace rurovaz::tobrel
