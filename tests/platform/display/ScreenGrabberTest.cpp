// Grabbing an X screen: the pixels are the display's, and with damage tracking
// only what was drawn is reported.

#include <gtest/gtest.h>

#include <QImage>

#include "platform/display/ScreenGrabber.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Eventually.h"
#include "tests/support/VirtualDisplay.h"

namespace rurovaz::platform {
namespace {

// `name` becomes the end of the test's name, where GoogleTest takes only letters, digits and
// underscores.
struct GrabCase {
    std::string name;
    GrabOptions options;
};

class ScreenGrabberTest : public ::testing::TestWithParam<GrabCase> {
protected:
    // Compares only the three colour bytes, because the top byte carries no colour and may differ
    // between the two pictures. It stops at the first difference, so a bad grab gives one failure
    // and not up to 64000.
    bool samePixels(const ScreenGrabber& grabber, const QImage& screen) {
        for (int y = 0; y < screen.height(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(screen.constScanLine(y));
            for (int x = 0; x < screen.width(); ++x) {
                if ((grabber.row(y)[x] & 0xFFFFFF) != (line[x] & 0xFFFFFF)) {
                    ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << grabber.row(y)[x] << " against "
                                  << line[x];
                    return false;
                }
            }
        }
        return true;
    }

    test::VirtualDisplay display_{test::VirtualDisplayOptions{.width = 320, .height = 200}};
};

TEST_P(ScreenGrabberTest, GrabsTheDisplaysPixelsAndReportsWhatWasDrawn) {
    const GrabOptions options = GetParam().options;
    XDisplay connection(display_.name());
    ScreenGrabber grabber(connection, options);
    // Xvfb offers both: what was asked for is what is used.
    EXPECT_EQ(grabber.usesSharedMemory(), options.sharedMemory);
    EXPECT_EQ(grabber.usesDamageTracking(), options.damageTracking);
    ASSERT_EQ(grabber.width(), 320);
    ASSERT_EQ(grabber.height(), 200);
    EXPECT_GE(grabber.pitch(), 320u);

    const ScreenArea whole{0, 0, 320, 200};
    // With nothing grabbed before, the first call reports the whole screen in either mode. The
    // second call tells them apart: tracking reports no area, while without it the whole screen
    // comes again.
    EXPECT_EQ(grabber.grab(), std::vector<ScreenArea>{whole});
    EXPECT_TRUE(samePixels(grabber, display_.grab()));
    EXPECT_EQ(grabber.grab(), options.damageTracking ? std::vector<ScreenArea>{} : std::vector<ScreenArea>{whole})
        << "nothing was drawn";

    // A small window of one colour at a known place.
    test::ChildProcess window("/usr/bin/xterm",
                              test::ChildOptions{.arguments = {"-geometry", "4x1+100+60", "-bg", "#336699", "-fg",
                                                               "#336699", "-cr", "#336699", "+sb", "-b", "0"},
                                                 .environment = display_.environment()});
    QImage screen;
    // Waits until the window is really drawn, tested at a pixel just inside its corner at 100,60.
    // `screen` keeps the last picture taken, which the grabber's pixels are compared with below.
    // Text, cursor and background share one colour and there is no border, so later drawing in the
    // window does not change the picture.
    ASSERT_TRUE(test::eventually([&] {
        screen = display_.grab();
        return (screen.pixel(101, 61) & 0xFFFFFF) == 0x336699;
    }));
    const std::vector<ScreenArea> drawn = grabber.grab();
    EXPECT_TRUE(samePixels(grabber, screen));
    // Every pixel of the window lies in a reported area.
    int windowPixels = 0;
    // Sums the areas as reported; where two overlap, the shared pixels count twice, which makes
    // the limit below stricter.
    long long reported = 0;
    for (const ScreenArea& area : drawn) {
        reported += static_cast<long long>(area.width) * area.height;
    }
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            if ((screen.pixel(x, y) & 0xFFFFFF) != 0x336699) {
                continue;
            }
            ++windowPixels;
            // The right and lower edges are exclusive: an area with x 100 and width 24 covers
            // columns 100 to 123.
            const bool covered = std::any_of(drawn.begin(), drawn.end(), [&](const ScreenArea& a) {
                return x >= a.x && x < a.x + a.width && y >= a.y && y < a.y + a.height;
            });
            ASSERT_TRUE(covered) << "pixel " << x << "," << y << " of the window is in no reported area";
        }
    }
    // Guards the loop above, which would pass without checking anything if no pixel had the
    // window's colour.
    EXPECT_GT(windowPixels, 100);
    if (options.damageTracking) {
        // The limit is a quarter of the screen, 16000 of 64000 pixels. It applies only with
        // tracking, as the whole screen is reported otherwise.
        EXPECT_LT(reported, 320 * 200 / 4) << "a small window reported as most of the screen";
    }
}

// The four pairs cover both ways of fetching pixels, each with and without damage tracking.
INSTANTIATE_TEST_SUITE_P(Ways, ScreenGrabberTest,
                         ::testing::Values(GrabCase{"SharedMemoryAndDamage", {true, true}},
                                           GrabCase{"RepliesAndDamage", {false, true}},
                                           GrabCase{"SharedMemoryOnly", {true, false}},
                                           GrabCase{"RepliesOnly", {false, false}}),
                         [](const auto& info) { return info.param.name; });

// The message has to name the display in quotes, so that a user can see which one was tried.
TEST(ScreenGrabberErrorTest, ADisplayThatIsNotThereIsADisplayError) {
    try {
        XDisplay connection(":65000");
        FAIL() << "opened";
    } catch (const DisplayError& e) {
        EXPECT_NE(std::string(e.what()).find("\":65000\""), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace rurovaz::platform
