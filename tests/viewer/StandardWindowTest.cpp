#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QInputDialog>
#include <QMessageBox>
#include <future>

#include "tests/viewer/SessionWindowFixture.h"
#include "viewer/core/SessionError.h"
#include "viewer/core/ViewerMessages.h"
#include "viewer/ui/PasswordPrompt.h"

namespace rurovaz::viewer::test {
namespace {

// A standard session that ends on an error shows the reason; closing the box closes the session window.
TEST_F(SessionWindowTest, AStandardSessionsFailureIsShownThenTheWindowCloses) {
    window.show();
    window.post(WindowMessage{message::kSessionFailed, 0, 0,
                              std::make_shared<SessionFailureRecord>(SessionFailureRecord{
                                  SessionFailure::AuthenticationFailed, "authentication failed: Authentication failure",
                                  "Authentication failure"})});
    QMessageBox* box = nullptr;
    ASSERT_TRUE(processUntil([&] {
        box = window.findChild<QMessageBox*>(SessionWindow::kFailureBoxName);
        return box != nullptr && box->isVisible();
    }));
    EXPECT_EQ(box->text(), QStringLiteral("암호가 맞지 않습니다.\n서버의 응답: Authentication failure"));
    EXPECT_TRUE(window.isVisible());
    box->button(QMessageBox::Ok)->click();
    EXPECT_TRUE(processUntil([&] { return !window.isVisible(); }));
}

// The prompt runs on the window's thread while the session thread waits for its answer. The dialog runs its own
// event loop, so the operator's part is played by a timer that fires inside it.
TEST_F(SessionWindowTest, ThePasswordPromptAnswersTheSessionThread) {
    for (const bool accepted : {true, false}) {
        SCOPED_TRACE(accepted ? "accepted" : "cancelled");
        QString label;
        QLineEdit::EchoMode echo = QLineEdit::Normal;
        QTimer operatorHand;
        QObject::connect(&operatorHand, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr) {
                return;
            }
            operatorHand.stop();
            label = dialog->labelText();
            echo = dialog->textEchoMode();
            dialog->setTextValue(QStringLiteral("pässword"));
            if (accepted) {
                dialog->accept();
            } else {
                dialog->reject();
            }
        });
        operatorHand.start(5);
        PasswordPrompt prompt(window, QStringLiteral("lab-pc:5901"));
        std::future<std::optional<std::string>> answer =
            std::async(std::launch::async, [&prompt] { return prompt.password(); });
        ASSERT_TRUE(
            processUntil([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
        EXPECT_EQ(answer.get(), accepted ? std::optional<std::string>("pässword") : std::nullopt);
        EXPECT_EQ(label, QStringLiteral("lab-pc:5901 서버의 암호를 입력하세요."));
        EXPECT_EQ(echo, QLineEdit::Password);
    }
}

}  // namespace
}  // namespace rurovaz::viewer::test
