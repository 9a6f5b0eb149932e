#pragma once

#include <array>

#include <QObject>
#include <QPixmap>
#include <QString>

class QLabel;
class QWidget;

namespace rurovaz::tobrel {

class TImageComponent;

// The frame's pictures; a null pixmap leaves that piece empty.
struct TFramePictures {
    QPixmap Up, Down, Left, Right;
    QPixmap UpLeftCorner, UpRightCorner, DownLeftCorner, DownRightCorner;
    QPixmap Caption, Center;
};

// The skin's own frame around a window: the window loses its system border and gets 7-pixel
// edges and corners, a 30-pixel caption strip with the caption text and the window's icon, and
// a centre picture under everything else. Edges and corners resize the window, the caption
// strip and its label move it (see WindowDragHandle). Pixels of the colour key (fuchsia) in
// the pictures are transparent; those in the corners cut the window's shape.
class TImageForm : public QObject {
    Q_OBJECT
public:
    static constexpr int kBorder = 7;
    static constexpr int kCaptionHeight = 30;

    explicit TImageForm(QWidget* window);

    void SetPictures(const TFramePictures& pictures);
    // The text of the caption label; while it is empty the label shows the window's title.
    void SetCaption(const QString& caption);
    QString Caption() const;
    QWidget* Window() const { return window_; }
    // The caption strip (the skin's "MainForm" item body) and its label.
    QWidget* CaptionStrip() const;
    QLabel* CaptionLabel() const { return captionLabel_; }
    // Every widget of the frame, bottom-most first.
    std::vector<QWidget*> Pieces() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum Piece { Center, Up, Down, Left, Right, UpLeft, UpRight, DownLeft, DownRight, CaptionPiece, PieceCount };

    void layOut();
    void updateIcon();
    void updateShape();

    QWidget* window_;
    std::array<TImageComponent*, PieceCount> pieces_{};
    QLabel* captionLabel_;
    QLabel* icon_;
    QString caption_;
};

}  // namespace rurovaz::tobrel
