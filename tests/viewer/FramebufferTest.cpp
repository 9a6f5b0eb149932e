#include <gtest/gtest.h>

#include "viewer/core/Framebuffer.h"
#include "viewer/core/SessionError.h"

namespace rurovaz::viewer::test {
namespace {

// A CopyRect without width moves nothing, also on a picture that has no pixels at all (found by fuzzing a
// standard session whose server announced an empty desktop: the row pointers of an empty picture are null).
TEST(FramebufferTest, ACopyWithoutWidthMovesNothing) {
    Framebuffer empty;
    empty.resize(0, 0);
    EXPECT_TRUE(empty.copyWithin(Rect{0, 0, 0, 0}, 0, 0));

    Framebuffer picture;
    picture.resize(4, 4);
    picture.row(0)[0] = 0x5A;
    EXPECT_TRUE(picture.copyWithin(Rect{1, 1, 0, 2}, 0, 0));
    EXPECT_EQ(picture.row(1)[4], 0);
    EXPECT_EQ(picture.row(0)[0], 0x5A);
}

// A lowered pixel limit refuses larger desktops as the built-in one does, and
// a refused size leaves the picture as it was.
TEST(FramebufferTest, APixelLimitRefusesLargerDesktops) {
    const struct {
        size_t limit;
        int width;
        int height;
        bool accepted;
    } cases[] = {
        {100, 10, 10, true},
        {100, 10, 11, false},
        {100, 101, 1, false},
        {100, 0, 0, true},
        {Framebuffer::kMaxPixels, 8192, 8193, false},
        // A limit above the built-in one does not raise it.
        {Framebuffer::kMaxPixels * 2, 8192, 8193, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.limit << " pixels, " << c.width << " x " << c.height);
        Framebuffer framebuffer(c.limit);
        framebuffer.resize(2, 3);
        if (c.accepted) {
            framebuffer.resize(c.width, c.height);
            EXPECT_EQ(framebuffer.width(), c.width);
            EXPECT_EQ(framebuffer.height(), c.height);
        } else {
            EXPECT_THROW(framebuffer.resize(c.width, c.height), SessionError);
            EXPECT_EQ(framebuffer.width(), 2);
            EXPECT_EQ(framebuffer.height(), 3);
        }
    }
}

}  // namespace
}  // namespace rurovaz::viewer::test
