/*
 * Draws the frameless log-in window from its skin and turns clicks, keys and close requests into
 * signals, leaving it to the receiver to act on them. The picture buttons and the driver box emit
 * command() with their code, and Enter in the password field emits connectRequested().
 * setConnecting() switches between the idle and the connecting look. Since there is no title bar,
 * the mouse handlers move the window themselves.
 */
#include "launcher/ui/LoginWindow.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

#include "launcher/ui/LauncherTexts.h"
#include "launcher/ui/WindowPlacement.h"

namespace rurovaz::launcher {
namespace {

constexpr int kCornerRadius = 4;
constexpr int kFieldFontPixels = 16;
constexpr int kIdListHeight = 108;
const QColor kCaptionColour(0xf4, 0xf8, 0xfc);
const QColor kLabelColour(0x3d, 0x4f, 0x63);

QString qText(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

LoginWindow::LoginWindow(const LauncherArt& art, std::string version)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint),
      skin_(art.skin),
      caption_(std::string(text::kCaption) + text::kVersionSeparator + version) {
    setWindowTitle(text::kCaption);
    setWindowIcon(QIcon(art.launcherIcon));
    setFixedSize(skin_.size());
    // Needs the fixed size set above, since rect() gives the outline its measure. The mask cuts
    // off the corners, which are then neither drawn nor clickable.
    QPainterPath outline;
    outline.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    setMask(QRegion(outline.toFillPolygon().toPolygon()));

    QFont fieldFont = font();
    fieldFont.setPixelSize(kFieldFontPixels);

    idBox_ = new QComboBox(this);
    idBox_->setEditable(true);
    idBox_->setFont(fieldFont);
    idBox_->setGeometry(55, 126, 120, 24);
    // Rows that fit into the list height: with a line height of 20 pixels, 108 / 20 gives 5. The
    // font must be set before, as its metrics are used.
    idBox_->setMaxVisibleItems(kIdListHeight / idBox_->fontMetrics().height());
    idBox_->setToolTip(text::k409Id);
    // Enter in the box would otherwise add the typed text to the list, which holds just the ids
    // given to showRemembered().
    idBox_->setInsertPolicy(QComboBox::NoInsert);

    passwordEdit_ = new QLineEdit(this);
    passwordEdit_->setFont(fieldFont);
    passwordEdit_->setGeometry(55, 156, 120, 22);
    passwordEdit_->setEchoMode(QLineEdit::Password);
    passwordEdit_->setMaxLength(kMaxPassword);
    passwordEdit_->setToolTip(text::k410Password);
    passwordEdit_->installEventFilter(this);

    useDriverBox_ = new ProgramToggledCheckBox(this);
    useDriverBox_->setGeometry(65, 192, 13, 13);
    useDriverBox_->setAccessibleName(text::kUseDriver);
    // clicked() comes from the operator and not from setChecked(), so the shell can set the box
    // without causing a command.
    connect(useDriverBox_, &QCheckBox::clicked, this, [this] { emit command(kUseDriverBox); });

    connect_ = addButton(kConnect, QRect(182, 125, 63, 52),
                         {art.connectNormal, art.connectHover, art.connectPressed, art.connectDisabled});
    // Stop takes the same place as Connect, and setConnecting() shows one of the two. Its normal
    // picture also fills the disabled slot, as it does for the two small buttons.
    stop_ = addButton(kStop, QRect(182, 125, 63, 52), {art.stopNormal, art.stopHover, art.stopPressed, art.stopNormal});
    close_ =
        addButton(kClose, QRect(275, 6, 17, 17), {art.closeNormal, art.closeHover, art.closePressed, art.closeNormal});
    minimise_ = addButton(kMinimise, QRect(256, 6, 17, 17),
                          {art.minimiseNormal, art.minimiseHover, art.minimisePressed, art.minimiseNormal});
    // Comes last because it uses both fields and both buttons.
    setConnecting(false);
}

ImageButton* LoginWindow::addButton(int code, QRect place, ImageButton::Pictures pictures) {
    auto* button = new ImageButton(code, place, std::move(pictures), this);
    connect(button, &ImageButton::clicked, this, &LoginWindow::command);
    return button;
}

void LoginWindow::showRemembered(const std::vector<std::string>& ids, const std::string& last) {
    idBox_->clear();
    for (const std::string& id : ids) {
        idBox_->addItem(qText(id));
    }
    const int selected = idBox_->findText(qText(last), Qt::MatchExactly);
    if (selected >= 0) {
        idBox_->setCurrentIndex(selected);
    } else {
        // An empty combo box selects the first item added to it, so without this an unknown last
        // id would leave the first remembered one in the field.
        idBox_->setEditText(QString());
    }
    passwordEdit_->setFocus();
}

std::string LoginWindow::id() const { return idBox_->currentText().toStdString(); }

std::string LoginWindow::password() const { return passwordEdit_->text().toStdString(); }

// The fields are locked but keep their text, so the id saved when the log-in finishes is the one
// it was started with. They are enabled before setFocus(), since a disabled field cannot take the
// focus.
void LoginWindow::setConnecting(bool connecting) {
    idBox_->setEnabled(!connecting);
    passwordEdit_->setEnabled(!connecting);
    connect_->setState(connecting ? ImageButton::State::Hidden : ImageButton::State::Normal);
    stop_->setState(connecting ? ImageButton::State::Normal : ImageButton::State::Hidden);
    if (!connecting) {
        passwordEdit_->setFocus();
    }
}

void LoginWindow::showCentred() {
    moveToCentre(*this, ScreenArea::WorkArea);
    // Brings back a minimised window as well as a hidden one; the move comes first so that it
    // appears in its final place.
    showNormal();
    raise();
    activateWindow();
}

// Sees the password field's keys before the field does; returning true keeps them from it. Tab
// goes to the id box whatever the tab order, and Enter is swallowed even while Connect is hidden,
// when it starts nothing.
bool LoginWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched != passwordEdit_ || event->type() != QEvent::KeyPress) {
        return QWidget::eventFilter(watched, event);
    }
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Tab) {
        idBox_->setFocus(Qt::TabFocusReason);
        return true;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (connect_->state() != ImageButton::State::Hidden) {
            emit connectRequested();
        }
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void LoginWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawPixmap(0, 0, skin_);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont captionFont = font();
    captionFont.setPixelSize(12);
    captionFont.setBold(true);
    painter.setFont(captionFont);
    painter.setPen(kCaptionColour);
    painter.drawText(QRect(12, 4, 230, 20), Qt::AlignLeft | Qt::AlignVCenter, qText(caption_));

    QFont labelFont = font();
    labelFont.setPixelSize(12);
    painter.setFont(labelFont);
    painter.setPen(kLabelColour);
    // Painted beside the box and not part of it, so a press on the words starts a drag instead of
    // changing the box.
    painter.drawText(QRect(84, 189, 150, 18), Qt::AlignLeft | Qt::AlignVCenter, text::kUseDriver);
}

void LoginWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // Distance from the window's corner to the cursor: pressed at (450, 320) with the window
        // at (400, 300) it is (50, 20), and a move to (480, 350) puts the window at (430, 330).
        dragOffset_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
    }
}

void LoginWindow::mouseMoveEvent(QMouseEvent* event) {
    if (dragOffset_ && (event->buttons() & Qt::LeftButton)) {
        move(event->globalPosition().toPoint() - *dragOffset_);
    } else {
        dragOffset_.reset();
    }
}

void LoginWindow::closeEvent(QCloseEvent* event) {
    // Once the operator has confirmed, the shell allows closing and the close that comes with
    // quitting passes here.
    if (closingAllowed_) {
        event->accept();
        return;
    }
    // A close from the window system is the close button: the shell asks first.
    event->ignore();
    emit command(kClose);
}

}  // namespace rurovaz::launcher
