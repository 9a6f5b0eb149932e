#include "tests/support/VirtualDisplay.h"

#include <gtest/gtest.h>

#include <optional>

#include "tests/support/ChildProcess.h"
#include "tests/support/Eventually.h"
#include "tests/support/TempDir.h"
#include "tests/tools/RingOverWindow.h"

namespace rurovaz::test {
namespace {

TEST(VirtualDisplayTest, TwoDisplaysGetTheirOwnNumbersAndScreenSizes) {
    VirtualDisplay first({.width = 640, .height = 480});
    VirtualDisplay second({.width = 320, .height = 200});

    EXPECT_NE(first.name(), second.name());
    EXPECT_EQ(first.grab().size(), QSize(640, 480));
    EXPECT_EQ(second.grab().size(), QSize(320, 200));
}

TEST(VirtualDisplayTest, ScreenshotShowsWhatAProgramDrewThere) {
    VirtualDisplay display({.width = 200, .height = 100});
    // The root window's reading is checked against a colour set by another X client.
    ChildProcess paint("/usr/bin/xsetroot",
                       ChildOptions{.arguments = {"-display", display.name(), "-solid", "#2060a0"}});
    ASSERT_EQ(paint.waitExit(), 0);

    TempDir folder;
    const QImage shot = display.saveScreenshot(folder.path() / "shots" / "root.png");

    EXPECT_EQ(shot.pixel(0, 0) & 0xffffff, 0x2060a0u);
    EXPECT_EQ(shot.pixel(199, 99) & 0xffffff, 0x2060a0u);
    EXPECT_EQ(QImage(QString::fromStdString((folder.path() / "shots" / "root.png").string())).size(), QSize(200, 100));
}

// The screen once the ring over the window is drawn on it, or nothing.
std::optional<QImage> ringShown(const VirtualDisplay& display) {
    QImage screen;
    const bool drawn = eventually([&] {
        screen = display.grab();
        return (screen.pixel(37, 27) & 0xffffff) == RingOverWindow::kRingColour;
    });
    return drawn ? std::optional<QImage>(screen) : std::nullopt;
}

// A shaped window over another: the screenshot shows the lower window through the hole, not the shaped window's
// unpainted inside.
TEST(VirtualDisplayTest, AShapedWindowShowsWhatLiesUnderItsHole) {
    VirtualDisplay display({.width = 200, .height = 120});
    const RingOverWindow windows(display.name());
    const std::optional<QImage> shown = ringShown(display);
    ASSERT_TRUE(shown);
    const QImage& shot = *shown;
    for (const QPoint inside : {QPoint(40, 30), QPoint(90, 60), QPoint(139, 89)}) {
        EXPECT_EQ(shot.pixel(inside) & 0xffffff, RingOverWindow::kInnerColour) << inside.x() << "," << inside.y();
    }
    EXPECT_EQ(shot.pixel(143, 93) & 0xffffff, RingOverWindow::kRingColour);
    EXPECT_EQ(shot.pixel(145, 95) & 0xffffff, 0u) << "outside the ring: the bare root window";
}

// screen-shot on a display with the ring drawn over a window.
class ScreenShotOfRingTest : public ::testing::Test {
protected:
    // What screen-shot saved with `options` before the file name, or nothing when it failed and saved nothing.
    std::optional<QImage> shoot(std::vector<std::string> options) {
        const std::string file = (folder_.path() / ("shot" + std::to_string(shots_++) + ".png")).string();
        options.insert(options.begin(), {"--display", display_.name()});
        options.push_back(file);
        ChildProcess shot("screen-shot", ChildOptions::piped(options));
        if (shot.waitExit() != 0) {
            EXPECT_FALSE(std::filesystem::exists(file));
            return std::nullopt;
        }
        return QImage(QString::fromStdString(file)).convertToFormat(QImage::Format_RGB32);
    }

    VirtualDisplay display_{{.width = 200, .height = 120}};
    const RingOverWindow windows_{display_.name()};
    const std::optional<QImage> screen_ = ringShown(display_);
    const TempDir folder_;
    int shots_ = 0;
};

// The demo's step pictures come from screen-shot: the server's own picture, shaped windows as their user sees them.
TEST_F(ScreenShotOfRingTest, SavesTheScreenAsTheServerShowsIt) {
    ASSERT_TRUE(screen_);
    EXPECT_EQ(shoot({}), screen_->convertToFormat(QImage::Format_RGB32));
}

// An area is that part of the screen, cut where it leaves the screen; one wholly outside writes nothing.
TEST_F(ScreenShotOfRingTest, AnAreaIsThatPartOfTheScreen) {
    ASSERT_TRUE(screen_);
    EXPECT_EQ(shoot({"--area", "60x40+30+20"}), screen_->convertToFormat(QImage::Format_RGB32).copy(30, 20, 60, 40));
    const std::optional<QImage> edge = shoot({"--area", "100x100+150+90"});
    ASSERT_TRUE(edge);
    EXPECT_EQ(edge->size(), QSize(50, 30));
    EXPECT_FALSE(shoot({"--area", "10x10+500+500"}));
}

TEST(ScreenShotTest, ADisplayThatIsNotThereFailsWithItsReason) {
    const TempDir folder;
    ChildProcess shot("screen-shot", ChildOptions::piped({"--display", ":999", (folder.path() / "x.png").string()}));
    EXPECT_EQ(shot.waitExit(), 1);
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "x.png"));
}

}  // namespace
}  // namespace rurovaz::test
