/*
 * Draws the bar over its frame window and turns mouse clicks into signals. Mouse handlers keep two
 * pieces of state, the hovered and the pressed button; painting combines them with the reported
 * flags to pick each button's picture. A finished click ends in activate(), which emits a signal
 * and leaves the reported flags as they are; those change only through the setters. Collapsing is
 * the exception, since the toolbar changes that state itself and then recomputes its window mask
 * and position. Geometry and tooltips come from one table indexed by the Button value.
 */
#include "viewer/ui/ViewerToolbar.h"

#include <QBitmap>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QToolTip>
#include <array>
#include <iterator>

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
constexpr std::array kButtons = {Button::ScreenMenu,   Button::WindowMenu, Button::Extras,        Button::Control,
                                 Button::FileTransfer, Button::Drawing,    Button::RemoteSound,   Button::FullScreen,
                                 Button::Minimise,     Button::Disconnect, Button::CollapseExpand};

// Where each button sits and its tooltip, in the order of Button.
struct ButtonInfo {
    layout::Place place;
    const char* toolTip;  // empty: none
};
constexpr ButtonInfo kButtonInfo[] = {
    {layout::menuButton(0), text::k266ScreenMenu},
    {layout::menuButton(1), text::k267WindowMenu},
    {layout::menuButton(2), text::k268Extras},
    {layout::iconButton(0), text::k269KeyboardMouseControl},
    {layout::iconButton(1), text::k270FileTransfer},
    {layout::iconButton(2), text::k271Drawing},
    {layout::iconButton(3), text::k272RemoteSound},
    {layout::iconButton(4), ""},  // full screen
    {layout::iconButton(5), ""},  // minimise
    {layout::iconButton(6), text::k273Disconnect},
    {layout::kCollapse, ""},  // while open; collapsed, the whole tab expands
};
// Button values are used as indexes into kButtonInfo, so kButtons must list them as 0, 1, 2 and so
// on. The table rows name no button: only their number is checked here, and their order has to be
// kept by hand.
constexpr bool inButtonOrder() {
    for (size_t i = 0; i < kButtons.size(); ++i) {
        if (static_cast<size_t>(kButtons[i]) != i) {
            return false;
        }
    }
    return std::size(kButtonInfo) == kButtons.size();
}
static_assert(inButtonOrder());

QRect rectOf(layout::Place place) { return QRect(place.x, place.y, place.width, place.height); }

}  // namespace

static_assert(ViewerToolbar::kWidth == layout::kBarWidth && ViewerToolbar::kHeight == layout::kBarHeight);
// followFrame() lifts the collapsed window by the shift, so a tab at y 28 lands at 28 - 28 = 0,
// flush with the top of the client area.
static_assert(ViewerToolbar::kCollapseShift == layout::kExpandTab.y, "collapsed, only the tab below the shift shows");

// The frame is the Qt parent, so it owns the toolbar, and it must not be null. The pictures are
// loaded in the initialiser list because applyShape() already needs them.
ViewerToolbar::ViewerToolbar(QWidget* frame)
    : QWidget(frame, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus),
      frame_(frame),
      art_(ToolbarArt::load(platform::programFolder())) {
    setObjectName(kClassName);
    setFixedSize(kWidth, kHeight);
    // Without tracking, move events arrive only while a button is held, and there would be no
    // hover look.
    setMouseTracking(true);
    // The operator keeps typing into the view while using the toolbar: it never takes the keyboard, so the view
    // keeps the focus (and with it the Alt+Tab capture and the keys held on the remote side).
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    applyShape();
    frame_->installEventFilter(this);
}

void ViewerToolbar::followFrame() {
    if (!frame_->isVisible() || frame_->isMinimized()) {
        hide();
        return;
    }
    const QPoint client = frame_->mapToGlobal(QPoint(0, 0));
    // With the client area at x 200 and 1000 wide, x is 200 + (1000 - 677) / 2 = 361. A frame
    // narrower than the bar gives a negative offset, and the bar then sticks out on both sides.
    move(client.x() + (frame_->width() - kWidth) / 2, client.y() - (collapsed_ ? kCollapseShift : 0));
    if (!isVisible()) {
        show();
    }
    raise();
}

// Only observes: the base class's result is returned, so the frame still handles these events
// itself.
bool ViewerToolbar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == frame_) {
        switch (event->type()) {
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::Hide:
            case QEvent::WindowStateChange:
                followFrame();
                break;
            case QEvent::Show:
                // The frame's window is mapped only after its show event: mapped first, the toolbar would not be
                // known to the window manager as the frame's own and could end up beneath it.
                QMetaObject::invokeMethod(this, &ViewerToolbar::followFrame, Qt::QueuedConnection);
                break;
            default:
                break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ViewerToolbar::setViewOnly(bool viewOnly) { showState(viewOnly_, viewOnly); }

void ViewerToolbar::setControlHeldByAgent(bool held) { showState(controlHeld_, held); }

void ViewerToolbar::setRemoteSoundOn(bool on) { showState(remoteSoundOn_, on); }

void ViewerToolbar::setFullScreen(bool fullScreen) { showState(fullScreen_, fullScreen); }

void ViewerToolbar::setFileTransferEnabled(bool enabled) { showState(fileTransferEnabled_, enabled); }

// Each setter passes its own flag by reference. Nothing is emitted, so a state reported back after
// a command cannot trigger another command. update() only schedules the painting, so several
// changes in a row can share one repaint.
void ViewerToolbar::showState(bool& state, bool value) {
    state = value;
    update();
}

// Passes the same clickable() test as a mouse click but no hit test, so it also works while the
// toolbar is collapsed and the control button is not shown.
void ViewerToolbar::clickControl() {
    if (clickable(Button::Control)) {
        activate(Button::Control);
    }
}

QPoint ViewerToolbar::buttonCentre(Button button) const { return placeOf(button).center(); }

// The collapse button has two places: its table row while open and the expand tab while collapsed.
// Painting, hit testing and the mask use this one answer, so they stay in step.
QRect ViewerToolbar::placeOf(Button button) const {
    if (button == Button::CollapseExpand && collapsed_) {
        return rectOf(layout::kExpandTab);
    }
    return rectOf(kButtonInfo[static_cast<size_t>(button)].place);
}

std::optional<ViewerToolbar::Button> ViewerToolbar::buttonAt(QPoint point) const {
    // The other buttons keep their table places while collapsed, so they must be ruled out here
    // rather than by their rectangles.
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

// Asked when the mouse goes down and again when it comes up, because the state can change in
// between.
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
    // Reached only by a value outside the enum; the function has to return a reference to
    // something.
    return art_.control;
}

// Press on FileTransfer and drag to Drawing: Drawing is hovered but another button is pressed, so
// it looks Normal, and so does FileTransfer, no longer hovered. Dragging back shows FileTransfer
// as Pressed again. Disabled wins over all of this.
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
    return QString::fromUtf8(kButtonInfo[static_cast<size_t>(button)].toolTip);
}

void ViewerToolbar::activate(Button button) {
    switch (button) {
        case Button::ScreenMenu:
        case Button::WindowMenu:
        case Button::Extras: {
            const QRect place = placeOf(button);
            // The index is the distance from ScreenMenu, so Extras gives 2; the three menu buttons
            // must stay adjacent in the enum. bottomLeft() is still inside the button's rectangle,
            // and the extra pixel puts the pop-up just below it.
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

// The flag has to change first, since applyShape() and followFrame() both read it. The hover is
// dropped because the window moves and changes shape under the pointer; the next move or press
// finds it anew.
void ViewerToolbar::setCollapsed(bool collapsed) {
    collapsed_ = collapsed;
    hovered_.reset();
    applyShape();
    followFrame();
    update();
}

void ViewerToolbar::applyShape() {
    // The window takes the shape of what it shows: the rounded band, or collapsed the tab alone.
    const QPixmap& shown = collapsed_ ? art_.expand.normal : art_.background;
    // The mask comes from the picture's transparency and is in the picture's own coordinates. The
    // background starts at 0,0, but the tab's region must be moved to where the tab is painted, or
    // the mask would cut it off.
    QRegion shape(QBitmap::fromImage(shown.toImage().createAlphaMask()));
    setMask(collapsed_ ? shape.translated(placeOf(Button::CollapseExpand).topLeft()) : shape);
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
    // Moves within one button change nothing visible, so they cause no repaint.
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
    // Set here as well as on moves, because a collapse clears the hover and the next press may
    // come without a move before it.
    hovered_ = under;
    // A disabled button is never armed, so its release is ignored even if it becomes enabled while
    // the mouse is down.
    if (under && clickable(*under)) {
        pressed_ = under;
    }
    update();
}

void ViewerToolbar::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressed_) {
        return;
    }
    // The press is copied and cleared before activate(), whose signals may run receivers at once;
    // they then find the toolbar with no button held.
    const Button pressed = *pressed_;
    pressed_.reset();
    update();
    // A click counts only when released over the button it started on, and that button still takes clicks.
    if (buttonAt(event->position().toPoint()) == pressed && clickable(pressed)) {
        activate(pressed);
    }
}

// Only the hover is cleared. The press is kept, so leaving and coming back to the same button can
// still complete the click.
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
            // A non-empty tip implies that a button was found, so `under` holds a value here.
            // Passing the button's rectangle makes Qt hide the tip once the pointer leaves it.
            QToolTip::showText(help->globalPos(), tip, this, placeOf(*under));
        }
        return true;
    }
    return QWidget::event(event);
}

}  // namespace rurovaz::viewer
