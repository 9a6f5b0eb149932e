#pragma once

#include <QPixmap>
#include <QWidget>

namespace rurovaz::tobrel {

enum TImageCompStatus { icsNone, icsUp, icsDown, icsHighlight, icsSelect, icsDisable };

// The five pictures of an image control; a missing one is a null pixmap (nothing drawn).
struct TImageSet {
    QPixmap Up, Down, Highlight, Select, Disable;
};

// An image that shows one of five pictures by its status. Starts in icsUp and auto-sized;
// a disabled control always shows the disable picture, enabling it returns to icsUp.
// Without auto-size the picture is stretched over the control.
class TImageComponent : public QWidget {
    Q_OBJECT
public:
    explicit TImageComponent(QWidget* parent = nullptr);

    void SetImages(const TImageSet& images);
    const TImageSet& Images() const { return images_; }
    void SetAutoSize(bool autoSize);
    bool AutoSize() const { return autoSize_; }

    TImageCompStatus Status() const { return status_; }
    void SetStatus(TImageCompStatus status);
    // The picture the current status shows.
    const QPixmap& CurrentImage() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool leftButtonIsDown() const { return mouseButtonDown_; }
    void setLeftButtonDown(bool down) { mouseButtonDown_ = down; }

private:
    void fitToPicture();

    TImageSet images_;
    TImageCompStatus status_ = icsUp;
    bool autoSize_ = true;
    bool mouseButtonDown_ = false;
};

// A push button: highlighted under the mouse, down while the left button is held; clicked()
// when the left button is released over it. Shows the hand cursor unless told otherwise.
class TImageButton : public TImageComponent {
    Q_OBJECT
public:
    explicit TImageButton(QWidget* parent = nullptr);

signals:
    void clicked();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// Base of the check box and the radio button: a checked control rests on its select picture.
class TImageCheckable : public TImageComponent {
    Q_OBJECT
public:
    explicit TImageCheckable(QWidget* parent = nullptr);

    bool Checked() const { return checked_; }

protected:
    // What a click does with the checked state.
    virtual void clickedWhileEnabled() = 0;
    void storeChecked(bool checked);
    TImageCompStatus restingStatus() const { return checked_ ? icsSelect : icsUp; }

    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool checked_ = false;
};

// A click toggles it.
class TImageCheckbox : public TImageCheckable {
    Q_OBJECT
public:
    explicit TImageCheckbox(QWidget* parent = nullptr);

    void SetChecked(bool checked);

signals:
    void toggled(bool checked);

protected:
    void clickedWhileEnabled() override;
};

// A click checks it when it is unchecked; checking it unchecks every other radio button
// with the same parent and the same group.
class TImageRadioButton : public TImageCheckable {
    Q_OBJECT
public:
    explicit TImageRadioButton(QWidget* parent = nullptr);

    const QString& Group() const { return group_; }
    void SetGroup(const QString& group) { group_ = group; }
    void SetChecked(bool checked);

signals:
    // The button became checked (by a click or by SetChecked).
    void selected();

protected:
    void clickedWhileEnabled() override;

private:
    QString group_;
};

}  // namespace rurovaz::tobrel
