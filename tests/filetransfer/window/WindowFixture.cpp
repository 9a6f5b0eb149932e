/*
 * Runs a real main window with no peer and no operator. Tests push messages in through the
 * window's send, while its requests, notices and exit codes collect in the fixture's members for
 * checking. openWindow has to come before the helpers that feed or read the window, since they use
 * window_ without a check.
 */
#include "tests/filetransfer/window/WindowFixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>

#include "filetransfer/engine/WindowMessages.h"

namespace rurovaz::tobrel::test {

namespace fs = std::filesystem;

// The question is recorded before the script is consulted, so an unexpected one can still be
// inspected. Answers are used up in order, one per question; with none left the test fails but
// Cancel is returned, so the window's code can carry on.
FileExistsResult ScriptedPrompts::fileExists(const FileExistsQuestion& question) {
    record_.questions.push_back(question);
    if (record_.answers.empty()) {
        ADD_FAILURE() << "an unexpected question about " << question.path;
        return FileExistsResult::Cancel;
    }
    const FileExistsResult answer = record_.answers.front();
    record_.answers.pop_front();
    return answer;
}

void TobrelWindowTest::SetUpTestSuite() {
    // Qt allows one application object per process, so a later suite reuses the first. The
    // platform variable must be set before construction, which is when Qt reads it.
    if (QApplication::instance() == nullptr) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // QApplication keeps references to argc and argv, so they must live as long as it does.
        static int argc = 1;
        static char name[] = "tobrel_window_tests";
        static char* argv[] = {name, nullptr};
        // Never destroyed: the process's Qt statics (icons, fonts) may outlive any test.
        new QApplication(argc, argv);
    }
}

TobrelWindowTest::TobrelWindowTest() {
    fs::create_directories(folder_.path() / "home" / "Desktop");
    fs::create_directories(folder_.path() / "home" / "Documents");
    fs::create_directories(folder_.path() / "data");
}

TfrmClientMain& TobrelWindowTest::openWindow(TfrmClientMain::Role role, std::optional<fs::path> skin) {
    TfrmClientMain::Options options;
    options.role = role;
    options.skin = std::move(skin);
    options.id = "abc@@@@@@@@";
    options.dataFolder = folder_.path() / "data";
    options.endProcess = [this](int code) { exitCodes_.push_back(code); };
    // The link and the prompts refer to members of this fixture. window_ is declared after them
    // and is therefore destroyed first.
    window_ = std::make_unique<TfrmClientMain>(
        options, [this](WindowSink&) { return std::make_unique<RecordingLink>(calls_); },
        std::make_unique<ScriptedPrompts>(prompts_));
    window_->show();
    return *window_;
}

void TobrelWindowTest::give(uint32_t id, int64_t wParam, const std::string& text, int64_t lParam) {
    window_->send(textMessage(id, wParam, text, lParam));
}

void TobrelWindowTest::openRemoteFolder(const std::string& listing) {
    give(WM_REMOTE_DRIVES, 0, "DESKTOP|/desk*MYDOCUMENT|/docs*/|SYS_DRIVE*");
    FilePane& remote = window_->pane(FilePane::Remote);
    // The drive answer comes first because topLevelItem(0) is null while the tree has no root. The
    // folder is opened before the listing is given, as a listing answers a request.
    QTreeWidgetItem* folder = remote.childNode(remote.tree()->topLevelItem(0), "folder", true);
    window_->openNode(FilePane::Remote, folder);
    give(WM_REMOTE_LIST, 0, listing);
}

void TobrelWindowTest::openClientFolder(const fs::path& folder) {
    FilePane& client = window_->pane(FilePane::Client);
    QTreeWidgetItem* node = client.addRoot("test", folder.string(), QIcon());
    window_->openNode(FilePane::Client, node);
}

std::vector<std::string> TobrelWindowTest::listCaptions(FilePane::Side side) {
    QTreeWidget* list = window_->pane(side).list();
    std::vector<std::string> captions;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        captions.push_back(list->topLevelItem(i)->text(0).toStdString());
    }
    return captions;
}

bool TobrelWindowTest::processUntil(const std::function<bool()>& done) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done()) {
        // The limit is 60 seconds, and false means it ran out, so callers must check the result. A
        // condition that already holds returns true without processing events.
        if (elapsed.elapsed() > 60000) {
            return false;
        }
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

}  // namespace rurovaz::tobrel::test
