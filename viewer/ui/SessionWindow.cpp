/*
 * Runs the frame window of one remote session. attach binds it to the session and creates the
 * parts that need one; detach removes them and clears session_, which the message, pointer and key
 * paths test first. post and send bring messages onto the window's thread, where handle turns them
 * into changes of title, cursor, toolbar and frame. Commands from the toolbar, pop-ups, hot keys
 * and the launcher meet in runCommand. Pointer input goes to wheel scrolling, to the side-button
 * keys or, translated by scroll position and scale, to the remote side.
 */
#include "viewer/ui/SessionWindow.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QStyle>
#include <algorithm>

#include "common/contracts/WindowNames.h"
#include "common/core/Log.h"
#include "platform/ipc/IpcError.h"
#include "platform/ipc/WindowTarget.h"
#include "platform/system/ProgramFolder.h"
#include "viewer/core/LauncherEvents.h"
#include "viewer/core/ScrollSteps.h"
#include "viewer/core/SessionTitle.h"
#include "viewer/core/ViewerMessages.h"
#include "viewer/features/CommandNumbers.h"
#include "viewer/features/SessionFailureText.h"
#include "viewer/features/ViewerTexts.h"
#include "viewer/ui/DroppedFiles.h"
#include "viewer/ui/SessionMenus.h"
#include "viewer/ui/ViewCursor.h"

namespace rurovaz::viewer {
namespace {

constexpr QSize kMinimumFrame(800, 600);
constexpr int kNewSizeUpdateDelayMs = 500;
constexpr int kCursorModeUpdateDelayMs = 1000;
// Shared by the wheel and the automatic scrolling: 20 ticks a second, so a step of 5 pixels moves
// the picture 100 pixels a second.
constexpr int kScrollTickMs = 50;

using command::kActualSize;
using command::kFitToWindow;
using command::kHalfSize;
using command::kThreeQuarters;

// The timer is a child of its owner and is deleted with it. It is handed back stopped; the object
// name lets it be found among the owner's children.
QTimer* namedTimer(QObject* owner, const char* name, int intervalMs, bool singleShot) {
    auto* timer = new QTimer(owner);
    timer->setObjectName(name);
    timer->setInterval(intervalMs);
    timer->setSingleShot(singleShot);
    return timer;
}

}  // namespace

// Builds what lives as long as the window. The timers are only set up here: they start when the
// session runs, when an update is due or when wheel scrolling begins.
SessionWindow::SessionWindow() {
    setMinimumSize(kMinimumFrame);
    container_ = new ScrollContainer(this);
    setCentralWidget(container_);
    view()->setPointerHandler(this);
    view()->setCursor(viewCursor(false));
    // Kept before any change to full screen, so that applyFullScreen has the plain flags to build
    // on and to return to.
    normalFlags_ = windowFlags();
    titleTimer_.setInterval(1000);
    connect(&titleTimer_, &QTimer::timeout, this, [this] { guard_.run("title timer", [this] { refreshTitle(); }); });
    fullUpdateTimer_ = namedTimer(this, kFullUpdateTimerName, kNewSizeUpdateDelayMs, true);
    connect(fullUpdateTimer_, &QTimer::timeout, this,
            [this] { guard_.run("full update request", [this] { requestFullUpdate(); }); });
    wheelScrollTimer_ = namedTimer(this, kWheelScrollTimerName, kScrollTickMs, false);
    connect(wheelScrollTimer_, &QTimer::timeout, this, [this] { wheelScrollTick(); });
    autoScrollTimer_ = namedTimer(this, kAutoScrollTimerName, kScrollTickMs, false);
    connect(autoScrollTimer_, &QTimer::timeout, this, [this] { autoScrollTick(); });
}

// The endpoint calls back into this object, so it goes before the other members are destroyed.
SessionWindow::~SessionWindow() { endpoint_.reset(); }

// Only the session's address is kept, so the session must outlive the binding, up to detach.
// session_ is set before applyOptions runs, because setCursorDrawn and the repaint in
// setCursorYellow need it.
void SessionWindow::attach(ViewerSession& session, SessionCommandLinks links) {
    session_ = &session;
    links_.emplace(links);
    view()->setFramebuffer(&session.framebuffer());
    // Before the keyboard's filter, so that the view's focus loss sends its key-ups before the capture goes.
    view()->installEventFilter(this);
    altTab_ = std::make_unique<AltTabCapture>(platform::programFolder().string());
    // Qt calls the filter installed last first, which puts the keyboard's ahead of this window's.
    keyboard_ = std::make_unique<ViewKeyboard>(session.rfb(), ViewKeyboard::localPlatform(), *view(), *this, guard_);
    keyboard_->setHotKeyHandler([this](uint8_t virtualKey, HotKeyModifiers held) { return hotKey(virtualKey, held); });
    dispatcher_ = std::make_unique<CommandDispatcher>(
        CommandDispatcher::Links{session.rfb(), *this, links.settings, links.prompts, links.modules, links.features},
        links.rights, links.serviceSession);
    closing_ = std::make_unique<SessionClosing>(links.prompts);
    applyOptions(links.settings);
    // A viewer for the second monitor gets no toolbar, so toolbar_ may be null for the whole
    // session and is tested wherever it is used.
    if (!session.config().subMonitor) {
        makeToolbar(links);
    }
}

void SessionWindow::makeToolbar(const SessionCommandLinks& links) {
    toolbar_ = new ViewerToolbar(this);
    toolbar_->setFileTransferEnabled(links.rights.fileTransfer);
    toolbar_->setFullScreen(settings_.fullScreen);
    connect(toolbar_, &ViewerToolbar::commandRequested, this, [this](uint32_t id) { runCommand(id); });
    connect(toolbar_, &ViewerToolbar::popupRequested, this,
            [this](int index, QPoint globalPos) { showPopup(index, globalPos); });
    connect(toolbar_, &ViewerToolbar::minimiseRequested, this, [this] { showMinimized(); });
    // Takes the ordinary way through closeEvent, so the user may still be asked.
    connect(toolbar_, &ViewerToolbar::disconnectRequested, this, [this] { close(); });
}

void SessionWindow::soundStatusChanged(const SoundStatus& status) {
    if (toolbar_ != nullptr) {
        toolbar_->setRemoteSoundOn(status.remoteSoundOn);
    }
}

// Brings the capture into line with the option and the view's focus. It is called whenever one of
// them may have changed, and a call without a change just asks for the same state again.
void SessionWindow::followAltTabCapture() {
    if (!altTab_) {
        return;
    }
    const bool wanted = links_ && links_->settings.isOn(option::kSendAltTab) && view()->hasFocus();
    if (wanted) {
        altTab_->install(static_cast<uintptr_t>(winId()));
    } else {
        altTab_->uninstall();
    }
}

// Qt sends drag events only to a widget that accepts drops; eventFilter then picks them up on the
// view and passes the paths to this function.
void SessionWindow::acceptFileDrops(std::function<void(const std::vector<std::filesystem::path>&)> hand) {
    handDroppedFiles_ = std::move(hand);
    view()->setAcceptDrops(true);
}

// Watches the view's focus and its drops. Focus events are acted on and still passed on, while
// drag-enter and drop events end here once a receiver for files is set.
bool SessionWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view() && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        followAltTabCapture();
    }
    if (watched == view() && event->type() == QEvent::FocusIn && inputMethod_ != nullptr) {
        inputMethod_->reset();
    }
    if (watched == view() && handDroppedFiles_) {
        if (event->type() == QEvent::DragEnter) {
            auto* enter = static_cast<QDragEnterEvent*>(event);
            if (!droppedFiles(enter->mimeData()).empty()) {
                enter->acceptProposedAction();
            }
            // Consumed with or without files; without them the proposed action stays unaccepted,
            // so the view does not offer itself as a target.
            return true;
        }
        if (event->type() == QEvent::Drop) {
            auto* drop = static_cast<QDropEvent*>(event);
            handDroppedFiles_(droppedFiles(drop->mimeData()));
            drop->acceptProposedAction();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

// Takes the saved options over into the window at attach. Full screen is not among them.
void SessionWindow::applyOptions(const RemoteSettings& options) {
    settings_.alwaysOnTop = options.isOn(option::kAlwaysTop);
    settings_.autoScroll = options.isOn(option::kAutoScroll);
    setCursorYellow(options.isOn(option::kCursorInvert));
    // Only the switched-off case needs a call; otherwise the cursor setting stays as it is.
    if (!options.isOn(option::kCursor)) {
        setCursorDrawn(false);
    }
    if (options.isOn(option::kSaveScreenSize)) {
        const Scale saved{static_cast<int>(options.get(option::kScaleNumerator)),
                          static_cast<int>(options.get(option::kScaleDenominator))};
        // Only the two fixed scales are restored. A ratio left by Fit mode, say 7/10, matches
        // neither, and the container keeps the mode it has.
        if (saved == scales::kThreeQuarters || saved == scales::kHalf) {
            container_->setScaleMode(ScaleMode::Fixed, saved);
        }
    }
}

// Stores the scale in use, whatever the mode, so in Fit mode this is the computed ratio. It needs
// links_, which detach leaves in place.
void SessionWindow::saveScale() {
    if (links_ && links_->settings.isOn(option::kSaveScreenSize)) {
        const Scale scale = container_->scale();
        links_->settings.set(option::kScaleNumerator, scale.n);
        links_->settings.set(option::kScaleDenominator, scale.d);
    }
}

// Unbinds the window while the session still exists. Messages and commands already queued may
// arrive later; they find session_ null or dispatcher_ empty and do nothing.
void SessionWindow::detach() {
    titleTimer_.stop();
    fullUpdateTimer_->stop();
    wheelScrollTimer_->stop();
    autoScrollTimer_->stop();
    endpoint_.reset();  // waits for a request in progress, so none can reach the session after this
    saveScale();
    dispatcher_.reset();
    if (altTab_) {
        altTab_->uninstall();
    }
    view()->removeEventFilter(this);
    // The pointer must be cleared along with the object, since the other methods take a null
    // toolbar_ to mean that there is none.
    delete toolbar_;
    toolbar_ = nullptr;
    // The keyboard was built on the session's connection and the view, so it goes while both are
    // still there.
    keyboard_.reset();
    session_ = nullptr;
    view()->setFramebuffer(nullptr);
}

// Queued, so that the title is read and endpoint_ set on the window's thread. The test inside
// makes a second call harmless to an endpoint that already exists; later titles reach it through
// refreshTitle.
void SessionWindow::registerEndpoint() {
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!endpoint_) {
                endpoint_ = std::make_unique<platform::WindowEndpoint>(window_name::kViewerClass,
                                                                       windowTitle().toStdString(), *this);
            }
        },
        Qt::QueuedConnection);
}

// Can be called from any thread and returns at once. The message is copied into the queued call,
// so the caller's own may go.
void SessionWindow::post(WindowMessage message) {
    QMetaObject::invokeMethod(
        this, [this, message] { guard_.run("window message", [this, &message] { handle(message); }); },
        Qt::QueuedConnection);
}

// Like post, but the caller waits until handle has returned. It must not be called on the window's
// own thread: Qt would wait there for an event that the same thread has to deliver. The result is
// 0 for every message.
int64_t SessionWindow::send(WindowMessage message) {
    QMetaObject::invokeMethod(
        this, [this, message] { guard_.run("window message", [this, &message] { handle(message); }); },
        Qt::BlockingQueuedConnection);
    return 0;
}

// Runs on the window's thread, reached from post and send. Messages that come before attach or
// after detach are dropped.
void SessionWindow::handle(const WindowMessage& message) {
    if (session_ == nullptr) {
        return;
    }
    switch (message.id) {
        case message::kFramebufferReady:
            placeFrame();
            // The picture is asked for in full only after a pause, and a further size change
            // within it starts the pause anew.
            if (message.wParam == 1) {
                startFullUpdateTimer(kNewSizeUpdateDelayMs);
            }
            break;
        case message::kSessionRunning:
            sessionStart_ = Clock::system().now();
            // Must be set before refreshTitle, which returns early while the session is not
            // running. The elapsed time in the title counts from this moment.
            running_ = true;
            refreshTitle();
            titleTimer_.start();
            autoScrollTimer_->start();
            // Full screen is applied only now, though the setting may have been made earlier; with
            // it off and the frame already normal, the window is left where it is.
            applyFullScreen();
            followAltTabCapture();
            break;
        case message::kTitleChanged:
            refreshTitle();
            break;
        case message::kViewOnlyChanged:
            // Stored before applyViewCursor, which chooses the cursor by it.
            viewOnly_ = message.wParam != 0;
            if (toolbar_ != nullptr) {
                toolbar_->setViewOnly(viewOnly_);
            }
            applyViewCursor();
            refreshTitle();
            break;
        case message::kInvalidate:
            for (const Rect& r : message.requireRecord<std::vector<Rect>>()) {
                view()->invalidate(r);
            }
            break;
        case message::kCaptureTargetMissing:
            view()->setCaptureTargetMissing(message.wParam != 0);
            break;
        case message::kCursorModeApplied:
            // This is the mode in effect, whereas settings_.cursorDrawn is the one asked for. The
            // two differ between the request and this message.
            cursorDrawnApplied_ = message.wParam != 0;
            applyViewCursor();
            break;
        case message::kControlHeldByAgent:
            if (toolbar_ != nullptr) {
                toolbar_->setControlHeldByAgent(message.wParam != 0);
            }
            break;
        case message::kToolbarRefresh:
            if (toolbar_ != nullptr) {
                toolbar_->update();
            }
            break;
        case message::kScreenHidingToggled:
            runCommand(command::kBlankRemoteScreen);
            break;
        case message::kCursorShape:
            // While the remote cursor is drawn in the picture, the local one does not follow its
            // shape, so a new shape needs no change here.
            if (!cursorDrawnApplied_) {
                applyViewCursor();
            }
            break;
        case message::kUpdateDone:
            session_->rfb().onUpdateDone();
            break;
        case message::kClose:
            // Once set, the flag stays: a later close message without the 1 does not bring the
            // questions back.
            closeWithoutQuestions_ = closeWithoutQuestions_ || message.wParam == 1;
            close();
            break;
        case message::kSessionFailed:
            showFailure(QString::fromStdString(sessionFailureText(message.requireRecord<SessionFailureRecord>())));
            break;
        default:
            // The feature handler sees the message first, and only what it turns down is logged.
            // Without a handler the message is dropped silently.
            if (links_ && links_->featureMessages && !links_->featureMessages(message)) {
                Log::write("frame message %u unknown", message.id);
            }
            break;
    }
}

// Not modal, so the window thread goes on; closing the box closes the session window.
void SessionWindow::showFailure(const QString& reason) {
    auto* box =
        new QMessageBox(QMessageBox::Critical, QString::fromUtf8(text::kCaption), reason, QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(kFailureBoxName);
    // Sent however the box is closed, by its button or by the Escape key, so the session window
    // does not outlast it.
    connect(box, &QMessageBox::finished, this, [this] { close(); });
    // Returns at once, unlike exec, which would run an event loop of its own here.
    box->open();
}

void SessionWindow::requestFullUpdate() {
    if (session_ != nullptr) {
        session_->rfb().requestFullUpdate();
    }
}

// Restarting a running timer replaces its delay, so several reasons end in one request. A call for
// 500 ms at time 0 and one for 1000 ms at 300 give a single update at 1300.
void SessionWindow::startFullUpdateTimer(int delayMs) {
    fullUpdateTimer_->setInterval(delayMs);
    fullUpdateTimer_->start();
}

// Sizes the frame so that the picture fits, working from the picture outwards to the outer
// rectangle and back to the client area that Qt wants. Callers must have made sure that session_
// is set.
void SessionWindow::placeFrame() {
    const Framebuffer& fb = session_->framebuffer();
    container_->setFramebufferSize(Size{fb.width(), fb.height()});
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect work = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1920, 1080);
    // What the window system adds around the client area, known once the frame has been shown.
    QSize decoration = isVisible() ? frameGeometry().size() - size() : QSize(0, 0);
    // Not known before the window system has framed the window: estimated from the style, and placed again once the
    // real frame is known.
    placeWhenFramed_ = decoration.isEmpty() && !settings_.fullScreen;
    if (decoration.isEmpty()) {
        const int edge = style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth);
        decoration = QSize(2 * edge, 2 * edge + style()->pixelMetric(QStyle::PM_TitleBarHeight));
    }
    // With a decoration of 16 x 39, each side is 8 wide and the caption comes to 39 - 16 - 1 = 22.
    // The lower bound of 0 covers a decoration hardly taller than its two borders.
    const int side = decoration.width() / 2;
    FrameMetrics metrics;
    metrics.sizingFrameWidth = side;
    metrics.sizingFrameHeight = side;
    metrics.captionHeight = std::max(decoration.height() - 2 * side - 1, 0);
    metrics.horizontalBarHeight = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    metrics.verticalBarWidth = metrics.horizontalBarHeight;
    // The container's own border takes room on both sides: with a width of 1, a picture of 1024 x
    // 768 needs 1026 x 770.
    const int border = 2 * container_->frameWidth();
    const Size view = container_->viewSize();
    const Rect outer =
        viewer::placeFrame(Size{view.width + border, view.height + border},
                           Rect{work.x(), work.y(), work.width(), work.height()}, metrics, settings_.fullScreen);
    if (!settings_.fullScreen) {
        const int edge = decoration.width() / 2;
        // The estimate assumes a bottom border as thick as the sides, so a decoration of 16 x 39
        // puts the client area 8 right and 31 down. Once the window is framed, the real distance
        // is measured.
        const QPoint clientOffset = placeWhenFramed_ ? QPoint(edge, decoration.height() - edge)
                                                     : geometry().topLeft() - frameGeometry().topLeft();
        // setGeometry takes the client area, not the frame. An outer rectangle at 100, 50 of 1040
        // x 809 with that decoration becomes 108, 81 and 1024 x 770.
        setGeometry(outer.x + clientOffset.x(), outer.y + clientOffset.y(), outer.width - decoration.width(),
                    outer.height - decoration.height());
    }
    show();
    raise();
    activateWindow();
    if (toolbar_ != nullptr) {
        toolbar_->followFrame();  // over the frame again
    }
    // Comes last because the bars, the scale in Fit mode and the scroll position depend on the
    // room the container has been given.
    container_->relayout();
}

// Runs each second for the elapsed time, and at once when something shown in the title changes.
// The endpoint gets the same text, so that both names of the window agree.
void SessionWindow::refreshTitle() {
    if (session_ == nullptr || !running_) {
        return;
    }
    const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(Clock::system().now() - sessionStart_);
    const std::string title =
        sessionTitle(session_->rfb().state(), session_->config().mode, elapsed, links_ && links_->features.recording());
    setWindowTitle(QString::fromStdString(title));
    if (endpoint_) {
        endpoint_->setTitle(title);
    }
}

void SessionWindow::scaleCommand(uint32_t id) {
    switch (id) {
        case kActualSize:
            container_->setScaleMode(ScaleMode::Actual);
            break;
        case kThreeQuarters:
            container_->setScaleMode(ScaleMode::Fixed, scales::kThreeQuarters);
            break;
        case kHalfSize:
            container_->setScaleMode(ScaleMode::Fixed, scales::kHalf);
            break;
        case kFitToWindow:
            // Choosing Fit a second time goes back to actual size.
            container_->setScaleMode(container_->scaleMode() == ScaleMode::Fit ? ScaleMode::Actual : ScaleMode::Fit);
            break;
        default:
            return;
    }
    // With a set scale the frame follows the picture. In Fit mode the picture follows the frame,
    // so the frame keeps its size.
    if (session_ != nullptr && container_->scaleMode() != ScaleMode::Fit) {
        placeFrame();
    }
    view()->update();
}

void SessionWindow::setFullScreen(bool fullScreen) {
    settings_.fullScreen = fullScreen;
    applyFullScreen();
}

// On-top matters only in full screen, where the flags have to be rebuilt. applyFullScreen tells
// the file module itself, hence the either-or.
void SessionWindow::setAlwaysOnTop(bool alwaysOnTop) {
    settings_.alwaysOnTop = alwaysOnTop;
    if (settings_.fullScreen) {
        applyFullScreen();
    } else {
        tellFileModule();
    }
}

// Makes the window match settings_.fullScreen and can be called again at any time while the
// setting is unchanged.
void SessionWindow::applyFullScreen() {
    container_->setFullScreen(settings_.fullScreen);
    if (toolbar_ != nullptr) {
        toolbar_->setFullScreen(settings_.fullScreen);
    }
    if (settings_.fullScreen) {
        // Built from the normal flags rather than the current ones, so an on-top flag from an
        // earlier call falls away when the setting is off.
        Qt::WindowFlags flags = normalFlags_ | Qt::FramelessWindowHint;
        if (settings_.alwaysOnTop) {
            flags |= Qt::WindowStaysOnTopHint;
        }
        // Qt hides a window whose flags are changed, so each branch has to show it again
        // afterwards.
        setWindowFlags(flags);
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            setGeometry(screen->geometry());
        }
        // Skipped when the frame is already normal, because placeFrame would otherwise move and
        // resize a window that the user has arranged.
        showFullScreen();
    } else if (windowFlags() != normalFlags_ || isFullScreen()) {
        setWindowFlags(normalFlags_);
        showNormal();
        if (session_ != nullptr) {
            placeFrame();
        }
    }
    tellFileModule();
}

void SessionWindow::tellFileModule() {
    const std::optional<platform::WindowInfo> fileModule = platform::findWindowByClass(window_name::kFileModuleClass);
    if (!fileModule) {
        return;
    }
    // The file module hears 1 only when both settings are on; on-top without full screen counts as
    // 0.
    const int64_t onTop = settings_.fullScreen && settings_.alwaysOnTop ? 1 : 0;
    try {
        platform::WindowTarget(*fileModule).userMessage(kFullScreenNotice, onTop, platform::Delivery::Post);
    } catch (const platform::IpcError& e) {
        Log::write("full-screen notice to the file module failed: %s", e.what());
    }
}

void SessionWindow::setAutoScroll(bool autoScroll) {
    settings_.autoScroll = autoScroll;
    // Automatic scrolling takes over from a wheel scroll in progress, which is ended as if the
    // middle button had been released. The flag is cleared first, as applyViewCursor does nothing
    // while it is set.
    if (autoScroll && wheelScrolling_) {
        wheelScrolling_ = false;
        wheelScrollTimer_->stop();
        view()->releaseMouse();
        applyViewCursor();
    }
}

// Only sends the request. The local cursor changes when kCursorModeApplied arrives, and the full
// update follows after a second. Without a session not even the setting changes.
void SessionWindow::setCursorDrawn(bool drawn) {
    if (session_ == nullptr || drawn == settings_.cursorDrawn) {
        return;
    }
    settings_.cursorDrawn = drawn;
    session_->rfb().setCursorMode(drawn);
    startFullUpdateTimer(kCursorModeUpdateDelayMs);
}

// Chooses the view's cursor by rank: a wheel scroll keeps its own, then view-only or a cursor
// drawn in the picture gives the viewer's, and otherwise the local cursor takes the remote shape.
void SessionWindow::applyViewCursor() {
    if (wheelScrolling_) {
        return;
    }
    if (viewOnly_ || cursorDrawnApplied_ || session_ == nullptr) {
        view()->setCursor(viewCursor(viewOnly_));
        return;
    }
    RemoteCursor& cursor = session_->rfb().cursor();
    // Held to the end of the method, so the shape cannot be replaced under the lock while it is
    // turned into a cursor.
    AutoLock guard(cursor.lock());
    view()->setCursor(localCursor(cursor.shape()));
}

// Starts from the session's state, not from viewOnly_, which is updated by kViewOnlyChanged.
void SessionWindow::toggleViewOnly() {
    if (session_ == nullptr) {
        return;
    }
    session_->rfb().setViewOnly(!session_->rfb().state().viewOnly);
    if (!session_->hasSubMonitorViewer()) {
        return;
    }
    for (const platform::WindowInfo& other : platform::enumerateWindows()) {
        // This frame has the same class as the other viewer, so its endpoint's path is what tells
        // them apart. The first other viewer found gets the command and the search ends.
        const bool isThisFrame = endpoint_ && other.path == endpoint_->path();
        if (other.className == window_name::kViewerClass && !isThisFrame) {
            try {
                platform::WindowTarget(other).command(command::kViewOnly, platform::Delivery::Post);
            } catch (const platform::IpcError& e) {
                Log::write("view-only toggle to the second-monitor viewer failed: %s", e.what());
            }
            return;
        }
    }
}

void SessionWindow::selectMonitor(int selection) {
    if (session_ != nullptr && session_->rfb().state().monitorSelection != selection) {
        session_->rfb().selectMonitor(selection);
    }
}

void SessionWindow::showSecondMonitorElsewhere() {
    if (session_ != nullptr) {
        session_->showSecondMonitorElsewhere();
    }
}

// Callers must have checked session_. The modifiers are asked from the window system at this
// moment, not taken from the last key event Qt delivered.
KeyCommands::Context SessionWindow::keyContext() const {
    const SessionState state = session_->rfb().state();
    KeyCommands::Context context;
    context.viewOnly = state.viewOnly;
    context.windows8 = state.windows8;
    // Qt tells Shift and the Windows key apart from their right-hand twins only through the key events themselves.
    const Qt::KeyboardModifiers held = QGuiApplication::queryKeyboardModifiers();
    context.held.shift = held.testFlag(Qt::ShiftModifier);
    context.held.leftWindows = held.testFlag(Qt::MetaModifier);
    return context;
}

bool SessionWindow::keyCommand(uint32_t id) {
    if (session_ == nullptr) {
        return false;
    }
    bool handled = false;
    guard_.run("key command", [&] {
        KeyCommands commands(session_->rfb());
        const KeyCommands::Context context = keyContext();
        // forwardAltTab gets its turn only when run has declined the command. The result tells the
        // caller whether either of them took it.
        handled = commands.run(id, context) || commands.forwardAltTab(id, context);
    });
    return handled;
}

// dispatcher_ exists between attach and detach only, so a queued command that comes too late is
// dropped. attach fills links_ before it creates the dispatcher, so links_ can be used here. Only
// commands the dispatcher accepts enter the timeline.
void SessionWindow::runCommand(uint32_t id) {
    if (dispatcher_) {
        guard_.run("command", [this, id] {
            if (dispatcher_->run(id) && links_->timeline != nullptr) {
                links_->timeline->noteEvent(TimelineEvent::CommandSent, "command " + std::to_string(id));
            }
        });
    }
}

// The menu state is read anew for each opening, so ticks and greyed items are current; without a
// dispatcher the pop-up is empty.
std::vector<MenuItem> SessionWindow::popupItems(int index) const {
    return dispatcher_ ? SessionMenu::popup(index, dispatcher_->menuState()) : std::vector<MenuItem>{};
}

QWidget* SessionWindow::popupParent() {
    // Opened from the toolbar, a pop-up belongs to it, so that the window system keeps the toolbar over the frame.
    return toolbar_ != nullptr ? static_cast<QWidget*>(toolbar_) : this;
}

void SessionWindow::showPopup(int index, QPoint globalPos) {
    std::unique_ptr<QMenu> menu(makeSessionMenu(popupItems(index), popupParent()));
    // exec waits in its own event loop and returns null when the menu is dismissed. The chosen
    // action belongs to the menu, which therefore has to live until the command number has been
    // read.
    if (const QAction* chosen = menu->exec(globalPos)) {
        runCommand(chosen->data().toUInt());
    }
}

// The result says whether the key is used up as a hot key. True is returned before the command has
// run, so it says nothing about the command's success.
bool SessionWindow::hotKey(uint8_t virtualKey, HotKeyModifiers held) {
    if (!links_ || !links_->settings.isOn(option::kUseHotKey)) {
        return false;
    }
    const std::optional<uint32_t> id = hotKeys_.find(virtualKey, held);
    if (!id) {
        return false;
    }
    // After the key event: a command may ask a question, which runs an event loop of its own.
    QMetaObject::invokeMethod(
        this, [this, command = *id] { runCommand(command); }, Qt::QueuedConnection);
    return true;
}

uint32_t SessionWindow::currentScale() const {
    switch (container_->scaleMode()) {
        case ScaleMode::Fit:
            return kFitToWindow;
        case ScaleMode::Fixed:
            // Only half and three quarters are ever set as fixed scales in this window, so
            // whatever is not half is three quarters.
            return container_->scale() == scales::kHalf ? kHalfSize : kThreeQuarters;
        case ScaleMode::Actual:
            break;
    }
    return kActualSize;
}

// The setting is kept even without a session. With one, the cursor reports the area it changed,
// and just that is repainted.
void SessionWindow::setCursorYellow(bool yellow) {
    settings_.cursorYellow = yellow;
    if (session_ == nullptr) {
        return;
    }
    if (const std::optional<Rect> changed = session_->rfb().cursor().setYellow(yellow)) {
        view()->invalidate(*changed);
    }
}

bool SessionWindow::clickToolbarControl() {
    if (toolbar_ == nullptr) {
        return false;
    }
    toolbar_->clickControl();
    return true;
}

// Without a toolbar there is no button to forbid the transfer, so the answer is yes.
bool SessionWindow::fileTransferButtonEnabled() const { return toolbar_ == nullptr || toolbar_->fileTransferEnabled(); }

// The option itself must already have been changed, since followAltTabCapture reads it; the
// parameter only decides whether a held Alt+Tab is ended first.
void SessionWindow::setAltTabCapture(bool on) {
    // Done while the capture is still installed, and only when input may be sent, so view-only
    // sends nothing.
    if (!on && altTab_ && altTab_->installed() && session_ != nullptr && !session_->rfb().state().viewOnly) {
        KeyCommands(session_->rfb()).endAltTab();
    }
    followAltTabCapture();
}

void SessionWindow::restore() {
    showNormal();
    raise();
    activateWindow();
}

void SessionWindow::secondMonitorViewerEnded() {
    if (session_ != nullptr) {
        session_->setSubMonitorViewer(false);
    }
}

void SessionWindow::pointerMessage(const PointerMessage& message, Qt::MouseButton changed, bool down) {
    if (session_ == nullptr) {
        return;
    }
    // Noted before anything else takes the event, because both scroll timers work from the last
    // position between events.
    lastPointer_ = message.view;
    if (wheelScrollTakes(message, changed, down)) {
        return;
    }
    // Side buttons go out as key commands, 1 for back and 2 for forward, not as pointer events.
    // The release is swallowed too, since the press already did the work.
    if (changed == Qt::BackButton || changed == Qt::ForwardButton) {
        if (down && view()->hasFocus()) {
            guard_.run("side button", [&] {
                KeyCommands(session_->rfb()).sideButton(changed == Qt::BackButton ? 1 : 2, keyContext());
            });
        }
        return;
    }
    guard_.run("pointer event", [&] { sendPointer(message); });
}

// Tells whether the wheel scroll uses up the event. While it is active it takes every one, the
// closing release of the middle button included, so the remote side sees none of them.
bool SessionWindow::wheelScrollTakes(const PointerMessage& message, Qt::MouseButton changed, bool down) {
    if (wheelScrolling_) {
        if (changed == Qt::MiddleButton && !down) {
            wheelScrolling_ = false;
            wheelScrollTimer_->stop();
            view()->releaseMouse();
            applyViewCursor();
        }
        return true;
    }
    // With automatic scrolling on, the picture fully visible or a scale in use, the middle button
    // is an ordinary one and goes to the remote side.
    const bool starts = changed == Qt::MiddleButton && down && !settings_.autoScroll &&
                        !container_->wholeViewVisible() && !container_->scaling();
    if (!starts) {
        return false;
    }
    wheelScrolling_ = true;
    wheelAnchor_ = message.view;
    // The grab makes sure that the release is seen even when the pointer has left the view;
    // without it the scrolling would go on.
    view()->grabMouse();
    view()->setCursor(scrollCursor(kWheelScrollCursor));
    wheelScrollTimer_->start();
    return true;
}

void SessionWindow::wheelScrollTick() {
    if (!wheelScrolling_) {
        return;
    }
    // The step depends on how far the pointer is from where the button went down, so the scrolling
    // goes on while the pointer rests. No step means staying put, with the starting cursor.
    const auto step = wheelScrollStep(Point{lastPointer_.x - wheelAnchor_.x, lastPointer_.y - wheelAnchor_.y});
    if (!step) {
        view()->setCursor(scrollCursor(kWheelScrollCursor));
        return;
    }
    const Point before = container_->scrollPosition();
    container_->scrollBy(step->delta);
    // The pointer stays where it is over the screen, so the anchor moves with the picture.
    const Point after = container_->scrollPosition();
    // Uses the distance really scrolled, which is 0 at the picture's edge. With the anchor at y
    // 100 and the pointer at 160, a scroll of 8 gives 92 and 152; their distance stays 60, and so
    // does the speed.
    wheelAnchor_.x -= after.x - before.x;
    wheelAnchor_.y -= after.y - before.y;
    lastPointer_.x -= after.x - before.x;
    lastPointer_.y -= after.y - before.y;
    view()->setCursor(scrollCursor(step->cursor));
}

void SessionWindow::autoScrollTick() {
    if (session_ == nullptr) {
        return;
    }
    AutoScrollState state;
    // The timer runs throughout the session, so the setting can change without starting or
    // stopping it; the state carries the condition instead.
    state.enabled = settings_.autoScroll && !container_->scaling();
    state.firstUpdateSeen = session_->rfb().state().firstUpdateSeen;
    state.wheelScrollActive = wheelScrolling_;
    const Qt::KeyboardModifiers held = QGuiApplication::queryKeyboardModifiers();
    state.ctrlAndAltHeld = held.testFlag(Qt::ControlModifier) && held.testFlag(Qt::AltModifier);
    state.focused = view()->hasFocus() || isActiveWindow();
    const Point step = autoScrollStep(state, lastPointer_, container_->scrollPosition(), container_->viewSize(),
                                      container_->visibleSize());
    if (step != Point{}) {
        container_->scrollBy(step);
    }
}

// Turns one message into remote events and sends them in order. The first one's position also
// moves the cursor kept on this side, and the area it reports is repainted.
void SessionWindow::sendPointer(const PointerMessage& message) {
    RfbSession& rfb = session_->rfb();
    const std::vector<PointerEvent> events =
        pointer_.translate(message, container_->scrollPosition(), container_->scale(), rfb.state().viewOnly);
    if (events.empty()) {
        return;
    }
    if (const std::optional<Rect> moved = rfb.cursor().moveTo(events.front().x, events.front().y)) {
        view()->invalidate(*moved);
    }
    for (const PointerEvent& event : events) {
        rfb.sendPointerEvent(event);
    }
}

void SessionWindow::closeEvent(QCloseEvent* event) {
    SessionClosing::Situation situation;
    // A window that fails before kSessionRunning, or that is already detached, does not count as
    // connected.
    situation.connected = running_ && session_ != nullptr;
    situation.withoutQuestions = closeWithoutQuestions_;
    if (session_ != nullptr) {
        const SessionState state = session_->rfb().state();
        situation.sharedControl = state.coViewer;
        situation.otherOperator = state.coViewerId;
        situation.subMonitorViewer = session_->config().subMonitor;
    }
    situation.caption = windowTitle().toStdString();
    // A refusal leaves the window open with its title timer running. Before attach there is no
    // closing_, and the window closes without a question.
    if (closing_ && !closing_->allow(situation)) {
        event->ignore();
        return;
    }
    titleTimer_.stop();
    event->accept();
    // Ends the program's event loop, so the program goes with its session window.
    QCoreApplication::quit();
}

void SessionWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || session_ == nullptr || !running_) {
        return;
    }
    // Restored from the task bar: the picture may be stale, so ask for all of it.
    const auto* change = static_cast<QWindowStateChangeEvent*>(event);
    // Both tests are needed, as the same event also reports maximising and full screen.
    if ((change->oldState() & Qt::WindowMinimized) && !isMinimized()) {
        guard_.run("full update request", [this] { requestFullUpdate(); });
    }
}

bool SessionWindow::event(QEvent* event) {
    if (placeWhenFramed_ && session_ != nullptr && isVisible() && frameGeometry().size() != size()) {
        // Cleared before queuing, so the events that follow do not ask for another placement.
        // Queuing keeps placeFrame, which causes events of its own, out of the handling of this
        // one.
        placeWhenFramed_ = false;
        QMetaObject::invokeMethod(
            this, [this] { guard_.run("frame placement", [this] { placeFrame(); }); }, Qt::QueuedConnection);
    }
    // A double click on the caption, where the window system reports one.
    if (event->type() == QEvent::NonClientAreaMouseButtonDblClick) {
        setFullScreen(!settings_.fullScreen);
        return true;
    }
    return QMainWindow::event(event);
}

// Requests from outside the window, received through the endpoint. An ordinary command is queued,
// so the sender is not kept waiting by a question it may ask.
void SessionWindow::onCommand(uint32_t id) {
    switch (id) {
        case launcher_event::kSessionEnded:
            endByLauncher();
            return;
        case launcher_event::kSecondMonitorEnded:
            secondMonitorViewerEnded();
            return;
        default:
            QMetaObject::invokeMethod(
                this, [this, id] { runCommand(id); }, Qt::QueuedConnection);
    }
}

void SessionWindow::onUserMessage(uint32_t message, int64_t parameter) {
    Log::write("frame message %u (%lld) not handled yet", message, static_cast<long long>(parameter));
}

int64_t SessionWindow::onCopyData(uint32_t tag, std::span<const uint8_t> data) {
    if (session_ == nullptr) {
        return 0;
    }
    std::string text(data.begin(), data.end());
    // The text ends at the first zero byte or after 63 bytes, whichever comes first. "ab", a zero
    // and "cd" give "ab"; 70 bytes without a zero give the first 63, since npos is larger than 63.
    text = text.substr(0, std::min<size_t>(text.find('\0'), 63));
    // Data meant for a session with another ID is ignored with 0. The only 1 is the answer to
    // kSameIdStarted, by which this viewer gives way.
    if (text != session_->config().sessionId) {
        return 0;
    }
    switch (tag) {
        case launcher_copy_data::kSecondMonitorEnded:
            session_->setSubMonitorViewer(false);
            return 0;
        case launcher_copy_data::kBringToFront:
            onBringToFront();
            return 0;
        case launcher_copy_data::kSameIdStarted:
            Log::write("같은 ID로 다른 뷰어가 실행되었다.");
            endByLauncher();
            return 1;
        default:
            return 0;
    }
}

void SessionWindow::onBringToFront() {
    QMetaObject::invokeMethod(
        this, [this] { bringToFrontOnce(); }, Qt::QueuedConnection);
}

void SessionWindow::onClose() { endByLauncher(); }

// The session is told first, so that it knows the reason by the time the queued close runs.
void SessionWindow::endByLauncher() {
    if (session_ != nullptr) {
        session_->closedByLauncher();
    }
    closeWithoutQuestions();
}

// Setting the flag and closing happen together on the window's thread, so closeEvent finds the
// flag set.
void SessionWindow::closeWithoutQuestions() {
    QMetaObject::invokeMethod(
        this,
        [this] {
            closeWithoutQuestions_ = true;
            close();
        },
        Qt::QueuedConnection);
}

void SessionWindow::bringToFrontOnce() {
    showNormal();
    raise();
    activateWindow();
    // On top and at once no longer: the frame comes over every other window without staying there.
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    show();
    // Each change of a flag hides the window in Qt, which is why show follows both times.
    setWindowFlag(Qt::WindowStaysOnTopHint, false);
    show();
}

}  // namespace rurovaz::viewer
