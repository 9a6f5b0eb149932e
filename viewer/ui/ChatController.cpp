/*
 * Keeps at most one chat window and joins it to the session's text channel. Typed lines come from
 * the window's signal and go out on the channel; incoming text is queued to the window thread,
 * runs the chat command and is then added to the window. The window pointer is null whenever no
 * window is open.
 */
#include "viewer/ui/ChatController.h"

#include <QGuiApplication>
#include <QScreen>

#include "common/core/Log.h"
#include "viewer/features/CommandNumbers.h"
#include "viewer/features/ViewerTexts.h"

namespace rurovaz::viewer {
namespace {

constexpr int kInset = 5;

}  // namespace

ChatController::ChatController(const std::filesystem::path& pictureFolder, Links links)
    : pictureFolder_(pictureFolder), links_(std::move(links)) {}

ChatController::~ChatController() { close(); }

void ChatController::open() {
    if (window_ != nullptr) {
        // Read before the raise and activation below, which would hide that the window had been
        // behind another.
        inBackground_ = !window_->isActiveWindow();
        if (window_->isMinimized()) {
            window_->showNormal();
        }
    } else {
        create();
    }
    window_->raise();
    window_->activateWindow();
}

void ChatController::create() {
    const QString title =
        QString::fromUtf8(text::k254MyChatWindow) + " : " + QString::fromStdString(links_.desktopName());
    window_ = new ChatWindow(pictureFolder_, title, links_.inputMethod);
    connect(window_, &ChatWindow::lineSent, this, [this](const QString& text) { send(text); });
    // The history goes with the window; the next arrival or command makes a new one.
    connect(window_, &ChatWindow::closing, this, [this] { window_ = nullptr; });
    inBackground_ = false;
    place();
    window_->show();
}

void ChatController::place() {
    QRect area;
    if (links_.view != nullptr && !links_.view->window()->isMinimized()) {
        area = QRect(links_.view->mapToGlobal(QPoint(0, 0)), links_.view->size()).adjusted(0, 0, -kInset, -kInset);
    } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        area = screen->geometry();
    }
    // QRect's right() is left + width - 1, hence the + 1: a view 1000 wide at x 100 gives 1094, so
    // the window starts at 795 and ends 5 pixels inside the view.
    window_->move(area.right() + 1 - ChatWindow::kWidth, area.bottom() + 1 - ChatWindow::kHeight);
}

void ChatController::send(const QString& text) {
    // An exception must not travel back through the Qt signal that led here; the line stays in the
    // history even when sending fails.
    try {
        links_.channel.sendChat(text.toStdString());
    } catch (const std::exception& e) {
        Log::write("chat line not sent: %s", e.what());
    }
}

void ChatController::post(std::string text) {
    QMetaObject::invokeMethod(
        this, [this, text = std::move(text)] { received(text); }, Qt::QueuedConnection);
}

void ChatController::received(const std::string& text) {
    links_.runCommand(command::kChat);
    const std::optional<ChatLine> line = receivedChatLine(text, localNow());
    if (!line) {
        return;
    }
    if (window_ == nullptr) {
        Log::write("chat line dropped: the chat window did not open");
        return;
    }
    if (inBackground_) {
        links_.chime.play();
    }
    window_->addLine(*line);
    window_->raise();
}

void ChatController::close() {
    if (window_ != nullptr) {
        window_->close();
    }
}

}  // namespace rurovaz::viewer
