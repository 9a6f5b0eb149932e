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
#include <QPainter>
#include <QScreen>

#include "tests/support/VirtualDisplay.h"
#include "tests/viewer/SessionWindowFixture.h"
#include "tests/viewer/TransferDoubles.h"
#include "tools/agent-sim/AgentSim.h"
#include "viewer/ui/QtTransferWindow.h"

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
                if (!shot.rect().contains(global)) {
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
    EXPECT_TRUE(processUntil([&] {
        const QRect frame = progress->frameGeometry();
        return frame.right() + 1 == corner.x() - 5 && frame.bottom() + 1 == corner.y() - 5 &&
               frame.height() > progress->height();
    })) << progress->frameGeometry().right()
        << "," << progress->frameGeometry().bottom() << " corner " << corner.x() << "," << corner.y();
    // The screen shows it there: the window's own background just inside its inner corner.
    QImage shot;
    const QPoint inside = progress->mapToGlobal(QPoint(progress->width() - 3, 3));
    const QRgb background = progress->palette().color(QPalette::Window).rgb() & 0xFFFFFF;
    EXPECT_TRUE(processUntil([&] {
        shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        return (shot.pixel(inside) & 0xFFFFFF) == background;
    })) << std::hex
        << (shot.pixel(inside) & 0xFFFFFF) << " " << background;
    const auto path = std::filesystem::path(RUROVAZ_SCREENSHOT_DIR) / "veskor-transfer-progress.png";
    std::filesystem::create_directories(path.parent_path());
    shot.save(QString::fromStdString(path.string()));
    std::printf("screenshot: %s\n", path.c_str());
}
}  // namespace
}  // namespace rurovaz::viewer::test

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) {
        return RUN_ALL_TESTS();  // listing needs no X server
    }
    // The display outlives every test; Qt connects to it through DISPLAY.
    rurovaz::test::VirtualDisplay virtualDisplay({.width = 1280, .height = 1024, .windowManager = true});
    setenv("DISPLAY", virtualDisplay.name().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
