// The clipboard through QClipboard on Qt's offscreen platform: another program's copy goes to the agent, the text
// the viewer stored from the agent does not come back.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>

#include "tests/viewer/ChatDoubles.h"
#include "viewer/ui/ClipboardWatcher.h"

namespace rurovaz::viewer::test {
namespace {

const std::string kKey = "abcdefghijklmnopqrst";

TEST(ClipboardWatcherTest, ACopyGoesOutAndTheAgentsTextComesInWithoutAnEcho) {
    QGuiApplication::clipboard()->setText("there before");
    RecordingTextChannel channel;
    QtLocalClipboard local;
    ClipboardExchange exchange(local, channel, std::make_unique<AgentCutText>(kKey, "CP949"));
    ClipboardWatcher watcher(exchange);
    EXPECT_TRUE(channel.cutTexts.empty()) << "watching starts with the clipboard as it is";

    QGuiApplication::clipboard()->setText("a\r\nb");
    QApplication::processEvents();
    EXPECT_EQ(channel.cutTexts, std::vector<std::string>{"a\nb"});

    // "x" LF "y" in UTF-16LE, scrambled with the key.
    std::vector<uint8_t> scrambled{'x', 0, '\n', 0, 'y', 0};
    for (size_t i = 0; i < scrambled.size(); ++i) {
        scrambled[i] ^= static_cast<uint8_t>(kKey[i]);
    }
    exchange.received({reinterpret_cast<const char*>(scrambled.data()), scrambled.size()});
    QApplication::processEvents();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "x\r\ny");
    EXPECT_TRUE(local.ownedByViewer());
    exchange.localChanged();  // as a copy in the viewer's own window would report it
    EXPECT_EQ(channel.cutTexts.size(), 1u) << "the viewer's own text is not sent back";
}

}  // namespace
}  // namespace rurovaz::viewer::test
