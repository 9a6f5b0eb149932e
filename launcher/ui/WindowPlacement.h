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

}  // namespace rurovaz::launcher
