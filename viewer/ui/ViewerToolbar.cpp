#include "viewer/ui/ViewerToolbar.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QToolTip>
#include <array>

#include "platform/system/ProgramFolder.h"
#include "viewer/features/ViewerTexts.h"
#include "viewer/ui/ToolbarLayout.h"

namespace rurovaz::viewer {
namespace {

namespace layout = toolbar_layout;

constexpr uint32_t kViewOnlyToggle = 40033;
constexpr uint32_t kFileTransfer = 40034;
constexpr uint32_t kDrawingToggle = 40010;
constexpr uint32_t kRemoteSoundToggle = 40035;
constexpr uint32_t kFullScreenToggle = 40029;

using Button = ViewerToolbar::Button;
constexpr std::array kButtons = {Button::ScreenMenu,   Button::WindowMenu, Button::Extras,     Button::Control,
                                 Button::FileTransfer, Button::Drawing,    Button::RemoteSound, Button::FullScreen,
                                 Button::Minimise,     Button::Disconnect, Button::CollapseExpand};

QRect rectOf(layout::Place place) { return QRect(place.x, place.y, place.width, place.height); }

}  // namespace

static_assert(ViewerToolbar::kWidth == layout::kBarWidth && ViewerToolbar::kHeight == layout::kBarHeight);
static_assert(ViewerToolbar::kCollapseShift == layout::kExpandTab.y, "collapsed, only the tab below the shift shows");

ViewerToolbar::ViewerToolbar(QWidget* frame)
    : QWidget(frame, Qt::Tool | Qt::FramelessWindowHint),
      frame_(frame),
      art_(ToolbarArt::load(platform::programFolder())) {
    setObjectName(kClassName);
    setFixedSize(kWidth, kHeight);
    setMouseTracking(true);
    setAttribute(Qt::WA_TranslucentBackground);
    // The operator keeps typing into the view while using the toolbar.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    frame_->installEventFilter(this);
}

void ViewerToolbar::followFrame() {
    if (!frame_->isVisible() || frame_->isMinimized()) {
        hide();
        return;
    }
    const QPoint client = frame_->mapToGlobal(QPoint(0, 0));
    move(client.x() + (frame_->width() - kWidth) / 2, client.y() - (collapsed_ ? kCollapseShift : 0));
    if (!isVisible()) {
        show();
    }
    raise();
}

bool ViewerToolbar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == frame_) {
        switch (event->type()) {
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::Show:
            case QEvent::Hide:
            case QEvent::WindowStateChange:
                followFrame();
                break;
            default:
                break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ViewerToolbar::setViewOnly(bool viewOnly) {
    viewOnly_ = viewOnly;
    update();
}

void ViewerToolbar::setControlHeldByAgent(bool held) {
    controlHeld_ = held;
    update();
}

void ViewerToolbar::setRemoteSoundOn(bool on) {
    remoteSoundOn_ = on;
    update();
}

void ViewerToolbar::setFullScreen(bool fullScreen) {
    fullScreen_ = fullScreen;
    update();
}

void ViewerToolbar::setFileTransferEnabled(bool enabled) {
    fileTransferEnabled_ = enabled;
    update();
}

void ViewerToolbar::clickControl() {
    if (clickable(Button::Control)) {
        activate(Button::Control);
    }
}

QPoint ViewerToolbar::buttonCentre(Button button) const { return placeOf(button).center(); }

QRect ViewerToolbar::placeOf(Button button) const {
    switch (button) {
        case Button::ScreenMenu:
            return rectOf(layout::menuButton(0));
        case Button::WindowMenu:
            return rectOf(layout::menuButton(1));
        case Button::Extras:
            return rectOf(layout::menuButton(2));
        case Button::Control:
            return rectOf(layout::iconButton(0));
        case Button::FileTransfer:
            return rectOf(layout::iconButton(1));
        case Button::Drawing:
            return rectOf(layout::iconButton(2));
        case Button::RemoteSound:
            return rectOf(layout::iconButton(3));
        case Button::FullScreen:
            return rectOf(layout::iconButton(4));
        case Button::Minimise:
            return rectOf(layout::iconButton(5));
        case Button::Disconnect:
            return rectOf(layout::iconButton(6));
        case Button::CollapseExpand:
            return rectOf(collapsed_ ? layout::kExpandTab : layout::kCollapse);
    }
    return {};
}

std::optional<ViewerToolbar::Button> ViewerToolbar::buttonAt(QPoint point) const {
    if (collapsed_) {
        return placeOf(Button::CollapseExpand).contains(point) ? std::optional(Button::CollapseExpand) : std::nullopt;
    }
    for (const Button button : kButtons) {
        if (placeOf(button).contains(point)) {
            return button;
        }
    }
    return std::nullopt;
}

bool ViewerToolbar::clickable(Button button) const {
    switch (button) {
        case Button::Control:
            return !controlHeld_;
        case Button::FileTransfer:
            return fileTransferEnabled_;
        default:
            return true;
    }
}

const ToolbarArt::Looks& ViewerToolbar::looksOf(Button button) const {
    switch (button) {
        case Button::ScreenMenu:
            return art_.screenMenu;
        case Button::WindowMenu:
            return art_.windowMenu;
        case Button::Extras:
            return art_.extras;
        case Button::Control:
            return viewOnly_ || controlHeld_ ? art_.viewOnly : art_.control;
        case Button::FileTransfer:
            return art_.fileTransfer;
        case Button::Drawing:
            return art_.drawing;
        case Button::RemoteSound:
            return remoteSoundOn_ ? art_.soundOn : art_.soundOff;
        case Button::FullScreen:
            return fullScreen_ ? art_.leaveFullScreen : art_.fullScreen;
        case Button::Minimise:
            return art_.minimise;
        case Button::Disconnect:
            return art_.disconnect;
        case Button::CollapseExpand:
            return collapsed_ ? art_.expand : art_.collapse;
    }
    return art_.control;
}

ViewerToolbar::Look ViewerToolbar::lookOf(Button button) const {
    if (!clickable(button)) {
        return Look::Disabled;
    }
    if (hovered_ == button) {
        return pressed_ == button ? Look::Pressed : pressed_ ? Look::Normal : Look::Hover;
    }
    return Look::Normal;
}

QString ViewerToolbar::toolTipOf(Button button) const {
    switch (button) {
        case Button::ScreenMenu:
            return QString::fromUtf8(text::k266ScreenMenu);
        case Button::WindowMenu:
            return QString::fromUtf8(text::k267WindowMenu);
        case Button::Extras:
            return QString::fromUtf8(text::k268Extras);
        case Button::Control:
            return QString::fromUtf8(text::k269KeyboardMouseControl);
        case Button::FileTransfer:
            return QString::fromUtf8(text::k270FileTransfer);
        case Button::Drawing:
            return QString::fromUtf8(text::k271Drawing);
        case Button::RemoteSound:
            return QString::fromUtf8(text::k272RemoteSound);
        case Button::Disconnect:
            return QString::fromUtf8(text::k273Disconnect);
        case Button::FullScreen:
        case Button::Minimise:
        case Button::CollapseExpand:
            break;
    }
    return {};
}

void ViewerToolbar::activate(Button button) {
    switch (button) {
        case Button::ScreenMenu:
        case Button::WindowMenu:
        case Button::Extras: {
            const QRect place = placeOf(button);
            emit popupRequested(static_cast<int>(button) - static_cast<int>(Button::ScreenMenu),
                                mapToGlobal(place.bottomLeft() + QPoint(0, 1)));
            break;
        }
        case Button::Control:
            emit commandRequested(kViewOnlyToggle);
            break;
        case Button::FileTransfer:
            emit commandRequested(kFileTransfer);
            break;
        case Button::Drawing:
            emit commandRequested(kDrawingToggle);
            break;
        case Button::RemoteSound:
            emit commandRequested(kRemoteSoundToggle);
            break;
        case Button::FullScreen:
            emit commandRequested(kFullScreenToggle);
            break;
        case Button::Minimise:
            emit minimiseRequested();
            break;
        case Button::Disconnect:
            emit disconnectRequested();
            break;
        case Button::CollapseExpand:
            setCollapsed(!collapsed_);
            break;
    }
}

void ViewerToolbar::setCollapsed(bool collapsed) {
    collapsed_ = collapsed;
    hovered_.reset();
    if (collapsed_) {
        setMask(QRegion(placeOf(Button::CollapseExpand)));
    } else {
        clearMask();
    }
    followFrame();
    update();
}

void ViewerToolbar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (!collapsed_) {
        painter.drawPixmap(0, 0, art_.background);
    }
    for (const Button button : kButtons) {
        if (collapsed_ && button != Button::CollapseExpand) {
            continue;
        }
        const ToolbarArt::Looks& looks = looksOf(button);
        const QPixmap* picture = &looks.normal;
        switch (lookOf(button)) {
            case Look::Hover:
                picture = &looks.hover;
                break;
            case Look::Pressed:
                picture = &looks.pressed;
                break;
            case Look::Disabled:
                picture = &looks.disabled;
                break;
            case Look::Normal:
                break;
        }
        painter.drawPixmap(placeOf(button).topLeft(), *picture);
    }
}

void ViewerToolbar::mouseMoveEvent(QMouseEvent* event) {
    const std::optional<Button> under = buttonAt(event->position().toPoint());
    if (under != hovered_) {
        hovered_ = under;
        update();
    }
}

void ViewerToolbar::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    const std::optional<Button> under = buttonAt(event->position().toPoint());
    hovered_ = under;
    if (under && clickable(*under)) {
        pressed_ = under;
    }
    update();
}

void ViewerToolbar::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressed_) {
        return;
    }
    const Button pressed = *pressed_;
    pressed_.reset();
    update();
    // A click counts only when released over the button it started on, and that button still takes clicks.
    if (buttonAt(event->position().toPoint()) == pressed && clickable(pressed)) {
        activate(pressed);
    }
}

void ViewerToolbar::leaveEvent(QEvent*) {
    hovered_.reset();
    update();
}

bool ViewerToolbar::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const std::optional<Button> under = buttonAt(help->pos());
        const QString tip = under ? toolTipOf(*under) : QString();
        if (tip.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(), tip, this, placeOf(*under));
        }
        return true;
    }
    return QWidget::event(event);
}

}  // namespace rurovaz::viewer
