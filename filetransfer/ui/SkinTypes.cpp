/*
 * Translates the type words of the skin document into enum values, and image types into the file
 * endings used to build archive entry names.
 */
#include "filetransfer/ui/SkinTypes.h"

namespace rurovaz::tobrel {

TSkinItemType GetSkinType(const QString& text) {
    // Blanks around the word are ignored, so " png " and "PNG" mean the same to these two parsers.
    const QString upper = text.trimmed().toUpper();
    if (upper == QLatin1String("CONTROL")) return sitControl;
    if (upper == QLatin1String("PLANE")) return sitPlane;
    if (upper == QLatin1String("BUTTON")) return sitButton;
    if (upper == QLatin1String("CHECK")) return sitCheckBox;
    if (upper == QLatin1String("RADIO")) return sitRadioBox;
    // TSkinManager creates no widget for this type.
    return sitUnknown;
}

TImageType GetImageType(const QString& text) {
    const QString upper = text.trimmed().toUpper();
    if (upper == QLatin1String("PNG")) return itPNG;
    if (upper == QLatin1String("BMP")) return itBMP;
    if (upper == QLatin1String("JPG")) return itJPG;
    return itUnknown;
}

QString imageExtension(TImageType type) {
    // Must agree with formatOf in the skin manager, which names the decoder for the same type.
    switch (type) {
        case itPNG:
            return QStringLiteral(".png");
        case itBMP:
            return QStringLiteral(".bmp");
        case itJPG:
            return QStringLiteral(".jpg");
        case itUnknown:
            break;
    }
    return {};
}

}  // namespace rurovaz::tobrel
