// The recording ring on a real X server, bare or under openbox (--openbox): where it lies around the viewer's frame,
// that the frame's own picture stays visible inside it, how the ring looks, and that it follows the frame. The
// screenshots stay in the build folder (screenshots/) to be looked at.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstring>
#include <optional>

#include "tests/support/TempDir.h"
#include "tests/support/VirtualDisplay.h"
#include "tests/viewer/RecordingFixture.h"
#include "viewer/ui/QtCaptureDesktop.h"
#include "viewer/ui/RecordingFrame.h"

namespace rurovaz::viewer::test {
namespace {

const rurovaz::test::VirtualDisplay* display = nullptr;
bool underOpenbox = false;

// The X server's screen as it shows now.
QImage screen() { return display->grab(); }

bool processUntil(const std::function<bool()>& condition) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 10000) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        if (condition()) {
            return true;
        }
    }
    return false;
}

// The picture the stand-in frame draws: every pixel its own colour, never red enough to pass for the ring.
QRgb patternAt(int x, int y) { return qRgb(0x10 + (x * 7) % 0x60, (y * 5) % 0x100, (x + 2 * y) % 0x100); }

// Stands in for the viewer's frame: a window showing the pattern.
class PatternFrame final : public QWidget {
public:
    PatternFrame() {
        setWindowTitle("viewer frame");
        resize(480, 320);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QImage picture(size(), QImage::Format_RGB32);
        for (int y = 0; y < picture.height(); ++y) {
            for (int x = 0; x < picture.width(); ++x) {
                picture.setPixel(x, y, patternAt(x, y));
            }
        }
        QPainter(this).drawImage(0, 0, picture);
    }
};

// Where the screenshot differs from the pattern inside the frame's window (`inside`, in screen coordinates).
std::optional<QPoint> firstDifference(const QImage& shot, const QRect& inside) {
    for (int y = 0; y < inside.height(); ++y) {
        for (int x = 0; x < inside.width(); ++x) {
            if ((shot.pixel(inside.left() + x, inside.top() + y) & 0xffffff) != (patternAt(x, y) & 0xffffff)) {
                return QPoint(x, y);
            }
        }
    }
    return std::nullopt;
}

bool isRingColour(QRgb pixel) {
    return qRed(pixel) >= 0x80 && qRed(pixel) > qGreen(pixel) + 0x10 && qRed(pixel) > qBlue(pixel) + 0x10;
}

// How many pixels of the band `area` are strongly red (hatch lines), and whether every pixel there has the ring's
// colours (hatch, ground or edge).
std::pair<int, bool> ringPixels(const QImage& shot, const QRect& area) {
    int red = 0;
    bool allRing = true;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb pixel = shot.pixel(x, y);
            red += qRed(pixel) > 0xb0 && qGreen(pixel) < 0x60;
            allRing = allRing && (isRingColour(pixel) || (qRed(pixel) > 0xf0 && qGreen(pixel) > 0xd0));
        }
    }
    return {red, allRing};
}

class RecordingFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        frame.move(200, 150);
        frame.show();
        ASSERT_TRUE(processUntil([this] { return !firstDifference(screen(), frame.geometry()).has_value(); }));
    }

    // Once the ring lies around the frame (a window manager moves windows in its own time), the screen as it
    // shows then.
    QImage screenWithTheRingInPlace() {
        QImage shot;
        const bool placed = processUntil([&] {
            shot = screen();
            return ring.geometry() == frame.frameGeometry().adjusted(-6, -6, 6, 6) &&
                   ringPixels(shot, QRect(ring.geometry().topLeft(), QSize(ring.width(), 6))).second &&
                   !firstDifference(shot, frame.geometry()).has_value();
        });
        EXPECT_TRUE(placed) << "ring " << ring.geometry().x() << "," << ring.geometry().y() << " frame "
                            << frame.frameGeometry().x() << "," << frame.frameGeometry().y();
        return shot;
    }

    // The frame's whole picture shows through the ring's inside.
    void expectFrameVisible(const QImage& shot) {
        const std::optional<QPoint> differs = firstDifference(shot, frame.geometry());
        EXPECT_FALSE(differs.has_value()) << "the frame's pixel " << differs->x() << "," << differs->y() << " is "
                                          << std::hex << shot.pixel(frame.geometry().topLeft() + *differs);
    }

    // The ring is 6 pixels larger than the frame on every side and drawn in the ring's colours, nothing outside it.
    void expectRingAround(const QImage& shot) {
        const QRect outer = frame.frameGeometry().adjusted(-6, -6, 6, 6);
        EXPECT_EQ(ring.geometry(), outer);
        const QRect bands[] = {QRect(outer.left(), outer.top(), outer.width(), 6),
                               QRect(outer.left(), outer.bottom() - 5, outer.width(), 6),
                               QRect(outer.left(), outer.top(), 6, outer.height()),
                               QRect(outer.right() - 5, outer.top(), 6, outer.height())};
        for (const QRect& band : bands) {
            const auto [red, allRing] = ringPixels(shot, band);
            EXPECT_TRUE(allRing) << band.x() << "," << band.y();
            // Hatch lines cross a band every few pixels.
            EXPECT_GT(red, band.width() * band.height() / 16) << band.x() << "," << band.y();
        }
        EXPECT_FALSE(isRingColour(shot.pixel(outer.left() - 2, outer.center().y())));
    }

    PatternFrame frame;
    RecordingFrame ring{&frame};
};

TEST_F(RecordingFrameTest, SurroundsTheFrameAndFollowsIt) {
    ring.showRing();
    ASSERT_TRUE(processUntil([this] { return ring.isVisible(); }));
    EXPECT_TRUE(ring.windowFlags().testFlag(Qt::WindowTransparentForInput));
    EXPECT_TRUE(ring.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QImage shot = screenWithTheRingInPlace();
    expectRingAround(shot);
    expectFrameVisible(shot);
    const std::filesystem::path path = std::filesystem::path(RUROVAZ_SCREENSHOT_DIR) /
                                       (underOpenbox ? "recording-ring-openbox.png" : "recording-ring.png");
    std::filesystem::create_directories(path.parent_path());
    ASSERT_TRUE(shot.save(QString::fromStdString(path.string())));
    std::printf("recording ring screenshot: %s\n", path.c_str());

    frame.move(420, 300);
    frame.resize(560, 360);
    shot = screenWithTheRingInPlace();
    expectRingAround(shot);
    expectFrameVisible(shot);

    ring.hideRing();
    EXPECT_TRUE(processUntil([this] { return !ring.isVisible(); }));
    EXPECT_TRUE(processUntil([this] {
        const QImage bare = screen();
        return !isRingColour(bare.pixel(ring.geometry().topLeft() + QPoint(2, 2))) &&
               !isRingColour(bare.pixel(ring.geometry().bottomRight() - QPoint(2, 2)));
    })) << "the ring is still on the screen";
}

TEST(QtCaptureDesktop, APictureFileHoldsTheFramebufferPixels) {
    Framebuffer framebuffer;
    framebuffer.resize(37, 21);
    paintTestPattern(framebuffer);
    FrameImage image;
    image.takeFrom(framebuffer);
    rurovaz::test::TempDir folder;
    QtCaptureDesktop desktop(nullptr);
    ASSERT_TRUE(desktop.writePicture(image, folder.path() / "shot.png"));
    EXPECT_FALSE(desktop.writePicture(image, folder.path() / "missing" / "shot.png"));
    const QImage read(QString::fromStdString((folder.path() / "shot.png").string()));
    ASSERT_EQ(read.size(), QSize(37, 21));
    for (int y = 0; y < 21; ++y) {
        for (int x = 0; x < 37; ++x) {
            const uint8_t* pixel = framebuffer.row(y) + x * 4;
            ASSERT_EQ(read.pixel(x, y) & 0xffffff, (uint32_t{pixel[2]} << 16) | (pixel[1] << 8) | pixel[0])
                << x << "," << y;
        }
    }
}

// The dialog proposes the file name as given: its filter's upper-case pattern must not rename "x.png" "x.PNG"
// (names differ by case here).
TEST(QtCaptureDesktop, TheSaveDialogKeepsTheProposedName) {
    rurovaz::test::TempDir folder;
    QtCaptureDesktop desktop(nullptr);
    const auto acceptWhenShown = [] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog != nullptr && dialog->isVisible()) {
                static_cast<QDialog*>(dialog)->accept();  // as the Save button does
            }
        }
    };
    QTimer accepter;
    QObject::connect(&accepter, &QTimer::timeout, acceptWhenShown);
    accepter.start(20);
    const auto chosen = desktop.askSavePath({.startFolder = folder.path(),
                                             .fileName = "remote_20261218_080132.png",
                                             .filter = "PNG File(*.PNG)",
                                             .defaultSuffix = "png"});
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(*chosen, folder.path() / "remote_20261218_080132.png");
}

}  // namespace
}  // namespace rurovaz::viewer::test

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) {
        return RUN_ALL_TESTS();  // listing needs no X server
    }
    // --openbox: the same checks with a window manager on the display.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--openbox") == 0) {
            rurovaz::viewer::test::underOpenbox = true;
        }
    }
    rurovaz::test::VirtualDisplay virtualDisplay(
        {.width = 1280, .height = 1024, .windowManager = rurovaz::viewer::test::underOpenbox});
    rurovaz::viewer::test::display = &virtualDisplay;
    setenv("DISPLAY", virtualDisplay.name().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
