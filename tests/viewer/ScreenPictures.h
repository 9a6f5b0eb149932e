#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QRect>
#include <QScreen>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "platform/system/ProgramFolder.h"
#include "tests/support/Eventually.h"

namespace rurovaz::viewer::test {

// Runs the event loop until `done` (bounded poll); false when the time ran out first.
inline bool processUntil(const std::function<bool()>& done) {
    return rurovaz::test::eventually([&] {
        QCoreApplication::processEvents();
        return done();
    });
}

// The whole screen as it is now.
inline QImage screenNow() { return QGuiApplication::primaryScreen()->grabWindow(0).toImage(); }

// One of the viewer's pictures (data/viewer, beside the programs).
inline QImage viewerPicture(const char* name) {
    return QImage(QString::fromStdString((platform::programFolder() / "viewer" / name).string()));
}

// Whether the screen shows the part `area` of `picture` with the picture's top left at `origin`: its fully opaque
// pixels must be there as they are, and there must be some.
inline bool screenShows(const QImage& shot, const QImage& picture, QRect area, QPoint origin) {
    int compared = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb pixel = picture.pixel(x, y);
            if (qAlpha(pixel) != 255) {
                continue;
            }
            const QPoint point = origin + QPoint(x, y);
            if (!shot.rect().contains(point) || (shot.pixel(point) & 0xFFFFFF) != (pixel & 0xFFFFFF)) {
                return false;
            }
            ++compared;
        }
    }
    return compared > 0;
}

// Kept in the build folder's screenshots/ for a person to look at; the path is printed.
inline void saveScreenshot(const QImage& shot, const char* name) {
    const auto path = std::filesystem::path(RUROVAZ_SCREENSHOT_DIR) / name;
    std::filesystem::create_directories(path.parent_path());
    ASSERT_TRUE(shot.save(QString::fromStdString(path.string())));
    std::printf("screenshot: %s\n", path.c_str());
}

}  // namespace rurovaz::viewer::test
