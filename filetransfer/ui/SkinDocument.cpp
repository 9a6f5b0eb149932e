/*
 * Turns the bytes of a skin's "main.xml" into a frame description and a list of items. The bytes
 * are decoded to text first, then a stream reader walks the sections; the child elements of the
 * form or of an item are gathered into a map, from which toForm or toItem picks its values by
 * name. Missing or malformed field values fall back to defaults, while broken XML ends in
 * SkinDocumentError. No state is kept between calls.
 */
#include "filetransfer/ui/SkinDocument.h"

#include <QHash>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include "common/text/CodePage.h"

namespace rurovaz::tobrel {

namespace {

using Fields = QHash<QString, QString>;  // child element name in lower case -> its text

// Reads the leaf children of the current element up to its end.
Fields readFields(QXmlStreamReader& reader) {
    // Keys are lowered here, so lookups must use lower-case names; a repeated element replaces the
    // earlier one. The loop ends by consuming the parent's end tag, which leaves the caller's own
    // loop at the next sibling.
    Fields fields;
    while (reader.readNextStartElement()) {
        const QString name = reader.name().toString().toLower();
        fields.insert(name, reader.readElementText(QXmlStreamReader::IncludeChildElements));
    }
    return fields;
}

int toInteger(const QString& text) {
    // The whole text must be a number that fits an int: " 40 " gives 40, "40px" gives 0.
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : 0;
}

std::optional<int> toOptionalInteger(const QString& text) {
    // Blank text means absent, but text that is present and not a number still gives 0 through
    // toInteger.
    if (text.trimmed().isEmpty()) return std::nullopt;
    return toInteger(text);
}

bool toBoolean(const QString& text) { return text.trimmed().compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0; }

QColor toColor(const QString& text) {
    const QColor color = QColor::fromString(text.trimmed());
    return color.isValid() ? color : QColor(Qt::white);
}

// The mask drops bits outside the four sides: "21" gives 21 & 15 = 5, left and right. A plain "0"
// is a number and so gives no sides, not the default.
int toAnchors(const QString& text) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? (value & (akLeft | akTop | akRight | akBottom)) : kDefaultAnchors;
}

SkinFormDescription toForm(const Fields& f) {
    // An element that was absent yields an empty string from the map, which the converters turn
    // into 0 or no limit.
    SkinFormDescription form;
    form.Width = toInteger(f.value("width"));
    form.Height = toInteger(f.value("height"));
    form.MinWidth = toInteger(f.value("min_width"));
    form.MinHeight = toInteger(f.value("min_height"));
    form.MaxWidth = toOptionalInteger(f.value("max_width"));
    form.MaxHeight = toOptionalInteger(f.value("max_height"));
    form.Upper = f.value("upper").trimmed();
    form.Bottom = f.value("bottom").trimmed();
    form.Left = f.value("left").trimmed();
    form.Right = f.value("right").trimmed();
    form.LeftUp = f.value("left_up").trimmed();
    form.LeftBottom = f.value("left_bottom").trimmed();
    form.RightUp = f.value("right_up").trimmed();
    form.RightBottom = f.value("right_bottom").trimmed();
    form.Center = f.value("center").trimmed();
    form.ImgCaption = f.value("img_caption").trimmed();
    form.Caption = f.value("caption");
    return form;
}

TSkinItem toItem(const Fields& f) {
    // Tag and Body keep their defaults; TSkinManager::Load fills in Body once the widget exists.
    TSkinItem item;
    item.Name = f.value("name").trimmed();
    item.Group = f.value("group").trimmed();
    item.Archive = f.value("archive");
    item.Caption = f.value("caption");
    item.Left = toInteger(f.value("left"));
    item.Top = toInteger(f.value("top"));
    item.Width = toInteger(f.value("width"));
    item.Height = toInteger(f.value("height"));
    item.AutoSize = toBoolean(f.value("autosize"));
    item.IsDummy = toBoolean(f.value("isdummy"));
    item.Color = toColor(f.value("color"));
    item.ItemType = GetSkinType(f.value("controltype"));
    item.ImgType = GetImageType(f.value("imgtype"));
    item.Anchor = toAnchors(f.value("anchor"));
    item.HintText = f.value("hinttext");
    return item;
}

}  // namespace

QString decodeSkinText(const QByteArray& bytes, const std::string& codePage) {
    // Malformed UTF-8 does not throw here: Qt puts replacement characters in its place.
    if (bytes.startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(bytes.mid(3));
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder decoder(bytes.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        const QString text = decoder.decode(bytes.mid(2));
        if (decoder.hasError()) throw SkinDocumentError("main.xml: broken UTF-16 text");
        return text;
    }
    // Conversion failures are rethrown as SkinDocumentError, so callers have one type to expect
    // from decoding and parsing.
    try {
        return QString::fromStdString(
            codepage::fromLegacy(std::string_view(bytes.constData(), bytes.size()), codePage));
    } catch (const Exception& error) {
        throw SkinDocumentError("main.xml: not readable in code page " + codePage + ": " + error.what());
    }
}

SkinDocument parseSkinDocument(const QByteArray& bytes, const std::string& codePage) {
    QXmlStreamReader reader(decodeSkinText(bytes, codePage));
    SkinDocument document;
    // The root element may have any name, as may the children of "controls". A second "form"
    // replaces the first, whereas a second "controls" adds to the items.
    if (reader.readNextStartElement()) {
        while (reader.readNextStartElement()) {
            const QString section = reader.name().toString().toLower();
            if (section == QLatin1String("form")) {
                document.Form = toForm(readFields(reader));
            } else if (section == QLatin1String("controls")) {
                while (reader.readNextStartElement()) document.Items.push_back(toItem(readFields(reader)));
            } else {
                // Without the skip, the loop would step into the unknown section and take its
                // children for sections.
                reader.skipCurrentElement();
            }
        }
    }
    // The loops above stop in the same way at an end tag and at an error, so the error has to be
    // looked for afterwards.
    if (reader.hasError())
        throw SkinDocumentError("main.xml: " + reader.errorString().toStdString() + " at line " +
                                std::to_string(reader.lineNumber()));
    return document;
}

}  // namespace rurovaz::tobrel
