/*
 * Writes small skin archives to a temporary folder, loads them into a TSkinManager attached to a
 * plain QWidget, and checks the resulting frame, item controls, anchors, click handlers, drag
 * handles and failure paths. kForm and items() feed test::mainXml, and entries() packs its text as
 * main.xml beside the pictures; the fixture's load() writes that list to disk and calls Load.
 * Several tests share this one skin, so their expected rectangles follow from its 400x300 form,
 * 7-pixel edge pictures and 30-pixel-high caption picture. Changing a number or picture here
 * shifts expectations in more than one test.
 */
#include <gtest/gtest.h>

#include <fstream>

#include <QBuffer>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include "filetransfer/ui/AnchorKeeper.h"
#include "filetransfer/ui/ImageControls.h"
#include "filetransfer/ui/ImageForm.h"
#include "filetransfer/ui/SkinManager.h"
#include "tests/filetransfer/skin/SkinFixture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

namespace rurovaz::tobrel {
namespace {

using test::ItemXml;
using test::pngOf;

// Values are text because they go into the XML as they stand. The blank max_width beside a
// max_height of 600 covers both an absent and a real limit, and picture names must match those
// packed by entries().
const std::vector<std::pair<QString, QString>> kForm = {
    {"width", "400"},       {"height", "300"},          {"min_width", "200"},     {"min_height", "150"},
    {"max_width", ""},      {"max_height", "600"},      {"upper", "up.png"},      {"bottom", "down.bmp"},
    {"left", "left.png"},   {"right", "right.png"},     {"left_up", "lu.png"},    {"left_bottom", ""},
    {"right_up", "ru.png"}, {"right_bottom", "rb.png"}, {"center", "center.png"}, {"img_caption", "caption.png"},
    {"caption", "Skinned"}};

// Each item covers a different case: an item without a picture, a position that cannot be parsed,
// a width with a zero height, a radio group and an unknown type. From the moves checked below, the
// anchor numbers are sums of bits: 2 is top, 4 is right, and 1 and 8 are left and bottom between
// them, so 6 is top and right and 15 is all four sides.
std::vector<ItemXml> items() {
    ItemXml layout{"ctrlCenter", "CONTROL", "10", "50", "380", "200"};
    layout.anchor = "15";
    ItemXml exit{"btnExit", "button", "not a number", "20"};
    exit.anchor = "6";
    exit.hint = "Leave";
    ItemXml plane{"imgBtnBackground", "PLANE", "10", "260", "100", "0"};
    plane.anchor = "13";
    ItemXml check{"chkKeep", "CHECK", "40", "270"};
    ItemXml radioA{"rdoA", "RADIO", "60", "270"};
    radioA.group = "A";
    ItemXml unknown{"odd", "slider", "1", "1"};
    return {layout, exit, plane, check, radioA, unknown};
}

// A complete small skin: frame pictures (one of them BMP, one corner missing) and item pictures
// ("btnExit" has no highlight picture).
std::vector<std::pair<std::string, QByteArray>> entries(const QString& xml) {
    QImage bmp(7, 7, QImage::Format_RGB32);
    bmp.fill(QColor(255, 0, 255));
    QByteArray bmpBytes;
    {
        // The buffer writes into bmpBytes through a pointer, so the inner block closes and
        // destroys it before the bytes are copied into the list below.
        QBuffer buffer(&bmpBytes);
        buffer.open(QIODevice::WriteOnly);
        bmp.save(&buffer, "BMP");
    }
    // Item pictures are found by item name plus a state suffix, so renaming an item in items()
    // means renaming its pictures here. The left-top corner is transparent so that the window mask
    // can be tested against the opaque right-top one.
    return {{"main.xml", xml.toUtf8()},
            {"up.png", pngOf(16, 7, Qt::darkBlue)},
            {"down.bmp", bmpBytes},
            {"left.png", pngOf(7, 16, Qt::darkBlue)},
            {"right.png", pngOf(7, 16, Qt::darkBlue)},
            {"lu.png", pngOf(7, 7, Qt::transparent)},
            {"ru.png", pngOf(7, 7, Qt::darkBlue)},
            {"rb.png", pngOf(7, 7, Qt::darkBlue)},
            {"center.png", pngOf(8, 8, Qt::lightGray)},
            {"caption.png", pngOf(16, 30, Qt::blue)},
            {"btnExit_up.png", pngOf(30, 20, Qt::white)},
            {"btnExit_dn.png", pngOf(30, 20, Qt::blue)},
            {"btnExit_di.png", pngOf(30, 20, Qt::gray)},
            {"imgBtnBackground_up.png", pngOf(10, 8, Qt::green)},
            {"chkKeep_up.png", pngOf(12, 12, Qt::white)},
            {"rdoA_up.png", pngOf(12, 12, Qt::white)}};
}

// Bases are constructed before members, which matters because a QWidget may only be created once
// the application object exists.
class SkinManagerTest : public ::testing::Test, protected test::WithApplication {
protected:
    // Rewrites the same archive path on each call, so a test can also load that file again through
    // a second manager.
    bool load(const std::vector<std::pair<std::string, QByteArray>>& archiveEntries) {
        test::writeArchive(archive(), archiveEntries);
        return skin_.Load(archive(), "CP949");
    }
    std::filesystem::path archive() const { return folder_.path() / "TobrelK.jar"; }

    rurovaz::test::TempDir folder_;
    QWidget window_;
    // Declared after window_ because it holds a pointer to it: it is built later and destroyed
    // earlier than the window.
    TSkinManager skin_{&window_};
};

TEST_F(SkinManagerTest, BuildsTheFrameAndOneControlPerItem) {
    ASSERT_TRUE(load(entries(test::mainXml(kForm, items()))));
    EXPECT_TRUE(window_.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(window_.size(), QSize(400, 300));
    EXPECT_EQ(window_.minimumSize(), QSize(200, 150));
    EXPECT_EQ(window_.maximumWidth(), QWIDGETSIZE_MAX);  // empty max_width: no limit
    EXPECT_EQ(window_.maximumHeight(), 600);
    EXPECT_EQ(skin_.Form()->Caption(), "Skinned");

    // The six items plus the form itself, which takes index 0; ctrlCenter is therefore 1 and
    // btnExit 2. The lookup ignores letter case.
    ASSERT_EQ(skin_.Items().size(), 7u);
    EXPECT_EQ(skin_.Items()[0].Name, "MainForm");
    EXPECT_EQ(skin_.Items()[0].Body, &window_);
    EXPECT_EQ(skin_.GetItemIndex("BTNEXIT"), 2);
    EXPECT_EQ(skin_.GetItemIndex("missing"), -1);

    QWidget* layout = skin_.Body("ctrlCenter");
    ASSERT_NE(layout, nullptr);
    // The window is not shown in this test, so isVisible() would be false for any child;
    // isVisibleTo() tells whether this one was itself hidden.
    EXPECT_FALSE(layout->isVisibleTo(&window_));
    EXPECT_EQ(layout->geometry(), QRect(10, 50, 380, 200));

    auto* exit = qobject_cast<TImageButton*>(skin_.Body("btnExit"));
    ASSERT_NE(exit, nullptr);
    EXPECT_EQ(exit->geometry(), QRect(0, 20, 30, 20));  // "left" not a number: 0; sized by its picture
    EXPECT_EQ(exit->toolTip(), "Leave");
    EXPECT_TRUE(exit->Images().Highlight.isNull());  // missing picture: left empty
    EXPECT_EQ(skin_.FindItem(exit).Name, "btnExit");

    auto* plane = qobject_cast<TImageComponent*>(skin_.Body("imgBtnBackground"));
    ASSERT_NE(plane, nullptr);
    EXPECT_FALSE(plane->AutoSize());  // a width stretches the picture
    // The width of 100 comes from the XML, while the height given as 0 falls back to the picture's
    // 8 pixels.
    EXPECT_EQ(plane->geometry(), QRect(10, 260, 100, 8));

    EXPECT_NE(qobject_cast<TImageCheckbox*>(skin_.Body("chkKeep")), nullptr);
    auto* radio = qobject_cast<TImageRadioButton*>(skin_.Body("rdoA"));
    ASSERT_NE(radio, nullptr);
    EXPECT_EQ(radio->Group(), "A");
    // An item of unknown type stays in the list and can be found by name, but has no widget, so
    // callers must expect a null Body.
    EXPECT_EQ(skin_.Body("odd"), nullptr);
    EXPECT_EQ(skin_.FindItem("odd").ItemType, sitUnknown);
}

TEST_F(SkinManagerTest, FramePiecesSitOnTheSevenPixelBorderAndTheCaptionStrip) {
    ASSERT_TRUE(load(entries(test::mainXml(kForm, items()))));
    window_.resize(500, 320);
    window_.show();
    QWidget* strip = skin_.Form()->CaptionStrip();
    // With a 500x320 window the strip spans 500 - 2 * 7 = 486 pixels between the side borders, and
    // its height is that of caption.png.
    EXPECT_EQ(strip->geometry(), QRect(7, 7, 486, 30));
    EXPECT_EQ(skin_.Form()->CaptionLabel()->geometry(), QRect(42, 7, 336, 30));
    std::vector<QRect> pieces;
    for (QWidget* piece : skin_.Form()->Pieces()) pieces.push_back(piece->geometry());
    // The right edge starts at 500 - 7 = 493 and the bottom one at 320 - 7 = 313; the sides are
    // 320 - 14 = 306 high. Pieces are searched by geometry, so their order in Pieces() does not
    // matter.
    for (const QRect& expected : {QRect(7, 0, 486, 7), QRect(7, 313, 486, 7), QRect(0, 7, 7, 306),
                                  QRect(493, 7, 7, 306), QRect(0, 0, 7, 7), QRect(493, 313, 7, 7)})
        EXPECT_NE(std::find(pieces.begin(), pieces.end(), expected), pieces.end())
            << expected.x() << "," << expected.y() << " " << expected.width() << "x" << expected.height();
    // The fully transparent top-left corner is cut out of the window's shape.
    EXPECT_FALSE(window_.mask().contains(QPoint(3, 3)));
    // This point lies in the opaque right-top corner, which shows that the mask cuts only where
    // the picture is transparent.
    EXPECT_TRUE(window_.mask().contains(QPoint(496, 3)));
}

TEST_F(SkinManagerTest, ItemsAndBoundControlsKeepTheirAnchors) {
    ASSERT_TRUE(load(entries(test::mainXml(kForm, items()))));
    // A child on the stack is destroyed before window_ and removes itself from its parent, so the
    // window does not delete it a second time.
    QLabel own(&window_);
    skin_.SetControlBounds(&own, "ctrlCenter");
    EXPECT_EQ(own.geometry(), QRect(10, 50, 380, 200));
    window_.show();
    // Grows the window by 50x40 from its loaded 400x300. A side anchored alone moves the control
    // by that amount, and opposite sides anchored together stretch it: 380 + 50 = 430 wide, 200 +
    // 40 = 240 high.
    window_.resize(450, 340);
    EXPECT_EQ(own.geometry(), QRect(10, 50, 430, 240));                             // all four sides
    EXPECT_EQ(skin_.Body("btnExit")->geometry(), QRect(50, 20, 30, 20));            // top and right
    EXPECT_EQ(skin_.Body("imgBtnBackground")->geometry(), QRect(10, 300, 150, 8));  // left, right, bottom

    // A place given by hand is the one kept from then on.
    skin_.Body("btnExit")->move(100, 20);
    // Another 20 pixels of width carry the button from its new x of 100 to 120; had the skin's
    // position still counted, it would end at 70.
    window_.resize(470, 340);
    EXPECT_EQ(skin_.Body("btnExit")->geometry(), QRect(120, 20, 30, 20));

    // Bound while the window was resized hidden: it still follows the item.
    QWidget hiddenWindow;
    TSkinManager hiddenSkin(&hiddenWindow);
    ASSERT_TRUE(hiddenSkin.Load(archive(), "CP949"));
    // No layout is checked until the window is shown; both the item and the label bound after this
    // resize must then have grown by the full 100x100.
    hiddenWindow.resize(500, 400);
    QLabel late(&hiddenWindow);
    hiddenSkin.SetControlBounds(&late, "ctrlCenter");
    hiddenWindow.show();
    EXPECT_EQ(late.geometry(), QRect(10, 50, 480, 300));
    EXPECT_EQ(hiddenSkin.Body("ctrlCenter")->geometry(), QRect(10, 50, 480, 300));

    QLabel untouched(&window_);
    untouched.setGeometry(1, 2, 3, 4);
    skin_.SetControlBounds(&untouched, "missing");
    EXPECT_EQ(untouched.geometry(), QRect(1, 2, 3, 4));
}

TEST_F(SkinManagerTest, ACentredItemKeepsItsPlaceAsAFractionOfTheWindow) {
    QWidget parent;
    parent.resize(200, 100);
    QWidget child(&parent);
    child.setGeometry(90, 40, 20, 20);
    // With no side anchored, the child's centre stays at the same share of the parent: (100, 50)
    // in 200x100 becomes (200, 100) in 400x200, and taking off half the child's size gives (190,
    // 90).
    AnchorKeeper::attach(&child, 0);
    parent.show();
    parent.resize(400, 200);
    EXPECT_EQ(child.geometry(), QRect(190, 90, 20, 20));
}

TEST_F(SkinManagerTest, HandlersBindByNameAndMissingItemsDoNothing) {
    ASSERT_TRUE(load(entries(test::mainXml(kForm, items()))));
    int exits = 0;
    int checks = 0;
    EXPECT_TRUE(skin_.BindClick("btnExit", [&] { ++exits; }));
    EXPECT_TRUE(skin_.BindClick("chkKeep", [&] { ++checks; }));
    EXPECT_FALSE(skin_.BindClick("btnMissing", [&] { ++exits; }));
    // ctrlCenter does have a widget, but a layout area takes no click handler, so binding reports
    // false just as for an unknown name.
    EXPECT_FALSE(skin_.BindClick("ctrlCenter", [&] { ++exits; }));
    // The point (3, 3) lies inside both the 30x20 button picture and the 12x12 checkbox picture.
    // The handlers capture this test's local counters by reference, so they must not run after it
    // returns.
    QTest::mouseClick(skin_.Body("btnExit"), Qt::LeftButton, {}, QPoint(3, 3));
    QTest::mouseClick(skin_.Body("chkKeep"), Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(exits, 1);
    EXPECT_EQ(checks, 1);

    skin_.SetItemEnabled("btnExit", false);
    EXPECT_EQ(qobject_cast<TImageButton*>(skin_.Body("btnExit"))->Status(), icsDisable);
    skin_.SetItemVisible("btnExit", false);
    EXPECT_FALSE(skin_.Body("btnExit")->isVisibleTo(&window_));
    skin_.SetItemEnabled("btnMissing", false);
    skin_.SetItemVisible("MainForm", false);
    EXPECT_TRUE(window_.isEnabled());
}

TEST_F(SkinManagerTest, WithoutArchiveOrDocumentTheWindowStaysUnskinned) {
    // Created before the first Load so that the messages of the failing calls are captured.
    rurovaz::test::LogCapture log;
    EXPECT_FALSE(skin_.Load(folder_.path() / "absent.jar", "CP949"));
    EXPECT_TRUE(log.contains("no skin archive"));

    test::writeArchive(archive(), {{"other.xml", "<skin/>"}});
    EXPECT_FALSE(skin_.Load(archive(), "CP949"));
    EXPECT_TRUE(log.contains("no main.xml"));

    // Here main.xml is present but its elements are never closed, so the failure comes from
    // parsing rather than from the lookup.
    test::writeArchive(archive(), {{"main.xml", "<skin><form>"}});
    EXPECT_FALSE(skin_.Load(archive(), "CP949"));

    { std::ofstream(archive(), std::ios::binary | std::ios::trunc) << "PK not really a zip"; }
    EXPECT_FALSE(skin_.Load(archive(), "CP949"));

    // Checked after four failed loads in a row: none may leave behind a flag, an item or a child
    // widget, and lookups on the empty manager must still answer.
    EXPECT_FALSE(skin_.IsLoaded());
    EXPECT_FALSE(window_.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(skin_.Items().empty());
    EXPECT_TRUE(skin_.FindItem("btnExit").isEmpty());
    EXPECT_EQ(skin_.Body("btnExit"), nullptr);
    EXPECT_FALSE(skin_.BindClick("btnExit", [] {}));
    EXPECT_TRUE(window_.findChildren<QWidget*>().empty());
}

TEST_F(SkinManagerTest, CaptionMovesAndEdgesResizeWithinTheLimits) {
    ASSERT_TRUE(load(entries(test::mainXml(kForm, items()))));
    window_.move(100, 100);
    window_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));
    // Taken once the window is exposed, so that the drag is measured from where the platform
    // really placed it.
    const QRect start = window_.geometry();
    // The offscreen platform has no system move or resize, so the handles drag the window themselves.
    QWidget* strip = skin_.Form()->CaptionStrip();
    QTest::mousePress(strip, Qt::LeftButton, {}, QPoint(50, 10));
    test::moveMouse(strip, QPoint(80, 30), Qt::LeftButton);
    QTest::mouseRelease(strip, Qt::LeftButton, {}, QPoint(80, 30));
    // The pointer went from (50, 10) to (80, 30) on the strip, so the window moves by (30, 20) and
    // keeps its size.
    EXPECT_EQ(window_.geometry(), start.translated(30, 20));

    QWidget* rightBottom = nullptr;
    // The window is still 400x300, which puts the right-bottom corner piece at (400 - 7, 300 - 7).
    for (QWidget* piece : skin_.Form()->Pieces())
        if (piece->geometry() == QRect(393, 293, 7, 7)) rightBottom = piece;
    ASSERT_NE(rightBottom, nullptr);
    EXPECT_EQ(rightBottom->cursor().shape(), Qt::SizeFDiagCursor);
    EXPECT_EQ(strip->cursor().shape(), Qt::SizeAllCursor);
    QTest::mousePress(rightBottom, Qt::LeftButton, {}, QPoint(3, 3));
    // From (3, 3) this is a drag of -300 by +500, which would give 100x800 without the form's
    // limits.
    test::moveMouse(rightBottom, QPoint(-297, 503), Qt::LeftButton);
    QTest::mouseRelease(rightBottom, Qt::LeftButton, {}, QPoint(-297, 503));
    EXPECT_EQ(window_.size(), QSize(200, 600));  // the minimum width, the maximum height
}

}  // namespace
}  // namespace rurovaz::tobrel
