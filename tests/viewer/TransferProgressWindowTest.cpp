// The file transfer's progress window on Qt's offscreen platform: its texts, its bar, its place at the view's
// bottom-right corner, cancel and close; a screenshot is left in the build folder (screenshots/).
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "tests/support/Eventually.h"
#include "tests/viewer/TransferDoubles.h"
#include "viewer/ui/QtTransferWindow.h"

namespace rurovaz::viewer::test {
namespace {

TEST(TransferProgressPlace, KeepsToTheViewsCornerOrTheScreensWhenMinimised) {
    struct Case {
        const char* name;
        QRect view;
        bool minimised;
        QPoint expected;
    };
    const QRect screen(0, 0, 1920, 1080);
    const QSize window(300, 110);
    for (const Case& c :
         {Case{"view", QRect(100, 50, 800, 600), false, QPoint(100 + 800 - 5 - 300, 50 + 600 - 5 - 110)},
          Case{"minimised", QRect(100, 50, 800, 600), true, QPoint(1920 - 300, 1080 - 110)}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(transferProgressPlace(c.view, c.minimised, screen, window), c.expected);
    }
}

class TransferProgressWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        frame.setGeometry(200, 100, 640, 480);
        auto* layout = new QVBoxLayout(&frame);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view);
        frame.show();
        QApplication::processEvents();
    }

    bool processUntil(const std::function<bool()>& condition) {
        return rurovaz::test::eventually([&] {
            QApplication::processEvents();
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // as the event loop would
            return condition();
        });
    }

    QWidget frame;
    QWidget* view = new QWidget;
    int cancels = 0;
    AnsweringPrompts prompts;
    QtTransferWindow transfer{view, prompts, [this] { ++cancels; }};
};

TEST_F(TransferProgressWindowTest, ShowsTheFileAndItsChunksAtTheViewsCorner) {
    // The session thread calls it: the window appears on the window thread.
    std::thread([this] { transfer.showProgress("report.txt", 3); }).join();
    ASSERT_TRUE(processUntil([this] { return transfer.progressWindow() != nullptr; }));
    TransferProgressWindow* window = transfer.progressWindow();
    EXPECT_EQ(window->windowTitle(), QString::fromUtf8("파일전송"));
    EXPECT_TRUE(window->windowFlags() & Qt::Tool);
    EXPECT_EQ(window->label()->text(), QString::fromUtf8("파일전송 : report.txt"));
    EXPECT_EQ(window->bar()->minimum(), 0);
    EXPECT_EQ(window->bar()->maximum(), 3);
    EXPECT_EQ(window->bar()->value(), 0);
    EXPECT_EQ(window->cancelButton()->text(), QString::fromUtf8("취소(&C)"));
    const QPoint viewCorner = view->mapToGlobal(QPoint(view->width(), view->height()));
    // The frame, not only the window's inside, keeps 5 pixels from the corner.
    EXPECT_EQ(window->frameGeometry().bottomRight() + QPoint(1, 1), viewCorner - QPoint(5, 5));

    transfer.advanceProgress();
    transfer.advanceProgress();
    ASSERT_TRUE(processUntil([window] { return window->bar()->value() == 2; }));

    const std::filesystem::path shot = std::filesystem::path(RUROVAZ_SCREENSHOT_DIR) / "transfer-progress.png";
    std::filesystem::create_directories(shot.parent_path());
    ASSERT_TRUE(window->grab().save(QString::fromStdString(shot.string())));
    std::printf("screenshot: %s\n", shot.c_str());

    // A second transfer while the window is open brings the same window forward with the new file.
    transfer.showProgress("next.bin", 5);
    ASSERT_TRUE(processUntil([window] { return window->bar()->maximum() == 5; }));
    EXPECT_EQ(transfer.progressWindow(), window);
    EXPECT_EQ(window->bar()->value(), 0);

    // A failure text goes to the viewer's message box from any thread; the progress window stays.
    std::thread([this] { transfer.showFailure("파일 다운로드 실패"); }).join();
    ASSERT_TRUE(processUntil([this] { return !prompts.warned.empty(); }));
    EXPECT_EQ(prompts.warned, std::vector<std::string>{"파일 다운로드 실패"});
    EXPECT_EQ(transfer.progressWindow(), window);
}

TEST_F(TransferProgressWindowTest, TheButtonAndClosingCancelButTheTransfersOwnCloseDoesNot) {
    transfer.showProgress("a.bin", 2);
    ASSERT_TRUE(processUntil([this] { return transfer.progressWindow() != nullptr; }));
    transfer.progressWindow()->cancelButton()->click();
    EXPECT_EQ(cancels, 1);

    transfer.closeProgress();
    ASSERT_TRUE(processUntil([this] { return transfer.progressWindow() == nullptr; }));
    EXPECT_EQ(cancels, 1) << "an ended transfer is not cancelled";

    transfer.showProgress("b.bin", 2);
    ASSERT_TRUE(processUntil([this] { return transfer.progressWindow() != nullptr; }));
    QPointer<TransferProgressWindow> window = transfer.progressWindow();
    window->close();
    EXPECT_EQ(cancels, 2);
    ASSERT_TRUE(processUntil([&window] { return window == nullptr; })) << "closing destroys the window";
    EXPECT_EQ(transfer.progressWindow(), nullptr);

    // Escape closes it the same way.
    transfer.showProgress("c.bin", 2);
    ASSERT_TRUE(processUntil([this] { return transfer.progressWindow() != nullptr; }));
    window = transfer.progressWindow();
    window->reject();
    EXPECT_EQ(cancels, 3);
    ASSERT_TRUE(processUntil([&window] { return window == nullptr; }));
}

}  // namespace
}  // namespace rurovaz::viewer::test
