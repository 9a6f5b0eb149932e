#pragma once

#include <QPixmap>
#include <QTimer>
#include <QWidget>

namespace rurovaz::launcher {

// A picture button of the log-in window's skin: four pictures (normal, hover,
// pressed, disabled) and a state. Hovering starts a 50 ms timer that watches
// whether the cursor left the button; pressing holds the mouse; releasing
// inside the button emits clicked() with the button's command.
class ImageButton : public QWidget {
    Q_OBJECT
public:
    enum class State { Normal = 0, Hover = 1, Pressed = 2, Disabled = 3, Hidden = 4 };

    struct Pictures {
        QPixmap normal, hover, pressed, disabled;
    };

    ImageButton(int command, QRect place, Pictures pictures, QWidget* parent);

    int command() const { return command_; }
    State state() const { return state_; }
    void setState(State state);
    bool isHoverWatched() const { return hoverTimer_.isActive(); }
    // The hover timer's work: back to normal once the cursor is outside.
    void checkHover(QPoint cursor);

signals:
    void clicked(int command);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool clickable() const { return state_ != State::Disabled && state_ != State::Hidden; }

    const int command_;
    const Pictures pictures_;
    State state_ = State::Normal;
    QTimer hoverTimer_;
};

}  // namespace rurovaz::launcher
