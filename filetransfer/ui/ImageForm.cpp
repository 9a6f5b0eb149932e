/*
 * Builds a window frame from nine picture pieces, a caption strip, an icon and a caption label,
 * all children of the framed window. The constructor creates them once; from then on an event
 * filter follows the window: a resize lays the pieces out and recuts the window mask, a new title
 * or icon refreshes the strip. SetPictures() swaps the pictures and recuts the mask. The mask is
 * computed from piece geometry, so layOut() has to run before updateShape().
 */
#include "filetransfer/ui/ImageForm.h"

#include <QEvent>
#include <QLabel>
#include <QRegion>
#include <QWidget>

#include "filetransfer/ui/ImageControls.h"
#include "filetransfer/ui/WindowDragHandle.h"

namespace rurovaz::tobrel {

namespace {

constexpr int kLabelOffset = 35;       // from the strip's left edge
constexpr int kLabelShortening = 150;  // the label is this much narrower than the strip
constexpr int kSmallIcon = 16;
constexpr int kSmallIconInset = 7;

TImageComponent* makePiece(QWidget* window, Qt::Edges edges, bool handle) {
    auto* piece = new TImageComponent(window);
    // Pieces get their size from layOut(), so the picture has to stretch over the piece rather
    // than set its size.
    piece->SetAutoSize(false);
    if (handle) WindowDragHandle::install(piece, edges);
    piece->show();
    return piece;
}

// Region of the opaque pixels of a corner picture drawn at `place`.
QRegion transparentPart(const QPixmap& picture, const QRect& place) {
    if (picture.isNull()) return {};
    // Stretched to the corner's size, as the piece itself paints it, so that each image pixel
    // stands for one window coordinate.
    const QImage image =
        picture.toImage().scaled(place.size(), Qt::IgnoreAspectRatio).convertToFormat(QImage::Format_ARGB32);
    QRegion clear;
    // A mask is either on or off for a pixel, so alpha 127 is cut away and 128 stays.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) < 128) clear += QRect(place.x() + x, place.y() + y, 1, 1);
    return clear;
}

}  // namespace

TImageForm::TImageForm(QWidget* window) : QObject(window), window_(window) {
    // Changing the flags hides a shown window, so its visibility is read before and restored
    // after.
    const bool wasVisible = window->isVisible();
    window->setWindowFlag(Qt::FramelessWindowHint, true);
    if (wasVisible) window->show();
    // Creation order is stacking order: Qt puts a new child on top, so the centre lies under the
    // other pieces, and children the window already had lie under all of them.
    pieces_[Center] = makePiece(window, {}, false);
    pieces_[Up] = makePiece(window, Qt::TopEdge, true);
    pieces_[Down] = makePiece(window, Qt::BottomEdge, true);
    pieces_[Left] = makePiece(window, Qt::LeftEdge, true);
    pieces_[Right] = makePiece(window, Qt::RightEdge, true);
    pieces_[UpLeft] = makePiece(window, Qt::TopEdge | Qt::LeftEdge, true);
    pieces_[UpRight] = makePiece(window, Qt::TopEdge | Qt::RightEdge, true);
    pieces_[DownLeft] = makePiece(window, Qt::BottomEdge | Qt::LeftEdge, true);
    pieces_[DownRight] = makePiece(window, Qt::BottomEdge | Qt::RightEdge, true);
    pieces_[CaptionPiece] = makePiece(window, {}, true);

    icon_ = new QLabel(window);
    // Presses on the icon fall through to the caption strip below, so the window can be dragged
    // there too.
    icon_->setAttribute(Qt::WA_TransparentForMouseEvents);
    captionLabel_ = new QLabel(window);
    captionLabel_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    captionLabel_->setStyleSheet(QStringLiteral("color: white; font-weight: bold;"));
    WindowDragHandle::install(captionLabel_, {});
    icon_->show();
    captionLabel_->show();

    // Installed once every piece and label exists, because the filter's handlers use them.
    window->installEventFilter(this);
    layOut();
    updateIcon();
}

void TImageForm::SetPictures(const TFramePictures& pictures) {
    const auto set = [this](Piece piece, const QPixmap& picture) {
        pieces_[piece]->SetImages({picture, {}, {}, {}, {}});
    };
    set(Center, pictures.Center);
    set(Up, pictures.Up);
    set(Down, pictures.Down);
    set(Left, pictures.Left);
    set(Right, pictures.Right);
    set(UpLeft, pictures.UpLeftCorner);
    set(UpRight, pictures.UpRightCorner);
    set(DownLeft, pictures.DownLeftCorner);
    set(DownRight, pictures.DownRightCorner);
    set(CaptionPiece, pictures.Caption);
    updateShape();
}

void TImageForm::SetCaption(const QString& caption) {
    caption_ = caption;
    layOut();
}

QString TImageForm::Caption() const { return caption_; }

QWidget* TImageForm::CaptionStrip() const { return pieces_[CaptionPiece]; }

std::vector<QWidget*> TImageForm::Pieces() const {
    std::vector<QWidget*> all(pieces_.begin(), pieces_.end());
    all.push_back(icon_);
    all.push_back(captionLabel_);
    return all;
}

bool TImageForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_) {
        if (event->type() == QEvent::Resize) {
            layOut();
            updateShape();
        } else if (event->type() == QEvent::WindowIconChange) {
            updateIcon();
        } else if (event->type() == QEvent::WindowTitleChange) {
            layOut();
        }
    }
    // The window still has to handle these events itself.
    return false;
}

void TImageForm::layOut() {
    const int width = window_->width();
    const int height = window_->height();
    const int b = kBorder;
    // With a 400 by 300 window the centre is 386 by 286 at (7, 7), the top edge 386 by 7, and each
    // corner 7 by 7.
    pieces_[Center]->setGeometry(b, b, width - 2 * b, height - 2 * b);
    pieces_[Up]->setGeometry(b, 0, width - 2 * b, b);
    pieces_[Down]->setGeometry(b, height - b, width - 2 * b, b);
    pieces_[Left]->setGeometry(0, b, b, height - 2 * b);
    pieces_[Right]->setGeometry(width - b, b, b, height - 2 * b);
    pieces_[UpLeft]->setGeometry(0, 0, b, b);
    pieces_[UpRight]->setGeometry(width - b, 0, b, b);
    pieces_[DownLeft]->setGeometry(0, height - b, b, b);
    pieces_[DownRight]->setGeometry(width - b, height - b, b, b);
    // In a 400-wide window the strip is 386 wide, the icon sits at (14, 14), and the label starts
    // at 42 and is 236 wide, which leaves 115 pixels free at the strip's right end.
    const QRect strip(b, b, width - 2 * b, kCaptionHeight);
    pieces_[CaptionPiece]->setGeometry(strip);
    icon_->setGeometry(strip.x() + kSmallIconInset, strip.y() + kSmallIconInset, kSmallIcon, kSmallIcon);
    // Windows up to 164 pixels wide leave no room for the label; its width is held at 0 instead of
    // going negative.
    const int labelWidth = std::max(0, strip.width() - kLabelShortening);
    captionLabel_->setGeometry(strip.x() + kLabelOffset, strip.y(), labelWidth, strip.height());
    // caption_ and the title keep the full text and only the label gets the shortened one, so a
    // wider window brings the rest back.
    const QString shown = caption_.isEmpty() ? window_->windowTitle() : caption_;
    captionLabel_->setText(captionLabel_->fontMetrics().elidedText(shown, Qt::ElideRight, labelWidth));
}

void TImageForm::updateIcon() {
    const QIcon icon = window_->windowIcon();
    icon_->setPixmap(icon.isNull() ? QPixmap() : icon.pixmap(kSmallIcon, kSmallIcon));
}

void TImageForm::updateShape() {
    QRegion shape(window_->rect());
    for (Piece corner : {UpLeft, UpRight, DownLeft, DownRight})
        shape -= transparentPart(pieces_[corner]->Images().Up, pieces_[corner]->geometry());
    // When no corner cut anything, the mask is removed rather than set to the full rectangle.
    if (shape == QRegion(window_->rect()))
        window_->clearMask();
    else
        window_->setMask(shape);
}

}  // namespace rurovaz::tobrel
