// The session toolbar on Qt's offscreen platform: what each button reports, the pictures it shows for each
// state, the greyed and held buttons, collapsing and expanding, its tooltips, and its place over the frame.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <functional>
#include <string>
#include <vector>

#include "platform/system/ProgramFolder.h"
#include "tests/support/Eventually.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"
#include "viewer/ui/ToolbarArt.h"
#include "viewer/ui/ViewerToolbar.h"

namespace rurovaz::viewer::test {
namespace {

using Button = ViewerToolbar::Button;

// Places a toolbar over a plain frame widget, sends mouse and tooltip events straight to it, and
// checks two kinds of result: the signals it emits, which the fixture turns into strings in one
// shared list, and the pixels it paints, which are compared with an image put together from the
// picture files. Button centres are asked of the toolbar, so moving a button does not break the
// clicks. Following the frame goes through the event loop, so that test polls until the toolbar
// settles. The last test loads the pictures on their own, from an empty folder.
constexpr QPoint kFrameAt(100, 80);
constexpr QSize kFrameSize(900, 600);

class ViewerToolbarTest : public ::testing::Test {
protected:
    ViewerToolbarTest() {
        frame.setGeometry(QRect(kFrameAt, kFrameSize));
        frame.show();
        // The lambdas run inside the emitting call, so a report is in the list by the time the
        // event that caused it has been handled. Keeping all four signals in one list lets a test
        // catch an extra report as well as a missing one.
        QObject::connect(&toolbar, &ViewerToolbar::commandRequested,
                         [this](uint32_t command) { reported.push_back("command " + std::to_string(command)); });
        QObject::connect(&toolbar, &ViewerToolbar::popupRequested, [this](int index, QPoint at) {
            reported.push_back("popup " + std::to_string(index));
            popupAt = at;
        });
        QObject::connect(&toolbar, &ViewerToolbar::minimiseRequested, [this] { reported.push_back("minimise"); });
        QObject::connect(&toolbar, &ViewerToolbar::disconnectRequested, [this] { reported.push_back("disconnect"); });
    }

    // Delivers the event at once and to the toolbar itself, without Qt looking up which widget
    // lies under the point. Positions below the toolbar or outside its mask therefore still reach
    // it, which the release and collapse tests rely on.
    void mouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent event(type, QPointF(at), QPointF(toolbar.mapToGlobal(at)), button, held, Qt::NoModifier);
        QApplication::sendEvent(&toolbar, &event);
    }
    void press(QPoint at) { mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton); }
    void release(QPoint at) { mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton); }
    void hover(QPoint at) { mouse(QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton); }
    void click(Button button) {
        const QPoint at = toolbar.buttonCentre(button);
        hover(at);
        press(at);
        release(at);
    }

    // The tooltip shown at `at`; empty when the toolbar turned the request down.
    QString toolTipAt(QPoint at) {
        QHelpEvent event(QEvent::ToolTip, at, toolbar.mapToGlobal(at));
        QApplication::sendEvent(&toolbar, &event);
        // A tooltip from an earlier request may still be on screen, so its visibility alone proves
        // nothing; the event must also have been accepted for this request.
        return event.isAccepted() && QToolTip::isVisible() ? QToolTip::text() : QString();
    }

    // What the toolbar shows over `button`'s place, and what its background with `picture` on it looks like.
    QImage shown(Button button) {
        return toolbar.grab(placeOf(button)).toImage().convertToFormat(QImage::Format_ARGB32);
    }
    QImage expected(Button button, const char* picture) {
        const QRect place = placeOf(button);
        QImage image(place.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.drawImage(QPoint(0, 0), QImage(pictureFolder() + "toolbar_background.png").copy(place));
        const QImage front(pictureFolder() + picture);
        // A missing file gives a null image that draws nothing; the check names the file instead
        // of leaving only a picture mismatch to explain.
        EXPECT_FALSE(front.isNull()) << picture;
        painter.drawImage(QPoint(0, 0), front);
        painter.end();
        return image.convertToFormat(QImage::Format_ARGB32);
    }
    static QString pictureFolder() {
        return QString::fromStdString((platform::programFolder() / "viewer").string()) + "/";
    }
    // The button's place: a square of the button's picture size around its centre.
    QRect placeOf(Button button) {
        const QPoint centre = toolbar.buttonCentre(button);
        const bool menu = button == Button::ScreenMenu || button == Button::WindowMenu || button == Button::Extras;
        const QSize size(menu ? 100 : 40, 33);
        // (width - 1) / 2 matches how QRect rounds its centre: for 100x33 the left edge is 49 and
        // the top 16 before the centre, for 40x33 they are 19 and 16.
        return QRect(centre - QPoint((size.width() - 1) / 2, (size.height() - 1) / 2), size);
    }

    QWidget frame;
    // Declared after frame because it is built with its address, and so destroyed before it.
    ViewerToolbar toolbar{&frame};
    std::vector<std::string> reported;
    QPoint popupAt;
};

TEST_F(ViewerToolbarTest, EachButtonReportsItsCommand) {
    const struct {
        Button button;
        std::string report;
    } cases[] = {
        {Button::ScreenMenu, "popup 0"},
        {Button::WindowMenu, "popup 1"},
        {Button::Extras, "popup 2"},
        {Button::Control, "command 40033"},
        {Button::FileTransfer, "command 40034"},
        {Button::Drawing, "command 40010"},
        {Button::RemoteSound, "command 40035"},
        {Button::FullScreen, "command 40029"},
        {Button::Minimise, "minimise"},
        {Button::Disconnect, "disconnect"},
    };
    for (const auto& c : cases) {
        reported.clear();
        click(c.button);
        EXPECT_EQ(reported, std::vector<std::string>{c.report}) << c.report;
    }
}

TEST_F(ViewerToolbarTest, PopUpsOpenUnderTheirButton) {
    for (const Button button : {Button::ScreenMenu, Button::WindowMenu, Button::Extras}) {
        click(button);
        const QPoint centre = toolbar.mapToGlobal(toolbar.buttonCentre(button));
        EXPECT_EQ(popupAt.y(), toolbar.mapToGlobal(QPoint(0, 38)).y()) << "just below the button's bottom edge";
        // The menu pictures are 100 wide, so the left edge is (100 - 1) / 2 = 49 before the
        // centre, as in placeOf. Both sides are in global coordinates.
        EXPECT_EQ(popupAt.x(), centre.x() - 49) << "at its left edge";
    }
}

TEST_F(ViewerToolbarTest, AClickCountsOnlyWhenReleasedOverTheSameButton) {
    press(toolbar.buttonCentre(Button::Drawing));
    release(toolbar.buttonCentre(Button::Drawing) + QPoint(0, 30));  // below the toolbar
    press(toolbar.buttonCentre(Button::Drawing));
    release(toolbar.buttonCentre(Button::RemoteSound));
    press(QPoint(5, 20));  // between buttons
    release(QPoint(5, 20));
    // One check covers the three attempts: released off the toolbar, released on another button,
    // and pressed where no button is.
    EXPECT_TRUE(reported.empty());
}

TEST_F(ViewerToolbarTest, TheControlButtonHeldByTheAgentIgnoresClicks) {
    toolbar.setControlHeldByAgent(true);
    EXPECT_TRUE(toolbar.controlHeldByAgent());
    click(Button::Control);
    toolbar.clickControl();
    EXPECT_TRUE(reported.empty());
    toolbar.setControlHeldByAgent(false);
    click(Button::Control);
    // A single entry also shows that the two refused clicks were dropped and not kept for later.
    EXPECT_EQ(reported, std::vector<std::string>{"command 40033"});
}

TEST_F(ViewerToolbarTest, ClickControlActsAsAClickOnTheControlButton) {
    toolbar.clickControl();
    toolbar.setViewOnly(true);
    // The command is the same in view-only mode; the button's picture changes, but what it reports
    // does not.
    toolbar.clickControl();
    EXPECT_EQ(reported, (std::vector<std::string>{"command 40033", "command 40033"}));
}

TEST_F(ViewerToolbarTest, TheGreyedFileButtonReportsNothing) {
    toolbar.setFileTransferEnabled(false);
    EXPECT_FALSE(toolbar.fileTransferEnabled());
    click(Button::FileTransfer);
    EXPECT_TRUE(reported.empty());
    toolbar.setFileTransferEnabled(true);
    click(Button::FileTransfer);
    EXPECT_EQ(reported, std::vector<std::string>{"command 40034"});
}

TEST_F(ViewerToolbarTest, EachStateShowsItsPicture) {
    const struct {
        const char* name;
        std::function<void(ViewerToolbar&)> state;
        Button button;
        const char* picture;
    } cases[] = {
        {"control", [](ViewerToolbar&) {}, Button::Control, "control_normal.png"},
        {"view only", [](ViewerToolbar& t) { t.setViewOnly(true); }, Button::Control, "view_only_normal.png"},
        {"held", [](ViewerToolbar& t) { t.setControlHeldByAgent(true); }, Button::Control, "view_only_disabled.png"},
        {"file", [](ViewerToolbar&) {}, Button::FileTransfer, "file_transfer_normal.png"},
        {"file greyed", [](ViewerToolbar& t) { t.setFileTransferEnabled(false); }, Button::FileTransfer,
         "file_transfer_disabled.png"},
        {"sound off", [](ViewerToolbar&) {}, Button::RemoteSound, "sound_off_normal.png"},
        {"sound on", [](ViewerToolbar& t) { t.setRemoteSoundOn(true); }, Button::RemoteSound, "sound_on_normal.png"},
        {"windowed", [](ViewerToolbar&) {}, Button::FullScreen, "full_screen_normal.png"},
        {"full screen", [](ViewerToolbar& t) { t.setFullScreen(true); }, Button::FullScreen,
         "leave_full_screen_normal.png"},
        {"screen menu", [](ViewerToolbar&) {}, Button::ScreenMenu, "screen_menu_normal.png"},
        {"disconnect", [](ViewerToolbar&) {}, Button::Disconnect, "disconnect_normal.png"},
    };
    for (const auto& c : cases) {
        // Each case gets a toolbar of its own, so a state set in one does not show in the next.
        // placeOf still asks the fixture's toolbar, which relies on a button having the same place
        // in both.
        ViewerToolbar fresh(&frame);
        c.state(fresh);
        const QRect place = placeOf(c.button);
        EXPECT_EQ(fresh.grab(place).toImage().convertToFormat(QImage::Format_ARGB32), expected(c.button, c.picture))
            << c.name;
    }
}

TEST_F(ViewerToolbarTest, HoverAndPressShowTheirPictures) {
    const QPoint at = toolbar.buttonCentre(Button::Drawing);
    EXPECT_EQ(shown(Button::Drawing), expected(Button::Drawing, "drawing_normal.png"));
    hover(at);
    EXPECT_EQ(shown(Button::Drawing), expected(Button::Drawing, "drawing_hover.png"));
    press(at);
    EXPECT_EQ(shown(Button::Drawing), expected(Button::Drawing, "drawing_pressed.png"));
    // Leaving with the button down brings the normal picture back, not the hover or pressed one,
    // in line with a release out here not counting as a click.
    hover(at + QPoint(0, 30));  // dragged off while held
    EXPECT_EQ(shown(Button::Drawing), expected(Button::Drawing, "drawing_normal.png"));
    release(at + QPoint(0, 30));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&toolbar, &leave);
    EXPECT_EQ(shown(Button::Drawing), expected(Button::Drawing, "drawing_normal.png"));
    // A greyed button neither lights up nor presses.
    toolbar.setFileTransferEnabled(false);
    hover(toolbar.buttonCentre(Button::FileTransfer));
    press(toolbar.buttonCentre(Button::FileTransfer));
    EXPECT_EQ(shown(Button::FileTransfer), expected(Button::FileTransfer, "file_transfer_disabled.png"));
}

TEST_F(ViewerToolbarTest, CollapseAndExpandMoveBy28Pixels) {
    toolbar.followFrame();
    const QPoint open = toolbar.pos();
    click(Button::CollapseExpand);
    EXPECT_TRUE(toolbar.collapsed());
    EXPECT_EQ(toolbar.pos(), open - QPoint(0, 28));
    // Only a tab at the bottom centre stays, inside the frame's client area.
    const QRect shape = toolbar.mask().boundingRect();
    // The widget has moved up by 28, so its row 28 is level with the frame's top edge; a tab
    // starting any higher would stick out above the frame.
    EXPECT_GE(shape.top(), 28);
    EXPECT_EQ(shape.bottom(), ViewerToolbar::kHeight - 1);
    EXPECT_LT(shape.width(), 100);
    EXPECT_EQ(shape.center().x(), ViewerToolbar::kWidth / 2);
    EXPECT_TRUE(shape.contains(toolbar.buttonCentre(Button::CollapseExpand)));
    // The hidden buttons take no clicks.
    press(QPoint(toolbar.buttonCentre(Button::ScreenMenu)));
    release(QPoint(toolbar.buttonCentre(Button::ScreenMenu)));
    EXPECT_TRUE(reported.empty());

    click(Button::CollapseExpand);
    EXPECT_FALSE(toolbar.collapsed());
    EXPECT_EQ(toolbar.pos(), open);
    // A widget without a mask has an empty region here, so expanding must set one that covers the
    // whole toolbar.
    EXPECT_EQ(toolbar.mask().boundingRect(), QRect(0, 0, ViewerToolbar::kWidth, ViewerToolbar::kHeight));
    click(Button::ScreenMenu);
    EXPECT_EQ(reported, std::vector<std::string>{"popup 0"});
}

TEST_F(ViewerToolbarTest, TooltipsNameTheButtons) {
    const struct {
        Button button;
        QString text;
    } cases[] = {
        {Button::ScreenMenu, "화면메뉴"},
        {Button::WindowMenu, "윈도우메뉴"},
        {Button::Extras, "부가기능"},
        {Button::Control, "키보드 마우스 제어"},
        {Button::FileTransfer, "파일전송"},
        {Button::Drawing, "그림그리기"},
        {Button::RemoteSound, "원격지 사운드 듣기"},
        {Button::Disconnect, "접속종료"},
        {Button::FullScreen, ""},
        {Button::Minimise, ""},
        {Button::CollapseExpand, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(toolTipAt(toolbar.buttonCentre(c.button)), c.text) << c.text.toStdString();
    }
    EXPECT_EQ(toolTipAt(QPoint(5, 20)), QString()) << "between buttons";
}

TEST_F(ViewerToolbarTest, FollowsTheFrame) {
    auto centredOver = [this] {
        const QPoint client = frame.mapToGlobal(QPoint(0, 0));
        // The whole-number division rounds down: a 900 wide frame gives (900 - 677) / 2 = 111 from
        // the client's left edge, a 1200 wide one gives 261.
        return toolbar.isVisible() && toolbar.pos() == QPoint(client.x() + (frame.width() - 677) / 2, client.y());
    };
    // Runs waiting events before each look at the condition, since the frame's changes may reach
    // the toolbar only through the event loop.
    auto settled = [](const std::function<bool()>& done) {
        return rurovaz::test::eventually([&] {
            QCoreApplication::processEvents();
            return done();
        });
    };
    EXPECT_TRUE(settled(centredOver)) << "shown with the frame";
    frame.move(300, 200);
    EXPECT_TRUE(settled(centredOver)) << "moved";
    // Each step starts from what the last one left, so after minimising the toolbar must come back
    // centred over the 1200 wide frame, not the first one.
    frame.resize(1200, 700);
    EXPECT_TRUE(settled(centredOver)) << "resized";
    frame.showMinimized();
    EXPECT_TRUE(settled([this] { return !toolbar.isVisible(); })) << "minimised";
    frame.showNormal();
    EXPECT_TRUE(settled(centredOver)) << "restored";
    frame.hide();
    EXPECT_TRUE(settled([this] { return !toolbar.isVisible(); })) << "hidden";
}

TEST(ToolbarArtTest, MissingPicturesAreLoggedAndLeftBlankAtTheirSize) {
    rurovaz::test::LogCapture log;
    rurovaz::test::TempDir empty;
    const ToolbarArt art = ToolbarArt::load(empty.path());
    EXPECT_TRUE(log.contains("toolbar_background.png not read"));
    EXPECT_EQ(art.background.size(), QSize(677, 43));
    // The blanks keep each picture's size, 100x33 for the wide buttons and 40x33 for the others,
    // which are the sizes placeOf counts on.
    EXPECT_EQ(art.screenMenu.hover.size(), QSize(100, 33));
    EXPECT_EQ(art.fileTransfer.disabled.size(), QSize(40, 33));
    // Zero in all four channels, alpha included, so the blank has been cleared and not left with
    // undefined pixels.
    EXPECT_EQ(art.background.toImage().pixel(10, 10), 0u) << "transparent";
}

}  // namespace
}  // namespace rurovaz::viewer::test
