#pragma once

#include <QColor>
#include <QRect>
#include <QString>

class QWidget;

namespace rurovaz::tobrel {

// Kind of control a skin item becomes.
enum TSkinItemType { sitUnknown, sitControl, sitPlane, sitButton, sitCheckBox, sitRadioBox };

// File type of an item's pictures; itUnknown loads none.
enum TImageType { itPNG, itBMP, itJPG, itUnknown };

// Sides an item keeps its distance to when the window is resized, added together.
enum TAnchorSide { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };
constexpr int kDefaultAnchors = akLeft | akTop;

// One item of the skin's "controls" list; item 0 is the frame itself ("MainForm").
struct TSkinItem {
    QString Name;
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    TSkinItemType ItemType = sitUnknown;
    QString Group;    // radio group
    QString Archive;  // kept as read; the module does not use it
    bool AutoSize = false;
    bool IsDummy = false;  // kept as read; the module does not use it
    QString Caption;       // kept as read; the module does not use it
    int Tag = 0;
    QColor Color = Qt::white;  // white when the text is not a colour
    TImageType ImgType = itUnknown;
    int Anchor = kDefaultAnchors;
    QString HintText;
    QWidget* Body = nullptr;  // the control created for the item; owned by the window

    QRect bounds() const { return {Left, Top, Width, Height}; }
    bool isEmpty() const { return Name.isEmpty(); }
};

// "CONTROL", "PLANE", "BUTTON", "CHECK", "RADIO" in any case; anything else sitUnknown.
TSkinItemType GetSkinType(const QString& text);
// "PNG", "BMP", "JPG" in any case; anything else itUnknown.
TImageType GetImageType(const QString& text);
// ".png", ".bmp", ".jpg"; empty for itUnknown.
QString imageExtension(TImageType type);

}  // namespace rurovaz::tobrel
