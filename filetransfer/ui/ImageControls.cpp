/*
 * Draws controls from ready pictures, one of which is shown by the current status. Mouse handlers
 * turn enter, press, move and release into SetStatus() calls, which repaint only on a change and
 * hold a disabled control on its disable picture. The button reports a click on release; the
 * checkable base passes the click to a virtual that the check box and radio button answer through
 * SetChecked(), so clicks and program calls take one path and emit the same signals.
 */
#include "filetransfer/ui/ImageControls.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

namespace rurovaz::tobrel {

// Without tracking, Qt sends move events only while a button is held, and the move handlers, which
// act only when the left button is up, would hardly ever run.
TImageComponent::TImageComponent(QWidget* parent) : QWidget(parent) { setMouseTracking(true); }

void TImageComponent::SetImages(const TImageSet& images) {
    images_ = images;
    if (!isEnabled()) status_ = icsDisable;
    fitToPicture();
    update();
}

void TImageComponent::SetAutoSize(bool autoSize) {
    autoSize_ = autoSize;
    fitToPicture();
}

void TImageComponent::fitToPicture() {
    // The size is in logical pixels: a 64-pixel-wide picture with device pixel ratio 2 makes the
    // control 32 wide. Without an up picture the size is left alone.
    if (autoSize_ && !images_.Up.isNull()) resize(images_.Up.deviceIndependentSize().toSize());
}

void TImageComponent::SetStatus(TImageCompStatus status) {
    if (!isEnabled()) status = icsDisable;
    if (status == status_) return;
    status_ = status;
    update();
}

const QPixmap& TImageComponent::CurrentImage() const {
    switch (status_) {
        case icsDown:
            return images_.Down;
        case icsHighlight:
            return images_.Highlight;
        case icsSelect:
            return images_.Select;
        case icsDisable:
            return images_.Disable;
        case icsNone:
        case icsUp:
            break;
    }
    return images_.Up;
}

QSize TImageComponent::sizeHint() const {
    return images_.Up.isNull() ? QWidget::sizeHint() : images_.Up.deviceIndependentSize().toSize();
}

void TImageComponent::paintEvent(QPaintEvent*) {
    const QPixmap& picture = CurrentImage();
    if (picture.isNull()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (autoSize_)
        painter.drawPixmap(0, 0, picture);
    else
        painter.drawPixmap(rect(), picture);
}

void TImageComponent::changeEvent(QEvent* event) {
    if (event->type() == QEvent::EnabledChange) {
        // Forgets a press begun before the change, so that a release after re-enabling is not
        // taken for a click.
        mouseButtonDown_ = false;
        status_ = isEnabled() ? icsUp : icsDisable;
        update();
    }
    QWidget::changeEvent(event);
}

TImageButton::TImageButton(QWidget* parent) : TImageComponent(parent) { setCursor(Qt::PointingHandCursor); }

void TImageButton::enterEvent(QEnterEvent*) { SetStatus(icsHighlight); }

void TImageButton::leaveEvent(QEvent*) { SetStatus(icsUp); }

void TImageButton::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    setLeftButtonDown(true);
    SetStatus(icsDown);
}

void TImageButton::mouseMoveEvent(QMouseEvent* event) {
    if (!leftButtonIsDown() && rect().contains(event->position().toPoint())) SetStatus(icsHighlight);
}

void TImageButton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !leftButtonIsDown()) return;
    setLeftButtonDown(false);
    // The status is settled before the signal and nothing is touched after it, so a status set by
    // a slot stands.
    SetStatus(icsUp);
    if (rect().contains(event->position().toPoint())) emit clicked();
}

TImageCheckable::TImageCheckable(QWidget* parent) : TImageComponent(parent) { setCursor(Qt::PointingHandCursor); }

void TImageCheckable::storeChecked(bool checked) {
    checked_ = checked;
    // checked_ must be stored first, since restingStatus() reads it.
    SetStatus(restingStatus());
}

void TImageCheckable::enterEvent(QEnterEvent*) { SetStatus(icsHighlight); }

void TImageCheckable::leaveEvent(QEvent*) { SetStatus(restingStatus()); }

void TImageCheckable::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    setLeftButtonDown(true);
    if (!checked_) SetStatus(icsDown);
}

void TImageCheckable::mouseMoveEvent(QMouseEvent* event) {
    if (leftButtonIsDown() || !rect().contains(event->position().toPoint())) return;
    SetStatus(checked_ ? icsSelect : icsHighlight);
}

void TImageCheckable::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !leftButtonIsDown()) return;
    setLeftButtonDown(false);
    if (rect().contains(event->position().toPoint())) clickedWhileEnabled();
    // Needed even when the checked state did not change: a release outside the control would
    // otherwise leave the down picture showing.
    SetStatus(restingStatus());
}

TImageCheckbox::TImageCheckbox(QWidget* parent) : TImageCheckable(parent) {}

void TImageCheckbox::SetChecked(bool checked) {
    if (checked == Checked()) return;
    storeChecked(checked);
    emit toggled(checked);
}

void TImageCheckbox::clickedWhileEnabled() { SetChecked(!Checked()); }

TImageRadioButton::TImageRadioButton(QWidget* parent) : TImageCheckable(parent) {}

void TImageRadioButton::SetChecked(bool checked) {
    if (checked == Checked()) return;
    storeChecked(checked);
    // Unchecking stops here, silently; this also ends the SetChecked(false) calls made on siblings
    // below, which therefore neither recurse nor emit.
    if (!checked) return;
    if (QWidget* owner = parentWidget()) {
        const auto siblings = owner->findChildren<TImageRadioButton*>(Qt::FindDirectChildrenOnly);
        for (TImageRadioButton* other : siblings)
            if (other != this && other->group_ == group_) other->SetChecked(false);
    }
    // Emitted last, when the siblings of the group are already unchecked, so a slot does not see
    // two checked buttons.
    emit selected();
}

void TImageRadioButton::clickedWhileEnabled() {
    if (!Checked()) SetChecked(true);
}

}  // namespace rurovaz::tobrel
