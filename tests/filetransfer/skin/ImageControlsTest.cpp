/*
 * Drives the picture-based controls with synthetic mouse events and checks the status each one
 * ends up in, the picture that goes with it and the signals it sends. The controls share one set
 * of five differently coloured tiles, so a single pixel tells which picture is showing. Events are
 * delivered directly to the widget, so each expectation can follow its event without running an
 * event loop. The order of events inside a test matters, because each status depends on the one
 * before it.
 */
#include <gtest/gtest.h>

#include <QEnterEvent>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include "filetransfer/ui/ImageControls.h"
#include "tests/filetransfer/skin/SkinFixture.h"

namespace rurovaz::tobrel {
namespace {

QPixmap tile(Qt::GlobalColor colour) {
    QPixmap pixmap(20, 10);
    pixmap.fill(colour);
    return pixmap;
}

TImageSet fivePictures() {
    // The order is up, down, highlight, select, disable; the colour table in the component test
    // relies on it.
    return {tile(Qt::white), tile(Qt::blue), tile(Qt::yellow), tile(Qt::green), tile(Qt::gray)};
}

// Sent by hand because no real pointer exists to cross the widget's edge. The point (5, 5) lies
// inside the 20x10 tile.
void enter(QWidget* widget) {
    QEnterEvent event(QPointF(5, 5), QPointF(5, 5), widget->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(widget, &event);
}

void leave(QWidget* widget) {
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(widget, &event);
}

void hover(QWidget* widget) { test::moveMouse(widget, QPoint(5, 5)); }

// WithApplication is a base, so the application is created before parent_; a QWidget cannot be
// constructed without one.
class ImageControlsTest : public ::testing::Test, protected test::WithApplication {
protected:
    QWidget parent_;
};

TEST_F(ImageControlsTest, ComponentSizesItselfAndShowsThePictureOfItsStatus) {
    TImageComponent image(&parent_);
    image.SetImages(fivePictures());
    EXPECT_EQ(image.size(), QSize(20, 10));
    EXPECT_EQ(image.Status(), icsUp);
    const std::vector<std::pair<TImageCompStatus, Qt::GlobalColor>> table = {
        {icsDown, Qt::blue}, {icsHighlight, Qt::yellow}, {icsSelect, Qt::green}, {icsUp, Qt::white}};
    for (const auto& [status, colour] : table) {
        image.SetStatus(status);
        EXPECT_EQ(image.CurrentImage().toImage().pixelColor(0, 0), QColor(colour)) << status;
    }
    image.setEnabled(false);
    // A disabled control ignores the requested status and stays on its disabled picture until it
    // is enabled again, when it returns to icsUp rather than to the highlight asked for meanwhile.
    image.SetStatus(icsHighlight);
    EXPECT_EQ(image.Status(), icsDisable);
    EXPECT_EQ(image.CurrentImage().toImage().pixelColor(0, 0), QColor(Qt::gray));
    image.setEnabled(true);
    EXPECT_EQ(image.Status(), icsUp);
}

TEST_F(ImageControlsTest, ButtonFollowsTheMouseAndClicksOnReleaseOverIt) {
    TImageButton button(&parent_);
    button.SetImages(fivePictures());
    QSignalSpy clicks(&button, &TImageButton::clicked);
    EXPECT_EQ(button.cursor().shape(), Qt::PointingHandCursor);

    enter(&button);
    EXPECT_EQ(button.Status(), icsHighlight);
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(button.Status(), icsDown);
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(5, 5));
    // The release drops the button to icsUp even though the pointer is still over it; the next
    // mouse move brings the highlight back.
    EXPECT_EQ(button.Status(), icsUp);
    EXPECT_EQ(clicks.count(), 1);
    hover(&button);
    EXPECT_EQ(button.Status(), icsHighlight);
    leave(&button);
    EXPECT_EQ(button.Status(), icsUp);

    // Released outside: no click. Right button: nothing.
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(5, 5));
    // (50, 50) is outside the 20x10 button, so the press is abandoned and the count stays at 1.
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(50, 50));
    QTest::mouseClick(&button, Qt::RightButton, {}, QPoint(5, 5));
    EXPECT_EQ(clicks.count(), 1);

    button.setEnabled(false);
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_EQ(button.Status(), icsDisable);
}

TEST_F(ImageControlsTest, CheckboxTogglesAndRestsOnItsSelectPicture) {
    TImageCheckbox box(&parent_);
    box.SetImages(fivePictures());
    QSignalSpy toggles(&box, &TImageCheckbox::toggled);
    enter(&box);
    EXPECT_EQ(box.Status(), icsHighlight);
    QTest::mousePress(&box, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(box.Status(), icsDown);
    QTest::mouseRelease(&box, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(box.Checked());
    // Once checked, the select picture takes precedence: neither moving over the box nor pressing
    // it changes the status until the release unchecks it.
    EXPECT_EQ(box.Status(), icsSelect);
    hover(&box);
    EXPECT_EQ(box.Status(), icsSelect);
    QTest::mousePress(&box, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(box.Status(), icsSelect);  // pressing a checked box does not show it down
    QTest::mouseRelease(&box, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(box.Checked());
    leave(&box);
    EXPECT_EQ(box.Status(), icsUp);
    ASSERT_EQ(toggles.count(), 2);
    // Each recorded signal carries the new state, so the two clicks give true and then false.
    EXPECT_TRUE(toggles[0][0].toBool());
    EXPECT_FALSE(toggles[1][0].toBool());
}

TEST_F(ImageControlsTest, RadioButtonUnchecksOnlyItsOwnGroupUnderItsOwnParent) {
    QWidget otherParent;
    // The parent owns the button, so the tests never delete one. The group is scoped by parent and
    // name together, which is why "A" is used under two parents.
    const auto radio = [](QWidget* parent, const char* group) {
        auto* button = new TImageRadioButton(parent);
        button->SetImages(fivePictures());
        button->SetGroup(group);
        return button;
    };
    TImageRadioButton* a1 = radio(&parent_, "A");
    TImageRadioButton* a2 = radio(&parent_, "A");
    TImageRadioButton* b1 = radio(&parent_, "B");
    TImageRadioButton* elsewhereA = radio(&otherParent, "A");
    a1->SetChecked(true);
    b1->SetChecked(true);
    elsewhereA->SetChecked(true);
    // The spy starts after the setup calls, so it counts only what the clicks on a2 cause.
    QSignalSpy selected(a2, &TImageRadioButton::selected);

    QTest::mouseClick(a2, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(a2->Checked());
    EXPECT_FALSE(a1->Checked());
    EXPECT_EQ(a1->Status(), icsUp);
    EXPECT_TRUE(b1->Checked());
    EXPECT_TRUE(elsewhereA->Checked());
    EXPECT_EQ(selected.count(), 1);

    // A click on a checked radio button keeps it checked.
    QTest::mouseClick(a2, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(a2->Checked());
    // The second click changes nothing, so no second signal is sent.
    EXPECT_EQ(selected.count(), 1);
}

}  // namespace
}  // namespace rurovaz::tobrel
