// The session window on a real X server (Xvfb with a window manager): a
// session whose agent shows a picture of flat coloured squares, larger than
// the screen, seen unscaled with its scroll bars, at 75 %, fitted to the
// window and in full screen. Every screenshot is checked against the
// viewer's own framebuffer at the points the scale maps to, and kept as a PNG
// in the build folder (screenshots/) for a person to look at.
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>

#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <array>
#include <iostream>
#include <set>

#include "tests/support/DisplayQtMain.h"
#include "tests/viewer/SessionWindowFixture.h"
#include "tests/viewer/TransferDoubles.h"
#include "tools/agent-sim/AgentSim.h"
#include "viewer/ui/QtTransferWindow.h"
#include "viewer/ui/SessionMenus.h"

namespace rurovaz::viewer::test {
namespace {

constexpr int kSquare = 50;
constexpr int kWidth = 1600;
constexpr int kHeight = 1200;

// Squares whose colours survive the agent's 16-bit pixels unchanged.
QImage squares() {
    QImage picture(kWidth, kHeight, QImage::Format_RGB32);
    QPainter painter(&picture);
    for (int y = 0; y < kHeight; y += kSquare) {
        for (int x = 0; x < kWidth; x += kSquare) {
            const int i = x / kSquare + y / kSquare * 7;
            painter.fillRect(x, y, kSquare, kSquare, QColor((i * 40) & 0xF8, (i * 90) & 0xFC, (i * 150) & 0xF8));
        }
    }
    painter.setPen(Qt::white);
    painter.setFont(QFont("Sans", 40));
    painter.drawText(QRect(0, 0, kWidth, kHeight), Qt::AlignCenter, "Veskor 1600 x 1200");
    return picture;
}

class ViewOnDisplayTest : public AgentWindowFixture {
protected:
    void SetUp() override {
        AgentWindowFixture::SetUp();
        const std::string picturePath = (folder.path() / "squares.png").string();
        ASSERT_TRUE(squares().save(QString::fromStdString(picturePath)));
        agentsim::AgentOptions options;
        options.width = kWidth;
        options.height = kHeight;
        options.desktopName = "display-test";
        options.picturePath = picturePath;
        startAgent(options);
    }

    // The toolbar lies over the top of the view.
    bool underToolbar(QPoint global) const {
        const ViewerToolbar* toolbar = window.toolbar();
        return toolbar != nullptr && toolbar->isVisible() && toolbar->frameGeometry().contains(global);
    }

    // Whether the screen shows, at the centres of the squares the view covers,
    // the framebuffer pixels that the scale and scroll position map them to.
    bool screenShowsThePicture(QImage& shot) {
        // The X server's own screen, read through the window system's connection.
        shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        const FramebufferView* view = window.view();
        const Scale scale = window.container()->scale();
        const Point scroll = window.container()->scrollPosition();
        int compared = 0;
        for (int fy = kSquare / 2; fy < kHeight; fy += kSquare) {
            for (int fx = kSquare / 2; fx < kWidth; fx += kSquare) {
                const Rect at = toView(Rect{fx, fy, 1, 1}, scroll, scale);
                if (at.x < 0 || at.y < 0 || at.x >= view->width() || at.y >= view->height()) {
                    continue;
                }
                const QPoint global = view->mapToGlobal(QPoint(at.x, at.y));
                if (!shot.rect().contains(global) || underToolbar(global)) {
                    continue;
                }
                AutoLock guard(session->framebuffer().lock());
                const uint32_t expected = reinterpret_cast<const uint32_t*>(session->framebuffer().row(fy))[fx];
                if ((shot.pixel(global) & 0xFFFFFF) != (expected & 0xFFFFFF)) {
                    return false;
                }
                ++compared;
            }
        }
        return compared > 20;
    }

    void expectShown(const char* name) {
        QImage shot;
        EXPECT_TRUE(processUntil([&] { return screenShowsThePicture(shot); })) << name;
        const auto path = std::filesystem::path(RUROVAZ_SCREENSHOT_DIR) / (std::string(name) + ".png");
        std::filesystem::create_directories(path.parent_path());
        shot.save(QString::fromStdString(path.string()));
    }

    ::rurovaz::test::TempDir folder;
};

TEST_F(ViewOnDisplayTest, UnscaledScaledFittedAndFullScreen) {
    EXPECT_TRUE(window.container()->findChild<QScrollBar*>()->isVisible()) << "larger than the screen";
    // The frame, caption included, is cut to the work area.
    EXPECT_TRUE(processUntil([this] {
        return QGuiApplication::primaryScreen()->availableGeometry().contains(window.frameGeometry());
    })) << window.frameGeometry().y()
        << " " << window.frameGeometry().height();
    expectShown("veskor-unscaled");
    window.scaleCommand(40018);
    expectShown("veskor-75-percent");
    window.scaleCommand(40020);
    EXPECT_TRUE(processUntil([this] { return window.container()->scale() != scales::kThreeQuarters; }));
    expectShown("veskor-fit-to-window");
    window.setFullScreen(true);
    EXPECT_TRUE(processUntil([this] {
        return window.isFullScreen() && window.geometry() == QGuiApplication::primaryScreen()->geometry();
    })) << window.isFullScreen()
        << " " << window.geometry().x() << "," << window.geometry().y() << " " << window.geometry().width() << "x"
        << window.geometry().height();
    expectShown("veskor-full-screen-fit");
    window.scaleCommand(40020);
    expectShown("veskor-full-screen-unscaled");
}

// The file transfer's progress window keeps to the bottom-right corner of the visible view, 5 pixels in, frame
// included, as the operator sees it on the screen.
TEST_F(ViewOnDisplayTest, TheTransferProgressSitsAtTheViewsCorner) {
    AnsweringPrompts prompts;
    QtTransferWindow transfer(window.container(), prompts, [] {});
    transfer.showProgress("report.txt", 4);
    transfer.advanceProgress();
    ASSERT_TRUE(processUntil(
        [&transfer] { return transfer.progressWindow() != nullptr && transfer.progressWindow()->isVisible(); }));
    const QWidget* view = window.container();
    const QPoint corner = view->mapToGlobal(QPoint(view->width(), view->height()));
    TransferProgressWindow* progress = transfer.progressWindow();
    // Within the window manager's one-pixel border: on a loaded machine its frame extents can arrive after the
    // window was placed for its final size, and the frame then stands one pixel lower and to the right.
    EXPECT_TRUE(processUntil([&] {
        const QRect frame = progress->frameGeometry();
        return std::abs(frame.right() + 1 - (corner.x() - 5)) <= 1 &&
               std::abs(frame.bottom() + 1 - (corner.y() - 5)) <= 1 && frame.height() > progress->height();
    })) << progress->frameGeometry().right()
        << "," << progress->frameGeometry().bottom() << " corner " << corner.x() << "," << corner.y();
    // The screen shows it there: the window's own background just inside its inner corner.
    // The point is taken again each time: the window manager may still be moving the window by its border.
    QImage shot;
    QPoint inside;
    const QRgb background = progress->palette().color(QPalette::Window).rgb() & 0xFFFFFF;
    EXPECT_TRUE(processUntil([&] {
        inside = progress->mapToGlobal(QPoint(progress->width() - 3, 3));
        shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        return (shot.pixel(inside) & 0xFFFFFF) == background;
    })) << std::hex
        << (shot.pixel(inside) & 0xFFFFFF) << " " << background;
    const auto path = std::filesystem::path(RUROVAZ_SCREENSHOT_DIR) / "veskor-transfer-progress.png";
    std::filesystem::create_directories(path.parent_path());
    shot.save(QString::fromStdString(path.string()));
    std::printf("screenshot: %s\n", path.c_str());
}
// The toolbar over the session and each of its pop-ups as the operator sees them, with two remote monitors and a
// Windows 8 agent so that every sub-menu is there.
class PopupOnDisplayTest : public AgentWindowFixture {
protected:
    void SetUp() override {
        AgentWindowFixture::SetUp();
        agentsim::AgentOptions options;
        options.windows8 = true;
        agentsim::Action monitors;
        monitors.bytes = {100, 38, 0, 0, 0, 2};
        monitors.bytes.resize(monitors.bytes.size() + 32, 0);
        options.script.push_back(monitors);
        startAgent(options);
        ASSERT_TRUE(processUntil([this] { return session->rfb().state().dualMonitor; }));
        ASSERT_NE(window.toolbar(), nullptr);
        ASSERT_TRUE(processUntil([this] { return window.toolbar()->isVisible(); }));
    }

    // Every item is as wide as its text and short-cut need, and the whole menu lies on the screen.
    static void expectWhole(QMenu& menu) {
        EXPECT_TRUE(QGuiApplication::primaryScreen()->geometry().contains(menu.geometry()));
        const QFontMetrics metrics(menu.font());
        for (QAction* action : menu.actions()) {
            if (action->isSeparator()) {
                continue;
            }
            const int needed = metrics.horizontalAdvance(action->text().split('\t').join("    "));
            EXPECT_LT(needed, menu.actionGeometry(action).width()) << action->text().toStdString();
        }
    }

    // The screen once the menu has been drawn on it: polled until the menu shows more than its background colour.
    QImage onScreen(const QMenu& menu) {
        QImage shot;
        EXPECT_TRUE(processUntil([&] {
            shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
            const QImage inside = shot.copy(menu.geometry());
            std::set<QRgb> colours;
            for (int y = 0; y < inside.height(); y += 3) {
                for (int x = 0; x < inside.width(); x += 3) {
                    colours.insert(inside.pixel(x, y));
                }
            }
            return colours.size() > 8;
        }));
        return shot;
    }

    std::string save(const QImage& shot, const char* name) {
        const std::filesystem::path dir = RUROVAZ_SCREENSHOT_DIR;
        std::filesystem::create_directories(dir);
        const std::string path = (dir / name).string();
        EXPECT_TRUE(shot.save(QString::fromStdString(path)));
        std::cout << "screenshot: " << path << std::endl;
        return path;
    }
};

TEST_F(PopupOnDisplayTest, TheToolbarAndEachPopupShowTheirTextsWhole) {
    const QRect barPlace = window.toolbar()->frameGeometry();
    // The toolbar lies over the frame: on the screen its own opaque background shows, not the picture.
    const QImage drawn = window.toolbar()->grab().toImage();
    const QPoint probe(ViewerToolbar::kWidth / 2, ViewerToolbar::kHeight / 2);
    QImage bar;
    ASSERT_TRUE(processUntil([&] {
        bar = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        return (bar.pixel(barPlace.topLeft() + probe) & 0xFFFFFF) == (drawn.pixel(probe) & 0xFFFFFF);
    }));
    EXPECT_EQ(barPlace.size(), QSize(ViewerToolbar::kWidth, ViewerToolbar::kHeight));
    save(bar.copy(barPlace.adjusted(-40, -10, 40, 60)), "veskor-toolbar.png");

    const std::array<ViewerToolbar::Button, 3> buttons{
        ViewerToolbar::Button::ScreenMenu, ViewerToolbar::Button::WindowMenu, ViewerToolbar::Button::Extras};
    const std::array<const char*, 3> names{"veskor-popup-screen.png", "veskor-popup-window.png",
                                           "veskor-popup-extras.png"};
    for (int index = 0; index < 3; ++index) {
        const std::vector<MenuItem> items = window.popupItems(index);
        std::unique_ptr<QMenu> menu(makeSessionMenu(items, window.popupParent()));
        const QPoint below = window.toolbar()->mapToGlobal(window.toolbar()->buttonCentre(buttons[index])) +
                             QPoint(0, ViewerToolbar::kHeight / 2);
        menu->popup(below);
        ASSERT_TRUE(processUntil([&] { return menu->isVisible(); }));
        expectWhole(*menu);
        QImage shot = onScreen(*menu);
        save(shot.copy(menu->geometry().united(barPlace).adjusted(-10, -10, 10, 10)), names[index]);
        // Each sub-menu opened beside its item.
        int sub = 0;
        for (QAction* action : menu->actions()) {
            if (action->menu() == nullptr) {
                continue;
            }
            QMenu& inner = *action->menu();
            inner.popup(menu->mapToGlobal(menu->actionGeometry(action).topRight()));
            ASSERT_TRUE(processUntil([&] { return inner.isVisible(); }));
            expectWhole(inner);
            shot = onScreen(inner);
            const std::string name =
                std::string(names[index]).insert(std::string(names[index]).size() - 4, "-sub" + std::to_string(++sub));
            save(shot.copy(inner.geometry().united(menu->geometry()).adjusted(-10, -10, 10, 10)), name.c_str());
            inner.hide();
        }
        menu->hide();
    }
}

}  // namespace
}  // namespace rurovaz::viewer::test

int main(int argc, char** argv) {
    return rurovaz::test::runTestsOnVirtualDisplay(argc, argv, {.width = 1280, .height = 1024, .windowManager = true});
}
