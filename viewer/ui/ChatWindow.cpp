/*
 * Draws the frameless chat window and turns typing into chat lines. Enter or the send button leads
 * to sendInput(), which empties the input box, adds the line to the history and only then emits it
 * for sending; received lines enter through addLine() as well. Each change of the input passes
 * through limitInput(), which cuts long text and decides whether the send button is enabled. The
 * close button works through a short timer, and closing is announced before the window is deleted.
 */
#include "viewer/ui/ChatWindow.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QScrollBar>

#include "ui/PictureFile.h"

namespace rurovaz::viewer {
namespace {

const QColor kSentColour(0, 0, 255);
const QColor kReceivedColour(0, 0, 0);
constexpr int kLinePoints = 9;

// The skin's outline: a rounded rectangle of its size.
QRegion roundedRegion(QSize size, int radius) {
    QPainterPath path;
    path.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), radius, radius);
    return QRegion(path.toFillPolygon().toPolygon());
}

QTextEdit* textBox(QWidget* parent, QRect place) {
    auto* box = new QTextEdit(parent);
    box->setGeometry(place);
    QFont font = chatFont();
    font.setPixelSize(18);
    box->setFont(font);
    // Pasted text loses its formatting, so the box holds only what toPlainText() can give back.
    box->setAcceptRichText(false);
    return box;
}

}  // namespace

QFont chatFont() {
    QFont font("Verdana");
    font.setStyleHint(QFont::SansSerif);
    return font;
}

PictureButton::PictureButton(ToolbarArt::Looks looks, QWidget* parent)
    : QAbstractButton(parent), looks_(std::move(looks)) {
    // Makes Qt repaint when the mouse enters or leaves, which the hover picture in paintEvent()
    // depends on.
    setAttribute(Qt::WA_Hover);
    // A click leaves the focus in the input box, so typing goes on and no input method save is set
    // off.
    setFocusPolicy(Qt::NoFocus);
}

void PictureButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The order matters: a disabled button looks disabled even under the mouse, and a held one
    // looks pressed rather than hovered.
    const QPixmap& look = !isEnabled()   ? looks_.disabled
                          : isDown()     ? looks_.pressed
                          : underMouse() ? looks_.hover
                                         : looks_.normal;
    painter.drawPixmap(rect(), look);
}

ChatWindow::ChatWindow(const std::filesystem::path& folder, const QString& title,
                       platform::InputMethodState* inputMethod)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      skin_(ui::loadPicture(folder / "chat_skin.png", QSize(kWidth, kHeight))),
      title_(title),
      inputMethod_(inputMethod) {
    setWindowTitle(title);
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(kWidth, kHeight);
    setMask(roundedRegion(size(), kCornerRadius));

    history_ = textBox(this, QRect(1, 27, 298, 278));
    history_->setReadOnly(true);
    input_ = textBox(this, QRect(1, 310, 230, 70));
    input_->installEventFilter(this);
    input_->setFocus();  // the operator types at once

    close_ = new PictureButton(loadButtonLooks(folder, "chat_close", QSize(18, 18), true), this);
    close_->setGeometry(273, 4, 18, 18);
    minimise_ = new PictureButton(loadButtonLooks(folder, "chat_minimise", QSize(18, 18), true), this);
    minimise_->setGeometry(253, 4, 18, 18);
    send_ = new PictureButton(loadButtonLooks(folder, "chat_send", QSize(58, 47), true), this);
    send_->setGeometry(236, 322, 58, 47);
    send_->setEnabled(false);

    closeTimer_ = new QTimer(this);
    closeTimer_->setObjectName(kCloseTimerName);
    closeTimer_->setSingleShot(true);
    closeTimer_->setInterval(kCloseDelayMs);
    connect(closeTimer_, &QTimer::timeout, this, &QWidget::close);
    connect(close_, &QAbstractButton::clicked, this, [this] { closeSoon(); });
    connect(minimise_, &QAbstractButton::clicked, this, [this] { showMinimized(); });
    connect(send_, &QAbstractButton::clicked, this, [this] { sendInput(); });
    // Connected last, because limitInput() uses both the send button and the close timer.
    connect(input_, &QTextEdit::textChanged, this, [this] { limitInput(); });
}

void ChatWindow::limitInput() {
    const QString text = input_->toPlainText();
    // With a limit of 256, a paste that makes 300 is cut to its first 256; the nested call then
    // sets the send button. setPlainText also puts the cursor at the start, so it is moved back to
    // the end.
    if (text.size() > kChatInputLimit) {
        input_->setPlainText(text.left(kChatInputLimit));
        input_->moveCursor(QTextCursor::End);
        return;  // setPlainText comes back here with the shorter text
    }
    send_->setEnabled(!text.isEmpty() && !closeTimer_->isActive());
}

void ChatWindow::closeSoon() {
    // Disabled at once, so that a second click cannot restart the timer and put the closing off;
    // limitInput() keeps the send button disabled while the timer runs.
    close_->setEnabled(false);
    minimise_->setEnabled(false);
    send_->setEnabled(false);
    closeTimer_->start();
}

void ChatWindow::sendInput() {
    const std::optional<ChatLine> line = sentChatLine(input_->toPlainText().toStdString(), localNow());
    if (!line) {
        return;
    }
    // Clearing fires textChanged, so limitInput() disables the send button again.
    input_->clear();
    addLine(*line);
    input_->setFocus();
    // Only the text goes out; the heading is for the local history.
    emit lineSent(QString::fromStdString(line->text));
}

void ChatWindow::addLine(const ChatLine& line) {
    // A cursor of its own leaves the operator's selection in the history alone. Nothing is put
    // between lines, so each text has to bring its own line feed.
    QTextCursor cursor(history_->document());
    cursor.movePosition(QTextCursor::End);
    QTextCharFormat format;
    format.setForeground(line.sent ? kSentColour : kReceivedColour);
    format.setFontPointSize(kLinePoints);
    cursor.insertText(QString::fromStdString(line.heading + line.text), format);
    history_->verticalScrollBar()->setValue(history_->verticalScrollBar()->maximum());
}

void ChatWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawPixmap(0, 0, skin_);
    QFont font = chatFont();
    font.setPixelSize(11);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QRect(9, 9, 236, 14), Qt::AlignLeft | Qt::AlignTop, title_);
}

void ChatWindow::closeEvent(QCloseEvent* event) {
    // Sent while the window still exists, so that listeners can drop their pointer before the
    // deletion.
    emit closing();
    QWidget::closeEvent(event);
}

bool ChatWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == input_ && inputMethod_ != nullptr) {
        if (event->type() == QEvent::FocusOut) {
            inputMethod_->save();
        } else if (event->type() == QEvent::FocusIn) {
            inputMethod_->restore();
        }
    }
    if (watched == input_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool alt = key->modifiers() & Qt::AltModifier;
        const bool enter =
            (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !(key->modifiers() & Qt::ShiftModifier);
        if (enter || (alt && (key->key() == Qt::Key_S || key->key() == Qt::Key_F4))) {
            sendInput();
            // Swallows the key, or the box would also insert a line break after the send.
            // Shift+Enter is not caught and breaks the line in the box.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace rurovaz::viewer
