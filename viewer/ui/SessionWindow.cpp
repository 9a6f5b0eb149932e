#include "viewer/ui/SessionWindow.h"

#include <QCloseEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <algorithm>

#include "common/contracts/WindowNames.h"
#include "common/core/Log.h"
#include "viewer/core/LauncherEvents.h"
#include "viewer/core/SessionTitle.h"
#include "viewer/core/ViewerMessages.h"
#include "viewer/ui/ViewCursor.h"

namespace rurovaz::viewer {
namespace {

constexpr QSize kMinimumFrame(800, 600);
constexpr int kFullUpdateDelayMs = 500;

}  // namespace

void FramebufferView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    // Only a copy of the area to paint is made under the framebuffer lock, so the session thread waits for a memory
    // copy at most, never for the drawing itself.
    QImage area;
    if (framebuffer_ != nullptr) {
        AutoLock guard(framebuffer_->lock());
        if (framebuffer_->width() > 0 && framebuffer_->height() > 0) {
            const QImage picture(framebuffer_->row(0), framebuffer_->width(), framebuffer_->height(),
                                 static_cast<qsizetype>(framebuffer_->stride()), QImage::Format_RGB32);
            area = picture.copy(event->rect());
        }
    }
    if (area.isNull()) {
        painter.fillRect(event->rect(), Qt::black);
        return;
    }
    painter.drawImage(event->rect().topLeft(), area);
}

SessionWindow::SessionWindow() {
    setMinimumSize(kMinimumFrame);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::Box);
    scroll_->setStyleSheet("QScrollArea { background: black; }");
    scroll_->setAlignment(Qt::AlignCenter);
    view_ = new FramebufferView(scroll_);
    view_->setCursor(viewCursor(false));
    scroll_->setWidget(view_);
    setCentralWidget(scroll_);
    titleTimer_.setInterval(1000);
    connect(&titleTimer_, &QTimer::timeout, this, [this] { guard_.run("title timer", [this] { refreshTitle(); }); });
    fullUpdateTimer_ = new QTimer(this);
    fullUpdateTimer_->setObjectName(kFullUpdateTimerName);
    fullUpdateTimer_->setSingleShot(true);
    fullUpdateTimer_->setInterval(kFullUpdateDelayMs);
    connect(fullUpdateTimer_, &QTimer::timeout, this,
            [this] { guard_.run("full update request", [this] { requestFullUpdate(); }); });
}

SessionWindow::~SessionWindow() { endpoint_.reset(); }

void SessionWindow::attach(ViewerSession& session) {
    session_ = &session;
    view_->setFramebuffer(&session.framebuffer());
    keyboard_ = std::make_unique<ViewKeyboard>(session.rfb(), ViewKeyboard::localPlatform(), *view_, *this, guard_);
}

void SessionWindow::detach() {
    titleTimer_.stop();
    fullUpdateTimer_->stop();
    endpoint_.reset();  // waits for a request in progress, so none can reach the session after this
    keyboard_.reset();
    session_ = nullptr;
    view_->setFramebuffer(nullptr);
}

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

void SessionWindow::post(WindowMessage message) {
    QMetaObject::invokeMethod(
        this, [this, message] { guard_.run("window message", [this, &message] { handle(message); }); },
        Qt::QueuedConnection);
}

int64_t SessionWindow::send(WindowMessage message) {
    QMetaObject::invokeMethod(
        this, [this, message] { guard_.run("window message", [this, &message] { handle(message); }); },
        Qt::BlockingQueuedConnection);
    return 0;
}

void SessionWindow::handle(const WindowMessage& message) {
    if (session_ == nullptr) {
        return;
    }
    switch (message.id) {
        case message::kFramebufferReady:
            placeFrame();
            if (message.wParam == 1) {
                fullUpdateTimer_->start();
            }
            break;
        case message::kSessionRunning:
            sessionStart_ = Clock::system().now();
            running_ = true;
            refreshTitle();
            titleTimer_.start();
            break;
        case message::kTitleChanged:
            refreshTitle();
            break;
        case message::kViewOnlyChanged:
            view_->setCursor(viewCursor(message.wParam != 0));
            refreshTitle();
            break;
        case message::kInvalidate:
            for (const Rect& r : message.requireRecord<std::vector<Rect>>()) {
                view_->update(r.x, r.y, r.width, r.height);
            }
            break;
        case message::kCaptureTargetMissing:
            view_->update();
            break;
        case message::kUpdateDone:
            session_->rfb().onUpdateDone();
            break;
        case message::kClose:
            close();
            break;
        default:
            break;
    }
}

void SessionWindow::requestFullUpdate() {
    if (session_ != nullptr) {
        session_->rfb().requestFullUpdate();
    }
}

void SessionWindow::placeFrame() {
    const Framebuffer& fb = session_->framebuffer();
    view_->setFixedSize(fb.width(), fb.height());
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1920, 1080);
    const QSize wanted(std::min(fb.width() + 4, area.width()), std::min(fb.height() + 4, area.height()));
    resize(wanted.expandedTo(kMinimumFrame));
    move(std::max(area.x() + (area.width() - width()) / 2, 0), std::max(area.y() + (area.height() - height()) / 2, 0));
    show();
    raise();
    activateWindow();
}

void SessionWindow::refreshTitle() {
    if (session_ == nullptr || !running_) {
        return;
    }
    const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(Clock::system().now() - sessionStart_);
    const std::string title = sessionTitle(session_->rfb().state(), session_->config().mode, elapsed);
    setWindowTitle(QString::fromStdString(title));
    if (endpoint_) {
        endpoint_->setTitle(title);
    }
}

void SessionWindow::closeEvent(QCloseEvent* event) {
    titleTimer_.stop();
    event->accept();
    QCoreApplication::quit();
}

void SessionWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || session_ == nullptr || !running_) {
        return;
    }
    // Restored from the task bar: the picture may be stale, so ask for all of it.
    const auto* change = static_cast<QWindowStateChangeEvent*>(event);
    if ((change->oldState() & Qt::WindowMinimized) && !isMinimized()) {
        guard_.run("full update request", [this] { requestFullUpdate(); });
    }
}

void SessionWindow::onCommand(uint32_t id) {
    switch (id) {
        case launcher_event::kSessionEnded:
            endByLauncher();
            return;
        case launcher_event::kSecondMonitorEnded:
            if (session_ != nullptr) {
                session_->setSubMonitorViewer(false);
            }
            return;
        default:
            Log::write("frame command %u not handled yet", id);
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
    text = text.substr(0, std::min<size_t>(text.find('\0'), 63));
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

void SessionWindow::endByLauncher() {
    if (session_ != nullptr) {
        session_->closedByLauncher();
    }
    closeWithoutQuestions();
}

void SessionWindow::closeWithoutQuestions() {
    QMetaObject::invokeMethod(
        this, [this] { close(); }, Qt::QueuedConnection);
}

void SessionWindow::bringToFrontOnce() {
    showNormal();
    raise();
    activateWindow();
    // On top and at once no longer: the frame comes over every other window without staying there.
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    show();
    setWindowFlag(Qt::WindowStaysOnTopHint, false);
    show();
}

}  // namespace rurovaz::viewer
