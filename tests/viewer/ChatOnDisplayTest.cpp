// The chat window on a real X server: a few lines each way, typed and received, its skin and outline as the
// screen shows them. The agent ends its lines with a line feed, as the viewer does. The screenshot stays in the build
// folder (screenshots/) for a person to look at.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPainter>
#include <QScreen>
#include <cstdio>
#include <filesystem>

#include "tests/support/Eventually.h"
#include "tests/viewer/ChatDoubles.h"

namespace rurovaz::viewer::test {
namespace {

template <typename Done>
bool processUntil(Done done) {
    return rurovaz::test::eventually([&] {
        QCoreApplication::processEvents();
        return done();
    });
}

TEST(ChatOnDisplayTest, AFewLinesEachWay) {
    QWidget view;
    view.setStyleSheet("background: #2b4f72;");
    view.setGeometry(40, 40, 760, 560);
    view.show();
    ChatRig rig(&view);
    rig.controller.received("안녕하세요, 프린터가 안 돼요.\n");
    ChatWindow* chat = rig.controller.window();
    ASSERT_NE(chat, nullptr);
    for (const char* line : {"네, 지금 확인해 보겠습니다.", "Printer queue cleared - try again?"}) {
        chat->input()->setPlainText(QString::fromUtf8(line));
        chat->sendButton()->click();
    }
    rig.controller.received("It works now. Thank you!\n");
    chat->input()->setPlainText("Good day");
    EXPECT_EQ(rig.channel.chats.size(), 2u);

    const QRect onScreen = chat->frameGeometry();
    QImage shot;
    const bool drawn = processUntil([&] {
        shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        // The skin's white history well and the outline's cut corner (the view's blue shows through).
        const QPoint well = onScreen.topLeft() + QPoint(150, 290);
        const QPoint corner = onScreen.topLeft() + QPoint(1, 1);
        return chat->isVisible() && shot.pixelColor(well) == QColor(Qt::white) &&
               shot.pixelColor(corner) == QColor(0x2b, 0x4f, 0x72);
    });
    const auto path = std::filesystem::path(RUROVAZ_SCREENSHOT_DIR) / "veskor-chat.png";
    std::filesystem::create_directories(path.parent_path());
    ASSERT_TRUE(shot.copy(onScreen.adjusted(-20, -20, 20, 20)).save(QString::fromStdString(path.string())));
    std::printf("screenshot: %s\n", path.c_str());
    EXPECT_TRUE(drawn) << "the chat window with its skin on the screen";
}

}  // namespace
}  // namespace rurovaz::viewer::test
