#pragma once

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace rurovaz::launcher {

// Which part of the primary screen a window is centred on.
enum class ScreenArea {
    Whole,     // the whole screen
    WorkArea,  // the screen less the task bars and panels
};

// Moves `window` so that its middle is the middle of that area.
inline void moveToCentre(QWidget& window, ScreenArea area) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return;
    }
    QRect frame = window.geometry();
    frame.moveCenter((area == ScreenArea::Whole ? screen->geometry() : screen->availableGeometry()).center());
    window.move(frame.topLeft());
}

// Moves `window` in from the right edge of the work area by `margin`, its
// middle at the area's middle height: beside a window centred there, not over it.
inline void moveToRightOfWorkArea(QWidget& window, int margin) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return;
    }
    const QRect area = screen->availableGeometry();
    QRect frame = window.frameGeometry();
    frame.moveCenter(area.center());
    frame.moveRight(area.right() - margin);
    window.move(frame.topLeft());
}

}  // namespace rurovaz::launcher
