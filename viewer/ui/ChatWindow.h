#pragma once

#include <QAbstractButton>
#include <QPixmap>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>
#include <filesystem>

#include "platform/keyboard/InputMethodState.h"
#include "viewer/features/ChatTexts.h"
#include "viewer/ui/ToolbarArt.h"

namespace rurovaz::viewer {

// A button drawn from its pictures: normal, hover, pressed, and greyed while disabled.
class PictureButton final : public QAbstractButton {
public:
    PictureButton(ToolbarArt::Looks looks, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ToolbarArt::Looks looks_;
};

// The chat window: its skin with the title painted on it and a rounded outline, the history, the input box (256
// characters) and the close, minimise and send buttons at their places. It keeps no state beyond its widgets:
// destroying it discards the history. The input box saves the input method's state when it loses the focus and
// restores it when it gets the focus back; closing leaves the state as it is.
class ChatWindow final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 300;
    static constexpr int kHeight = 385;
    static constexpr int kCornerRadius = 9;
    // The close button's delay before the window goes (a timer by name, so tests can fire it).
    static constexpr int kCloseDelayMs = 50;
    static constexpr const char* kCloseTimerName = "chatCloseTimer";

    // `folder`: the viewer's pictures ("chat_skin.png" and the buttons' pictures). `inputMethod`: the display's,
    // outliving the window; null where there is none (another platform than X).
    ChatWindow(const std::filesystem::path& folder, const QString& title, platform::InputMethodState* inputMethod);

    void addLine(const ChatLine& line);
    // The operator's input as a sent line: nothing when the input box is empty.
    void sendInput();

    QTextEdit* history() const { return history_; }
    QTextEdit* input() const { return input_; }
    PictureButton* closeButton() const { return close_; }
    PictureButton* minimiseButton() const { return minimise_; }
    PictureButton* sendButton() const { return send_; }

signals:
    // The text to send, at most 511 characters and its line feed; the line is already in the history.
    void lineSent(const QString& text);
    // The window is closing; it is deleted next.
    void closing();

protected:
    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void limitInput();
    void closeSoon();

    QPixmap skin_;
    QString title_;
    QTextEdit* history_;
    QTextEdit* input_;
    PictureButton* close_;
    PictureButton* minimise_;
    PictureButton* send_;
    QTimer* closeTimer_;
    platform::InputMethodState* inputMethod_;
};

// Verdana where it is installed, else the sans-serif face fontconfig puts in its place.
QFont chatFont();

}  // namespace rurovaz::viewer
