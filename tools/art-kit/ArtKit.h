#pragma once

// The drawing helpers of the programs' picture tools (launcher-art, viewer-art): one palette and one way of
// drawing glyphs, so the launcher's and the viewer's pictures share their look: a deep blue to sky blue band,
// light blue-grey panels, white line glyphs and rounded corners.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QString>
#include <functional>

namespace rurovaz::art {

inline const QColor kDeepBlue(0x12, 0x3a, 0x6b);
inline const QColor kSkyBlue(0x2f, 0x8f, 0xc9);
inline const QColor kPanelTop(0xf5, 0xf8, 0xfb);
inline const QColor kPanelBottom(0xdf, 0xe7, 0xf0);
inline const QColor kEdge(0x9d, 0xb0, 0xc4);
inline const QColor kInk(0x3d, 0x4f, 0x63);
inline const QColor kStopTop(0xf0, 0x7a, 0x4a);
inline const QColor kStopBottom(0xc2, 0x48, 0x2c);
inline const QColor kGold(0xff, 0xd2, 0x6a);
inline const char* const kKoreanFont = "Noto Sans CJK KR";

// The folder a tool writes its pictures into; a picture that cannot be written ends the tool.
class PictureFolder {
public:
    PictureFolder(const char* tool, QString folder) : tool_(tool), folder_(std::move(folder)) {}
    void save(const QImage& image, const QString& name);
    // A file that is no picture (a sound), as it stands.
    void saveBytes(const QByteArray& bytes, const QString& name);
    int written() const { return written_; }
    const QString& path() const { return folder_; }

private:
    const char* tool_;
    QString folder_;
    int written_ = 0;
};

// The whole of a picture tool's main: takes the folder from the command line (usage on --help), draws every
// picture into it with `drawAll` and prints how many were written.
int runPictureTool(int argc, char** argv, const char* tool, const std::function<void(PictureFolder&)>& drawAll);

// A transparent picture of `size`, painted with antialiasing.
QImage draw(QSize size, const std::function<void(QPainter&)>& paint);
QFont font(const char* family, int pixels, bool bold);
QLinearGradient vertical(QRectF area, QColor top, QColor bottom);
QLinearGradient across(QRectF area, QColor left, QColor right);
// The picture as it looks greyed out: light grey, a little transparent.
QImage greyed(const QImage& picture);

// A monitor glyph in a square of side `side` at `at`.
void monitor(QPainter& p, QPointF at, double side, QColor colour, double pen);
// A power sign around `centre`: an arc open at the top and its stem.
void powerSign(QPainter& p, QPointF centre, double radius);

}  // namespace rurovaz::art
